#pragma once

// The frames of one run as the history keeps them: a ring of fixed capacity,
// readings in 16 bits each and times in 48 bits of microseconds since the
// run's first frame. Appending copies 26 bytes and allocates nothing; once
// full, each new frame takes the place of the oldest. Frames are numbered
// from 0, the run's first, for as long as the run lasts.

#include "link/Protocol.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace vantrel::history {

using StoredReadings = std::array<std::uint16_t, kChannelCount>;
// A frame's number in its run: 0 is the first frame, whether still held or not.
using FrameIndex = std::int64_t;
// Microseconds since the run's first frame.
using Microseconds = std::int64_t;

class FrameStore {
public:
    // About 66 minutes at the line's full rate.
    static constexpr std::size_t kDefaultCapacity = 2'097'152;
    // The latest time 48 bits hold: 281474976.710655 s, about 8.9 years.
    static constexpr Microseconds kLatestTime = (Microseconds{1} << 48) - 1;

    // `capacity` is a power of two. Memory is taken as frames arrive, so
    // a short run costs what it holds.
    explicit FrameStore(std::size_t capacity = kDefaultCapacity);

    void clear() { m_end = 0; }
    // `time`, at most kLatestTime, never goes below the time of the frame before.
    void append(const StoredReadings &readings, Microseconds time)
    {
        const std::size_t slot = slotOf(m_end);
        m_readings[slot] = readings;
        m_timeLow[slot] = static_cast<std::uint32_t>(time);
        m_timeHigh[slot] = static_cast<std::uint16_t>(time >> 32);
        ++m_end;
    }

    [[nodiscard]] std::size_t capacity() const { return m_capacity; }
    // The frames held run from first() up to, not including, end().
    [[nodiscard]] FrameIndex first() const { return m_end > held() ? m_end - held() : 0; }
    [[nodiscard]] FrameIndex end() const { return m_end; }
    [[nodiscard]] FrameIndex held() const
    {
        return m_end < static_cast<FrameIndex>(m_capacity) ? m_end : static_cast<FrameIndex>(m_capacity);
    }
    [[nodiscard]] bool empty() const { return m_end == 0; }

    // Only for a frame held.
    [[nodiscard]] const StoredReadings &readings(FrameIndex frame) const { return m_readings[slotOf(frame)]; }
    [[nodiscard]] Microseconds time(FrameIndex frame) const
    {
        const std::size_t slot = slotOf(frame);
        return static_cast<Microseconds>(m_timeHigh[slot]) << 32 | m_timeLow[slot];
    }

    // The first frame held whose time is at or after `time`; end() if none.
    [[nodiscard]] FrameIndex firstAtOrAfter(Microseconds time) const;
    // The frame held whose time is closest to `time` (the earlier of two as
    // close); only while a frame is held.
    [[nodiscard]] FrameIndex nearest(Microseconds time) const;

private:
    [[nodiscard]] std::size_t slotOf(FrameIndex frame) const
    {
        return static_cast<std::size_t>(frame) & (m_capacity - 1);
    }

    std::size_t m_capacity;
    std::unique_ptr<StoredReadings[]> m_readings;
    std::unique_ptr<std::uint32_t[]> m_timeLow;
    std::unique_ptr<std::uint16_t[]> m_timeHigh;
    FrameIndex m_end = 0;
};

} // namespace vantrel::history
