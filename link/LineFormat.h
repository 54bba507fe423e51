#pragma once

// The serial line to the unit: its speed, the shape of each byte on it, and
// the flow control the host keeps. One description for everything that opens
// the line, plays the unit's end of it, paces bytes on it or works out what it
// carries. Pure data.

#include "link/Protocol.h"

#include <cstdint>

namespace vantrel {

enum class Parity : std::uint8_t { None, Even, Odd };

struct LineFormat {
    int bitsPerSecond;
    int dataBits;
    Parity parity;
    int stopBits;
    // XON/XOFF on the receive side: the host's driver may hold the unit back
    // when its input fills, but 0x11 and 0x13 from the unit are data and never
    // halt the host's own output.
    bool receiveXonXoff;

    // A start bit, the data bits, the parity bit if any and the stop bits.
    [[nodiscard]] constexpr int bitsPerByte() const
    {
        return 1 + dataBits + (parity == Parity::None ? 0 : 1) + stopBits;
    }
};

inline constexpr LineFormat kLine{115200, 8, Parity::None, 1, true};

// Frames sent back to back, as fast as the line carries them (523.6 a second).
inline constexpr double kLineRateFramesPerSecond =
    static_cast<double>(kLine.bitsPerSecond) / kLine.bitsPerByte() / kFrameLength;

} // namespace vantrel
