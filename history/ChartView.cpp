/*
 * Keeps what is in view and derives the columns and frames from it. While live, grid() works the
 * columns out on each call from the span and the newest frame. pause() freezes that grid together
 * with the history's end, and scrolling and zooming then replace the frozen grid through
 * showPaused(), which clamps it. shownEnd() is the limit that the cursor, the clamping and
 * framesIn() share. The listener runs inside the operations, so a field is set before the change
 * to it is told.
 */
#include "history/ChartView.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vantrel::history {

namespace {

// How long a grid's columns last in all.
Microseconds lengthOf(const ColumnGrid &grid)
{
    return static_cast<Microseconds>(grid.microsecondsPerColumn * grid.columnCount);
}

} // namespace

ChartView::ChartView(const History &history, Listener listener) : m_history(history), m_listener(std::move(listener))
{
    m_shown.fill(true);
}

void ChartView::tell(Change change) const
{
    if (m_listener)
        m_listener(change);
}

void ChartView::setColumnCount(int columns)
{
    // Only a paused grid has to be rebuilt, as a live one is derived from the count. Going from
    // 500 to 1000 columns turns 20 ms a column into 10 ms for a 10 s view. The listener is not
    // told.
    m_columnCount = columns;
    if (!m_live && m_pausedView.columnCount != columns)
        m_pausedView = ColumnGrid::startingAt(m_pausedView.start(), lengthOf(m_pausedView), columns);
}

void ChartView::setSpan(Microseconds span)
{
    if (span == m_span)
        return;
    m_span = span;
    if (!m_live) {
        if (span == kWholeHistory)
            showPaused(ColumnGrid::startingAt(frames().empty() ? 0 : frames().time(frames().first()), wholeSpan(),
                                              m_columnCount));
        else
            showPaused(ColumnGrid::endingAt(m_pausedView.end() - 1, span, m_columnCount));
    }
    tell(Change::Span);
    tell(Change::Shown);
}

void ChartView::pause()
{
    if (!m_live)
        return;
    // Must come before m_live is cleared: from then on grid() returns m_pausedView itself.
    m_pausedView = grid();
    m_pausedEnd = frames().end();
    m_live = false;
    tell(Change::Live);
    tell(Change::Shown);
}

void ChartView::goLive()
{
    if (m_live)
        return;
    m_live = true;
    tell(Change::Live);
    tell(Change::Shown);
}

void ChartView::toggleLive()
{
    m_live ? pause() : goLive();
}

void ChartView::showPaused(const ColumnGrid &grid)
{
    ColumnGrid clamped = grid;
    if (!frames().empty()) {
        // Some frame stays in view.
        const std::int64_t lowest = grid.columnOf(frames().time(frames().first())) - grid.columnCount + 1;
        // After a long pause the history may have let go every frame shown at the pause; the
        // oldest one held then stands in for the newest shown.
        const std::int64_t highest = grid.columnOf(frames().time(std::max(frames().first(), shownEnd() - 1)));
        // The limits put the oldest frame in the last column or the newest shown one in the first.
        // With those frames in columns 0 and 500 and 100 columns in view, the first column may run
        // from -99 to 500.
        clamped.firstColumn = std::clamp(grid.firstColumn, lowest, std::max(lowest, highest));
    }
    m_pausedView = clamped;
    tell(Change::Shown);
}

void ChartView::scrollColumns(std::int64_t columns)
{
    pause();
    ColumnGrid moved = m_pausedView;
    moved.firstColumn += columns;
    showPaused(moved);
}

void ChartView::scrollBySpan(double parts)
{
    const double columns = parts * m_columnCount;
    // Rounded away from zero, so that even a small part moves the view by a column: half of 101
    // columns moves it by 51.
    scrollColumns(static_cast<std::int64_t>(columns < 0 ? std::floor(columns) : std::ceil(columns)));
}

void ChartView::zoom(bool in)
{
    const ColumnGrid shown = grid();
    const double current = shown.microsecondsPerColumn * shown.columnCount;
    // The last span, the whole history, is left out: its value is 0 and would pass for the
    // shortest. Halves of the first span are put in front, from 2.5 s down to 4882 microseconds,
    // so the ladder stays in ascending order.
    std::vector<Microseconds> ladder(kSpans.begin(), kSpans.end() - 1);
    for (Microseconds span = kSpans.front() / 2; span >= kShortestSpan; span /= 2)
        ladder.insert(ladder.begin(), span);
    const Microseconds whole = wholeSpan();

    Microseconds next = m_span;
    if (in) {
        // The 0.1% slack here and below keeps a length that rounding left just off a rung from
        // picking that same rung again.
        const auto below =
            std::find_if(ladder.rbegin(), ladder.rend(), [&](Microseconds s) { return s < current * 0.999; });
        if (below == ladder.rend())
            return; // as close as it goes
        next = *below;
    } else {
        const auto above =
            std::find_if(ladder.begin(), ladder.end(), [&](Microseconds s) { return s > current * 1.001; });
        // With 45 s of history, zooming out from 30 s finds 60 s, which is more than there is, so
        // the whole history is chosen.
        next = above == ladder.end() || *above >= whole ? kWholeHistory : *above;
    }
    if (next == m_span && m_live)
        return;
    // Live, the span is enough, since grid() follows from it; the anchor below matters only to a
    // paused view.
    if (m_live) {
        setSpan(next);
        return;
    }
    const std::optional<FrameIndex> cursor = heldCursor();
    const double anchor = cursor ? static_cast<double>(frames().time(*cursor)) : (shown.start() + shown.end()) / 2.0;
    // The anchor keeps its relative place. In a view from 10 s to 20 s a cursor at 12 s lies at
    // 0.2, so a 5 s view starts at 11 s.
    const double fraction = (anchor - shown.start()) / std::max(1.0, static_cast<double>(shown.end() - shown.start()));
    const double length = next == kWholeHistory ? whole : next;
    m_span = next;
    ColumnGrid zoomed = ColumnGrid::startingAt(static_cast<Microseconds>(anchor - fraction * length),
                                               static_cast<Microseconds>(length), m_columnCount);
    // The anchor stays in view, whichever way the columns round.
    const std::int64_t anchorColumn = zoomed.columnOf(static_cast<Microseconds>(anchor));
    zoomed.firstColumn = std::clamp(zoomed.firstColumn, anchorColumn - zoomed.columnCount + 1, anchorColumn);
    showPaused(zoomed);
    tell(Change::Span);
}

