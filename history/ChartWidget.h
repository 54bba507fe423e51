#pragma once

// The history chart: four strips on one time axis, painted from the run's
// history with QPainter. While live it follows the newest frame, painting
// only when a frame came, each time the view has moved a few columns and at
// most 30 times a second; paused it holds its view, which the keys and the
// mouse move and zoom. What is on screen is kept: a view that moved by whole
// columns scrolls those pixels and draws only the columns that are new.

#include "history/History.h"
#include "history/Strips.h"
#include "look/Announcements.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <array>
#include <bitset>
#include <optional>
#include <vector>

namespace vantrel::history {

class RunHistory;

// A Y axis's range, in readings.
struct AxisRange {
    int low = 0;
    int high = 1;
    friend bool operator==(const AxisRange &, const AxisRange &) = default;
};

class ChartWidget : public QWidget {
    Q_OBJECT
public:
    // The whole history, as a span.
    static constexpr Microseconds kWholeHistory = 0;
    // The spans offered, shortest first; zooming goes through them and, below
    // the shortest, halves it down to a few frames.
    static constexpr std::array<Microseconds, 7> kSpans{5'000'000,   10'000'000,  30'000'000,   60'000'000,
                                                        300'000'000, 600'000'000, kWholeHistory};
    static constexpr Microseconds kDefaultSpan = 10'000'000;
    static constexpr Microseconds kShortestSpan = 5'000'000 / 1024;

    // `history` outlives the chart.
    explicit ChartWidget(RunHistory &history, QWidget *parent = nullptr);
    ~ChartWidget() override;

    [[nodiscard]] Microseconds span() const { return m_span; }
    void setSpan(Microseconds span);
    [[nodiscard]] bool isLive() const { return m_live; }
    void pause();
    void goLive();
    // Scrolls by a part of the span (negative: back in time), pausing first.
    void scrollBySpan(double parts);
    // In (true) or out around the cursor, or the middle of the view without one.
    void zoom(bool in);

    void setAutoAxis(int strip, bool automatic);
    [[nodiscard]] bool autoAxis(int strip) const { return m_autoAxis[static_cast<std::size_t>(strip)]; }
    void setChannelShown(int channel, bool shown);
    [[nodiscard]] bool channelShown(int channel) const { return m_shown[static_cast<std::size_t>(channel)]; }

    [[nodiscard]] std::optional<FrameIndex> cursor() const { return m_cursor; }
    // Places the cursor on a frame held (pausing first when `pausing`),
    // bringing it into view.
    void placeCursor(FrameIndex frame);
    // "12.345 s: Count 4321, Mag X 512, ..."; empty without a cursor.
    [[nodiscard]] QString cursorText() const;

    // The columns shown, and the frames in them.
    [[nodiscard]] ColumnGrid view() const;
    [[nodiscard]] FrameSpan visibleFrames() const;
    // One line per channel shown: "Acc X: last 515, min 12, max 1000, mean 500.2".
    [[nodiscard]] QString summaryText() const;
    // The same as assistive technology reads it: made afresh on every change
    // of span, pause or scroll, and otherwise at most once a second.
    [[nodiscard]] QString accessibleSummary() const;
    [[nodiscard]] AxisRange axisRange(int strip) const { return axisRange(strip, view()); }
    // Where the strips' plots are, in the widget.
    [[nodiscard]] QRect plotArea() const;
    [[nodiscard]] QRect stripArea(int strip) const;

    [[nodiscard]] const RunHistory &runHistory() const { return m_history; }

signals:
    void liveChanged(bool live);
    void spanChanged(Microseconds span);
    // The span, pause or scroll changed what is shown.
    void viewChanged();
    void cursorMoved(bool byKeyboard);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // What the pixels on screen were drawn for: if any of it changes, all is drawn again.
    struct PlotKey {
        QSize size;
        double microsecondsPerColumn = 0;
        std::array<AxisRange, kStrips.size()> axes{};
        std::bitset<kChannelCount> shown;
        int runNumber = -1;
        bool lines = false;
        friend bool operator==(const PlotKey &, const PlotKey &) = default;
    };

    void onFrameArrived();
    // How long, in ms, until the live view may move on again (34 to 100 ms after it last did).
    [[nodiscard]] qint64 untilNextAdvanceMs() const;
    void onRunStarted();
    [[nodiscard]] FrameIndex shownEnd() const;
    [[nodiscard]] Microseconds wholeSpan() const;
    [[nodiscard]] AxisRange axisRange(int strip, const ColumnGrid &grid) const;
    [[nodiscard]] bool drawsLines(const ColumnGrid &grid) const;
    [[nodiscard]] int plotWidth() const { return plotArea().width(); }
    void showPaused(const ColumnGrid &grid);
    void scrollColumns(std::int64_t columns);
    void moveCursorBy(int frames);
    // A move of the user's by key: said aloud.
    void moveCursorTo(FrameIndex frame);
    // After a key that changed the view: whether live, and the times it shows.
    void announceView();
    void changed();

    [[nodiscard]] PlotKey plotKey(const ColumnGrid &grid) const;
    // What moves as time goes on: the plot and the time labels under it.
    [[nodiscard]] QRect scrolledArea() const;
    [[nodiscard]] QRect columnsArea(const ColumnGrid &grid, std::int64_t from, std::int64_t to) const;
    // Follows the frames that came: moves what is shown, or has it all drawn again.
    void advance();
    void drawColumns(QPainter &painter, const ColumnGrid &grid, const PlotKey &key, std::int64_t from, std::int64_t to);
    // Calls draw(channel, strip's area, strip's axis) for each channel shown, strip by strip.
    template <typename Draw>
    void forEachShownChannel(const PlotKey &key, Draw draw) const;
    void drawColumnExtremes(QPainter &painter, const ColumnGrid &grid, const PlotKey &key, std::int64_t from,
                            std::int64_t to);
    void drawFrameLines(QPainter &painter, const ColumnGrid &grid, const PlotKey &key, std::int64_t from,
                        std::int64_t to);
    void drawAxes(QPainter &painter, const QRect &dirty, const ColumnGrid &grid, const PlotKey &key);
    void drawCursor(QPainter &painter, const ColumnGrid &grid, const PlotKey &key);

    RunHistory &m_history;
    bool m_live = true;
    Microseconds m_span = kDefaultSpan;
    ColumnGrid m_pausedView;
    FrameIndex m_pausedEnd = 0; // frames from here on came after the pause
    std::array<bool, kStrips.size()> m_autoAxis{};
    std::array<bool, kChannelCount> m_shown{};
    std::optional<FrameIndex> m_cursor;

    // What the screen shows: drawn for this grid and key.
    ColumnGrid m_shownGrid;
    PlotKey m_shownKey;
    bool m_shownValid = false;
    std::int64_t m_drawnFrom = 0; // the first column that may still gain frames
    // From this time on the columns may still show frames the history has
    // let go since they were drawn.
    Microseconds m_oldestDrawn = 0;
    FrameIndex m_chosenEnd = 0; // the history's end when what to draw was last chosen
    std::vector<Column> m_columns;

    QTimer m_paintDue;
    QElapsedTimer m_sinceAdvance;

    Announcements m_announcements;
    mutable QString m_summary;
    mutable QElapsedTimer m_summaryAge;
    mutable bool m_summaryStale = true;

    int m_wheelAngle = 0;
    std::optional<QPoint> m_pressedAt;
    int m_draggedTo = 0;
    bool m_dragging = false;
};

} // namespace vantrel::history
