#pragma once

// The frames of a span, channel by channel: each frame's time (microseconds,
// as a recording and the history keep it) and its readings, one column a
// channel, so that an analysis walks one channel's values in order.

#include "link/Protocol.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vantrel::noise {

class FrameColumns {
public:
    void reserve(std::size_t frames);
    void append(std::int64_t microseconds, const Readings &readings);

    [[nodiscard]] std::size_t size() const { return m_microseconds.size(); }
    [[nodiscard]] bool empty() const { return m_microseconds.empty(); }
    [[nodiscard]] std::span<const std::int64_t> microseconds() const { return m_microseconds; }
    // Channel k of kChannels; 0 is Count.
    [[nodiscard]] std::span<const Reading> channel(std::size_t k) const { return m_channels.at(k); }
    [[nodiscard]] std::span<const Reading> counts() const { return channel(0); }

private:
    std::vector<std::int64_t> m_microseconds;
    std::array<std::vector<Reading>, kChannelCount> m_channels;
};

} // namespace vantrel::noise
