#pragma once

// What a test reads from the serial layer, read as a run reads it: a byte at
// a time, without a pass of the event loop, so Qt reads nothing more from
// the line meanwhile.

#include "link/SerialComm.h"

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace vantrel::test {

// Every byte the serial layer holds now, in order; empty when none waits.
inline QByteArray takeWaiting(SerialComm &port)
{
    QByteArray bytes;
    while (const std::optional<std::uint8_t> byte = port.inputByte())
        bytes.append(static_cast<char>(*byte));
    return bytes;
}

} // namespace vantrel::test
