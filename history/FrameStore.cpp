/*
 * Sets up the ring and finds frames by time with a binary search, which relies on times never
 * going down from one frame to the next.
 */
#include "history/FrameStore.h"

#include <bit>
#include <stdexcept>

namespace vantrel::history {

FrameStore::FrameStore(std::size_t capacity)
    : m_capacity(capacity),
      // Left unwritten: a page costs memory only once a frame lands on it.
      m_readings(std::make_unique_for_overwrite<StoredReadings[]>(capacity)),
      m_timeLow(std::make_unique_for_overwrite<std::uint32_t[]>(capacity)),
      m_timeHigh(std::make_unique_for_overwrite<std::uint16_t[]>(capacity))
{
    // slotOf() masks with capacity - 1, which wraps correctly only for a power of two; zero is
    // refused too.
    if (!std::has_single_bit(capacity))
        throw std::invalid_argument("a frame store's capacity is a power of two");
}

FrameIndex FrameStore::firstAtOrAfter(Microseconds time) const
{
    FrameIndex low = first();
    FrameIndex high = m_end;
    while (low < high) {
        const FrameIndex middle = low + (high - low) / 2;
        if (this->time(middle) < time)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

FrameIndex FrameStore::nearest(Microseconds time) const
{
    const FrameIndex after = firstAtOrAfter(time);
    if (after == first())
        return after;
    if (after == m_end)
        return m_end - 1;
    // Between frames at 100 and 200, a time of 150 gives 50 <= 50, so the earlier wins.
    return time - this->time(after - 1) <= this->time(after) - time ? after - 1 : after;
}

} // namespace vantrel::history
