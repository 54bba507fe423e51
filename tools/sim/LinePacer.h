#pragma once

// Keeps the unit's output within what the line carries (link/LineFormat.h:
// 115200 bit/s, 10 bits a byte: start, 8 data, stop). Modelled as a UART
// with a 64-byte transmit buffer: bytes may be handed over while the buffer
// has room, so a sender woken a little late still keeps the line busy, and
// over any stretch no more bytes go out than the line allows plus one
// buffer's worth. Pure: the caller passes the time.

#include "link/LineFormat.h"

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace vantrel::sim {

using Clock = std::chrono::steady_clock;

class LinePacer {
public:
    static constexpr std::int64_t kBitsPerSecond = kLine.bitsPerSecond;
    static constexpr std::int64_t kBitsPerByte = kLine.bitsPerByte();
    static constexpr std::size_t kBufferBytes = 64;

    // An unlimited pacer lets everything through at once (flood mode).
    explicit LinePacer(bool unlimited);

    // How many of `pending` bytes to hand over now: none unless the buffer has
    // room for all of them or for half its size, so frames go out whole and
    // long bursts in good-sized pieces.
    [[nodiscard]] std::size_t grant(std::size_t pending, Clock::time_point now) const;
    void handOver(std::size_t count, Clock::time_point now);
    // When grant() will next let some of `pending` bytes through.
    [[nodiscard]] Clock::time_point whenGranted(std::size_t pending) const;
    // Whether every byte handed over has left the line.
    [[nodiscard]] bool lineIdle(Clock::time_point now) const;

private:
    static Clock::duration timeForBytes(std::uint64_t count);
    [[nodiscard]] static std::size_t leastGrant(std::size_t pending);
    [[nodiscard]] std::uint64_t backlog(Clock::time_point now) const;

    bool m_unlimited = false;
    // Start of the current stretch of back-to-back bytes, and how many it holds;
    // the line time is worked out from the count so it never drifts.
    Clock::time_point m_busySince{};
    std::uint64_t m_bytesSinceBusy = 0;
};

} // namespace vantrel::sim
