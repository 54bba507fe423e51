#pragma once

// The history of one run: every good frame from Start with the time its last
// byte was read, up to the store's capacity, and what a chart asks of them:
// the extremes of each pixel column, a summary of a span, the frame nearest
// a time. Pure: no clock, no Qt.

#include "history/ColumnGrid.h"
#include "history/Extremes.h"
#include "history/FrameStore.h"
#include "history/MinMaxPyramid.h"

#include <span>

namespace vantrel::history {

// The frames of one pixel column and their extremes (none if it holds no frame).
struct Column {
    FrameIndex first = 0;
    FrameIndex end = 0;
    Extremes extremes = Extremes::none();

    [[nodiscard]] bool empty() const { return first == end; }
};

// One channel over a span: its last reading, least, greatest and mean.
struct ChannelSummary {
    int last = 0;
    int min = 0;
    int max = 0;
    double mean = 0;

    friend bool operator==(const ChannelSummary &, const ChannelSummary &) = default;
};
using SpanSummary = std::array<ChannelSummary, kChannelCount>;

// Frames from `first` up to `end`.
struct FrameSpan {
    FrameIndex first = 0;
    FrameIndex end = 0;

    [[nodiscard]] FrameIndex size() const { return end - first; }
    [[nodiscard]] bool empty() const { return first == end; }
};

class History {
public:
    explicit History(std::size_t capacity = FrameStore::kDefaultCapacity);

    // Forgets every frame: a new run starts.
    void clear() { m_store.clear(); }
    // O(1), no allocation.
    void append(const StoredReadings &readings, Microseconds time)
    {
        m_store.append(readings, time);
        m_pyramid.appended(m_store);
    }

    [[nodiscard]] const FrameStore &frames() const { return m_store; }

    // The frames held whose times lie from `start` up to `end`.
    [[nodiscard]] FrameSpan framesBetween(Microseconds start, Microseconds end) const;
    // Column by column, as many as `columns` holds, from the grid's first
    // column; frames from `limit` on are left out.
    void columns(const ColumnGrid &grid, std::span<Column> columns, FrameIndex limit) const;
    [[nodiscard]] Extremes extremes(FrameSpan frames) const;
    // Only for a span that holds a frame.
    [[nodiscard]] SpanSummary summary(FrameSpan frames) const;

private:
    FrameStore m_store;
    MinMaxPyramid m_pyramid;
};

} // namespace vantrel::history
