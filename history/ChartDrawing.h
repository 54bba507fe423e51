#pragma once

// How the history chart is drawn: four strips on one time axis, painted
// with QPainter from the run's history as the view shows it, each channel
// in its colour and each strip's Y axis fixed or fitted to the span in view.
// What is on screen is kept: a view that moved by whole columns scrolls
// those pixels and draws only the columns that are new.

#include "history/ChartLayout.h"
#include "history/ChartView.h"
#include "history/Strips.h"

#include <QRegion>

#include <array>
#include <bitset>
#include <vector>

class QPainter;
class QWidget;

namespace vantrel::history {

class RunHistory;

// A Y axis's range, in readings.
struct AxisRange {
    int low = 0;
    int high = 1;
    friend bool operator==(const AxisRange &, const AxisRange &) = default;
};

class ChartDrawing {
public:
    // How to follow the frames that came: all drawn again, or what is on
    // screen scrolled left by some columns within the scrolled area, then
    // `dirty` drawn again.
    struct Move {
        bool redrawAll = false;
        int scrollBy = 0;
        QRegion dirty;
    };

    // `history`, `view` and `canvas`, the widget drawn on, outlive the drawing.
    ChartDrawing(const RunHistory &history, const ChartView &view, const QWidget &canvas);

    void setAutoAxis(int strip, bool automatic) { m_autoAxis[static_cast<std::size_t>(strip)] = automatic; }
    // Everything is drawn again at the next paint.
    void forget() { m_shownValid = false; }
    // A run starts: no frame it drew has gone yet.
    void startRun() { m_oldestDrawn = 0; }

    // Whether a paint of `region` starts from what is to be shown now: one
    // of the whole chart does, a part follows what the rest of the screen
    // shows, even one that reaches from edge to edge (the note above as the
    // oldest frame held moves on).
    [[nodiscard]] bool startsAfresh(const QRegion &region) const;
    // What the next paints draw: the view as it is now.
    void chooseAfresh();
    void paint(QPainter &painter, const QRect &dirty);
    // Moves what is shown to the view as it is now, or has it all drawn again.
    [[nodiscard]] Move follow();

    // The grid on screen, and whether frames came since it was chosen.
    [[nodiscard]] const ColumnGrid &shownGrid() const { return m_shownGrid; }
    [[nodiscard]] bool framesCameSinceChosen() const;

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

    [[nodiscard]] ChartLayout layout() const;
    [[nodiscard]] const FrameStore &frames() const;
    [[nodiscard]] PlotKey plotKey(const ColumnGrid &grid) const;
    [[nodiscard]] AxisRange axisRange(int strip, const ColumnGrid &grid) const;
    [[nodiscard]] bool drawsLines(const ColumnGrid &grid) const;
    void drawColumns(QPainter &painter, std::int64_t from, std::int64_t to);
    // Calls draw(channel, strip's area, strip's axis) for each channel shown, strip by strip.
    template <typename Draw>
    void forEachShownChannel(Draw draw) const;
    void drawColumnExtremes(QPainter &painter, std::int64_t from, std::int64_t to);
    void drawFrameLines(QPainter &painter, std::int64_t from, std::int64_t to);
    void drawAxes(QPainter &painter, const QRect &dirty);
    void drawCursor(QPainter &painter);

    const RunHistory &m_history;
    const ChartView &m_view;
    const QWidget &m_canvas;
    std::array<bool, kStrips.size()> m_autoAxis{};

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
};

} // namespace vantrel::history
