#pragma once

// The unit's end of a line that a benchmark plays itself: a pseudo-terminal
// registered as port N in the port directory, as the simulated unit
// registers its own, for a source whose bytes and their timing the benchmark
// must control exactly. Not thread-safe: one thread uses it.

#include "link/ports/PortRegistration.h"
#include "link/serve/PseudoTerminal.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vantrel::bench {

class UnitLine {
public:
    // Throws std::system_error or PortRefused when the line cannot be had.
    explicit UnitLine(int port);

    // What the host sent since the last call; waits at most `timeout` for
    // something when nothing waits yet.
    std::string receive(std::chrono::milliseconds timeout = std::chrono::milliseconds(0));
    // Writes as much of `bytes` as the line takes now, without waiting.
    // Returns how many it took; none when the host's side is full.
    std::size_t writeSome(const std::uint8_t *bytes, std::size_t size);
    // Waits until the line can take more bytes or the host sent something.
    void waitUntilWritable(std::chrono::milliseconds timeout);

private:
    serve::PseudoTerminal m_line;
    PortRegistration m_registration;
};

} // namespace vantrel::bench
