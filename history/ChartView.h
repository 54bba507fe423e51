#pragma once

// What the history chart shows, apart from how it is drawn: the span, live
// or paused, the channels shown, the cursor, zoom and scroll, and from them
// the columns of the view. Live, the view ends at the newest frame; paused,
// it keeps its columns, and frames that came after the pause stay out of
// it. The chart's widget turns keys and the mouse into these operations and
// hears of each change as it is made. Pure: no clock, no Qt.

#include "history/History.h"

#include <array>
#include <functional>
#include <optional>

namespace vantrel::history {

class ChartView {
public:
    // The whole history, as a span.
    static constexpr Microseconds kWholeHistory = 0;
    // The spans offered, shortest first; zooming goes through them and, below
    // the shortest, halves it down to a few frames.
    static constexpr std::array<Microseconds, 7> kSpans{5'000'000,   10'000'000,  30'000'000,   60'000'000,
                                                        300'000'000, 600'000'000, kWholeHistory};
    static constexpr Microseconds kDefaultSpan = 10'000'000;
    static constexpr Microseconds kShortestSpan = 5'000'000 / 1024;

    enum class Change {
        Live,   // paused, or live again
        Span,   // the span, by choice or zoom
        Shown,  // what is in view: span, pause, scroll or the channels shown
        Cursor, // placed, or gone
    };
    using Listener = std::function<void(Change)>;

    // `history` outlives the view; `listener` hears of each change, in the order made.
    explicit ChartView(const History &history, Listener listener = {});

    // The view's width in pixel columns. A paused view keeps its start and
    // its length in time.
    void setColumnCount(int columns);

    [[nodiscard]] Microseconds span() const { return m_span; }
    void setSpan(Microseconds span);
    [[nodiscard]] bool isLive() const { return m_live; }
    void pause();
    void goLive();
    // Space: a live view pauses, a paused one goes live.
    void toggleLive();
    // Moves the view by columns, or by a part of the span (negative: back
    // in time), pausing first; some frame stays in view.
    void scrollColumns(std::int64_t columns);
    void scrollBySpan(double parts);
    // In (true) or out around the cursor, or the middle of the view without one.
    void zoom(bool in);

    [[nodiscard]] bool channelShown(int channel) const { return m_shown[static_cast<std::size_t>(channel)]; }
    void setChannelShown(int channel, bool shown);

    [[nodiscard]] std::optional<FrameIndex> cursor() const { return m_cursor; }
    // The cursor while the history still holds its frame.
    [[nodiscard]] std::optional<FrameIndex> heldCursor() const;
    // On a frame held (up to the newest in a paused view), brought into
    // view at the nearer edge.
    void placeCursor(FrameIndex frame);
    // Left and Right: the cursor `frames` on, pausing first; without a
    // cursor, onto the frame in view nearest the edge it moves from. False
    // if there is no frame.
    bool stepCursor(int frames);
    // A click, `column` columns from the view's left edge: the cursor on the
    // frame nearest it. False if there is no frame.
    bool placeCursorAt(double column);
    // Home: paused at the oldest frame held, the cursor on it, at the
    // length shown. False if there is no frame.
    bool goToOldest();

    // A run starts: live, without a cursor.
    void startRun();

    // The columns shown, and the frames in them.
    [[nodiscard]] ColumnGrid grid() const;
    [[nodiscard]] FrameSpan visibleFrames() const { return framesIn(grid()); }
    // The frames held in `grid`'s columns that the view shows.
    [[nodiscard]] FrameSpan framesIn(const ColumnGrid &grid) const;
    // Frames from here on are not shown: they came after the pause.
    [[nodiscard]] FrameIndex shownEnd() const;

private:
    [[nodiscard]] const FrameStore &frames() const { return m_history.frames(); }
    [[nodiscard]] Microseconds wholeSpan() const;
    // Paused on `grid`, moved so that some frame stays in view.
    void showPaused(const ColumnGrid &grid);
    void tell(Change change) const;

    const History &m_history;
    Listener m_listener;
    int m_columnCount = 1;
    bool m_live = true;
    Microseconds m_span = kDefaultSpan;
    ColumnGrid m_pausedView;
    FrameIndex m_pausedEnd = 0; // frames from here on came after the pause
    std::array<bool, kChannelCount> m_shown{};
    std::optional<FrameIndex> m_cursor;
};

} // namespace vantrel::history
