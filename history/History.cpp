/*
 * Turns a range of times into frame indexes with the store's search, then asks the pyramid for
 * extremes and sums over those indexes. The store and the pyramid get the same capacity, because
 * the pyramid finds its blocks from the store's frame indexes.
 */
#include "history/History.h"

#include <algorithm>

namespace vantrel::history {

History::History(std::size_t capacity) : m_store(capacity), m_pyramid(capacity) {}

FrameSpan History::framesBetween(Microseconds start, Microseconds end) const
{
    return {m_store.firstAtOrAfter(start), m_store.firstAtOrAfter(end)};
}

void History::columns(const ColumnGrid &grid, std::span<Column> columns, FrameIndex limit) const
{
    FrameIndex first = std::min(limit, m_store.firstAtOrAfter(grid.start()));
    // Each column starts where the one before ended, so no frame is counted twice or missed
    // between two columns, and one search a column is enough.
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const FrameIndex end =
            std::min(limit, m_store.firstAtOrAfter(grid.startOf(grid.firstColumn + static_cast<std::int64_t>(c) + 1)));
        columns[c] = {first, end, m_pyramid.extremes(m_store, first, end)};
        first = end;
    }
}

Extremes History::extremes(FrameSpan frames) const
{
    return m_pyramid.extremes(m_store, frames.first, frames.end);
}

SpanSummary History::summary(FrameSpan frames) const
{
    const Extremes extremes = this->extremes(frames);
    const ChannelSums sums = m_pyramid.sums(m_store, frames.first, frames.end);
    const StoredReadings &last = m_store.readings(frames.end - 1);
    SpanSummary summary;
    for (std::size_t k = 0; k < summary.size(); ++k)
        summary[k] = {last[k], extremes.min[k], extremes.max[k],
                      static_cast<double>(sums[k]) / static_cast<double>(frames.size())};
    return summary;
}

} // namespace vantrel::history