void ChartView::setChannelShown(int channel, bool shown)
{
    m_shown[static_cast<std::size_t>(channel)] = shown;
    tell(Change::Shown);
}

std::optional<FrameIndex> ChartView::heldCursor() const
{
    if (m_cursor && *m_cursor >= frames().first() && *m_cursor < frames().end())
        return m_cursor;
    return std::nullopt;
}

void ChartView::placeCursor(FrameIndex frame)
{
    if (frames().empty())
        return;
    // Any frame may be asked for: it is clamped to those held and, while paused, to those from
    // before the pause. stepCursor() relies on this at both ends.
    m_cursor = std::clamp(frame, frames().first(), std::max(frames().first(), shownEnd() - 1));
    if (!m_live) {
        // Brought into view at the nearer edge.
        const std::int64_t column = m_pausedView.columnOf(frames().time(*m_cursor));
        // Scrolls no further than needed: with columns 0 to 99 in view, a frame in column 105
        // moves the view by 6 and ends up in the last column.
        if (column < m_pausedView.firstColumn)
            scrollColumns(column - m_pausedView.firstColumn);
        else if (column >= m_pausedView.endColumn())
            scrollColumns(column - m_pausedView.endColumn() + 1);
    }
    tell(Change::Cursor);
}

bool ChartView::stepCursor(int frames)
{
    const FrameStore &store = this->frames();
    if (store.empty())
        return false;
    // Paused first, so that the frames in view stay put while the step is worked out.
    pause();
    const FrameSpan visible = visibleFrames();
    FrameIndex frame = 0;
    if (const std::optional<FrameIndex> cursor = heldCursor())
        frame = *cursor + frames;
    else if (!visible.empty())
        frame = frames < 0 ? visible.end - 1 : visible.first;
    else
        frame = store.nearest((grid().start() + grid().end()) / 2);
    placeCursor(frame);
    return true;
}

bool ChartView::placeCursorAt(double column)
{
    if (frames().empty())
        return false;
    const ColumnGrid shown = grid();
    // Adding the first column turns the click into a place on the time axis: 10.5 columns into a
    // view that starts at column 200, at 20 ms a column, is 4.21 s.
    placeCursor(frames().nearest(
        static_cast<Microseconds>((column + static_cast<double>(shown.firstColumn)) * shown.microsecondsPerColumn)));
    return true;
}

bool ChartView::goToOldest()
{
    if (frames().empty())
        return false;
    pause();
    const ColumnGrid shown = grid();
    showPaused(ColumnGrid::startingAt(frames().time(frames().first()), lengthOf(shown), shown.columnCount));
    placeCursor(frames().first());
    return true;
}

void ChartView::startRun()
{
    // Set directly, since goLive() returns without telling anyone when the view is live already.
    // The span and the channels shown carry over to the new run.
    m_cursor.reset();
    m_live = true;
    tell(Change::Live);
    tell(Change::Cursor);
    tell(Change::Shown);
}

FrameIndex ChartView::shownEnd() const
{
    const FrameIndex end = frames().end();
    return m_live ? end : std::min(end, m_pausedEnd);
}

Microseconds ChartView::wholeSpan() const
{
    // Grows in steps of an eighth of an octave, so that a growing history
    // keeps its columns between steps and is drawn a few columns at a time.
    const Microseconds duration =
        frames().empty() ? 0 : frames().time(shownEnd() - 1) - frames().time(frames().first());
    // Spare room of 2% puts off the next step: 10 s of history gets about 10.37 s, which lasts
    // until it is some 10.17 s long.
    double span = 1e6;
    while (span < static_cast<double>(duration) * 1.02 + 1)
        span *= 1.0905077326652577; // the eighth root of two
    return static_cast<Microseconds>(span);
}

ColumnGrid ChartView::grid() const
{
    if (!m_live)
        return m_pausedView;
    if (m_span == kWholeHistory)
        return ColumnGrid::startingAt(frames().empty() ? 0 : frames().time(frames().first()), wholeSpan(),
                                      m_columnCount);
    const Microseconds newest = frames().empty() ? 0 : frames().time(frames().end() - 1);
    // This holds only while frame 0 is still held; otherwise the view ends at the newest frame.
    if (newest < m_span && frames().first() == 0)
        return ColumnGrid::startingAt(0, m_span, m_columnCount); // a run's first span fills from the left
    return ColumnGrid::endingAt(newest, m_span, m_columnCount);
}

FrameSpan ChartView::framesIn(const ColumnGrid &grid) const
{
    const FrameSpan held = m_history.framesBetween(grid.start(), grid.end());
    const FrameIndex end = std::min(held.end, shownEnd());
    // If the grid holds only frames from after the pause, both ends become shownEnd(), giving an
    // empty span and not a reversed one.
    return {std::min(held.first, end), end};
}

} // namespace vantrel::history
