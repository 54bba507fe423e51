/*
 * Draws the history chart's traces, axes, notes and cursor from a grid and a key that are held
 * between paints. chooseAfresh() takes both from the view for a whole new drawing, while follow()
 * compares the view with them and answers either that everything must be drawn again or how far to
 * scroll and which region to repaint. paint() then works from the held grid and key, not the
 * view's latest, so a partial repaint fits the pixels around it. It also leaves behind the column
 * from which the next follow() has to draw.
 */
#include "history/ChartDrawing.h"

#include "history/ChannelLines.h"
#include "history/ChartTexts.h"
#include "history/RunHistory.h"

#include <QPainter>
#include <QPolygonF>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace vantrel::history {

namespace {

using L = ChartLayout;

// Wide enough for half a time label: drawn again at the right end as the labels move in.
constexpr int kTimeLabelRoom = 48;
// Frames closer than this many pixels apart are drawn as the extremes of each column.
constexpr double kLinePixelsPerFrame = 2.0;
// From this average spacing upwards, frames drawn as lines also get a small square each.
constexpr double kMarkerPixelsPerFrame = 8.0;

const QColor kPlotBackground = Qt::white;
const QColor kGuide(0xE4, 0xE4, 0xE4);
const QColor kCursorColour(0x30, 0x30, 0x30);
const QColor kNoteColour(0xA0, 0x20, 0x20);

// 1, 2 or 5 times a power of ten, at least `rough`.
double niceStep(double rough)
{
    // The lower bound keeps the logarithm finite when `rough` is zero. For 30 the power is 10; 10
    // and 20 fall short, so the step is 50.
    const double power = std::pow(10.0, std::floor(std::log10(std::max(rough, 1e-9))));
    for (const double factor : {1.0, 2.0, 5.0, 10.0})
        if (factor * power >= rough)
            return factor * power;
    // In exact arithmetic the factor 10 always suffices; this is left for rounding in the power.
    return 10 * power;
}

// Time ticks about every hundred pixels, at round seconds or parts of one.
double tickStep(const ColumnGrid &grid)
{
    // Rounding up puts ticks at least 100 columns apart and at most about 250, the widest jump
    // being from 2 to 5. At 1000 microseconds a column the step is 100000, a tenth of a second.
    return niceStep(grid.microsecondsPerColumn * 100);
}

// Where the guide of the tick at `time` is drawn, in columns of the view.
int guideColumn(const ColumnGrid &grid, double time)
{
    // A fractional tick time is rounded up to a whole microsecond; cutting it off would look up a
    // moment before the tick.
    return static_cast<int>(grid.columnOf(static_cast<Microseconds>(std::ceil(time))) - grid.firstColumn);
}

// Where `value` lies in a strip drawn over `area`, clamped to it.
double yOf(double value, const AxisRange &axis, const QRect &area)
{
    // Needs high above low, or this divides by zero. The height less one maps low to the bottom
    // pixel row and high to the top one: in rows 0 to 100, half the range lands on row 50.
    const double fraction = (value - axis.low) / static_cast<double>(axis.high - axis.low);
    const double y = area.bottom() - fraction * (area.height() - 1);
    return std::clamp(y, static_cast<double>(area.top()), static_cast<double>(area.bottom()));
}

} // namespace

ChartDrawing::ChartDrawing(const RunHistory &history, const ChartView &view, const QWidget &canvas)
    : m_history(history), m_view(view), m_canvas(canvas)
{
}

ChartLayout ChartDrawing::layout() const
{
    // Worked out anew from the canvas's present size on each call; a resize also changes the plot
    // key, which makes follow() ask for a fresh drawing.
    return ChartLayout(m_canvas.size());
}

const FrameStore &ChartDrawing::frames() const
{
    return m_history.history().frames();
}

bool ChartDrawing::framesCameSinceChosen() const
{
    // Both follow() and chooseAfresh() record this end, so the answer is relative to whichever ran
    // last.
    return frames().end() != m_chosenEnd;
}

// Gives the strip's fixed range unless its automatic axis is on and the view holds frames of at
// least one shown channel.
AxisRange ChartDrawing::axisRange(int strip, const ColumnGrid &grid) const
{
    const Strip &s = kStrips[static_cast<std::size_t>(strip)];
    const AxisRange fixed{0, fixedTop(s)};
    if (!m_autoAxis[static_cast<std::size_t>(strip)])
        return fixed;
    const FrameSpan shown = m_view.framesIn(grid);
    if (shown.empty())
        return fixed;
    const Extremes extremes = m_history.history().extremes(shown);
    // The pair starts inverted: if each channel of the strip is hidden, low stays above high and
    // the test after the loop falls back to the fixed range.
    int low = 0xFFFF;
    int high = 0;
    for (const int channel : s.channels()) {
        if (!m_view.channelShown(channel))
            continue;
        low = std::min<int>(low, extremes.min[static_cast<std::size_t>(channel)]);
        high = std::max<int>(high, extremes.max[static_cast<std::size_t>(channel)]);
    }
    if (low > high)
        return fixed;
    // Rounded outwards to a step, so the axis holds still while the values move within it.
    const double range = std::max(1, high - low);
    // For values from 100 to 500 the range is 400 and the step 100; with a twentieth of the range
    // added at each end, the axis runs from 0 to 600. A flat trace at 300 gets 299 to 301.
    const double step = std::max(1.0, niceStep(range / 4));
    const auto roundedLow = static_cast<int>(std::floor((low - range * 0.05) / step) * step);
    const auto roundedHigh = static_cast<int>(std::ceil((high + range * 0.05) / step) * step);
    // Never below zero, and the top at least one above the bottom, which yOf() relies on for its
    // division.
    return {std::max(0, roundedLow), std::max(roundedHigh, std::max(0, roundedLow) + 1)};
}

bool ChartDrawing::drawsLines(const ColumnGrid &grid) const
{
    const FrameSpan shown = m_view.visibleFrames();
    // With fewer than two frames there is no spacing to measure.
    if (shown.size() < 2)
        return true;
    const double duration = static_cast<double>(frames().time(shown.end - 1) - frames().time(shown.first));
    // Averages over the gaps, one fewer than the frames: 11 frames across 10000 microseconds at
    // 500 a column are 2 pixels apart, just enough for lines.
    const double pixelsPerFrame = duration / static_cast<double>(shown.size() - 1) / grid.microsecondsPerColumn;
    return pixelsPerFrame >= kLinePixelsPerFrame;
}

// Gathers what would make pixels already drawn wrong if it changed: size, scale, axes, shown
// channels, run and drawing style. The grid's first column is left out on purpose, since a change
// there can be met by scrolling.
ChartDrawing::PlotKey ChartDrawing::plotKey(const ColumnGrid &grid) const
{
    PlotKey key{m_canvas.size(), grid.microsecondsPerColumn, {}, {}, m_history.runNumber(), drawsLines(grid)};
    for (int s = 0; s < static_cast<int>(kStrips.size()); ++s)
        key.axes[static_cast<std::size_t>(s)] = axisRange(s, grid);
    for (int k = 0; k < kChannelCount; ++k)
        key.shown[static_cast<std::size_t>(k)] = m_view.channelShown(k);
    return key;
}

ChartDrawing::Move ChartDrawing::follow()
{
    const ColumnGrid grid = m_view.grid();
    // Recorded before the early return too, so framesCameSinceChosen() counts from this call
    // whichever way it ends.
    m_chosenEnd = frames().end();
    const PlotKey key = plotKey(grid);
    const std::int64_t shift = grid.firstColumn - m_shownGrid.firstColumn;
    // Scrolling serves only a forward move that leaves part of the old picture in view. From first
    // column 1000 to 1003 the shift is 3; a step back, or a shift of a whole view, needs a fresh
    // drawing. The held grid is left as it was here, for chooseAfresh() to replace.
    if (!m_shownValid || key != m_shownKey || shift < 0 || shift >= grid.columnCount)
        return {true, 0, {}};
    // What is on screen moves with time; only the columns that came, the
    // one that may have gained frames and the time labels at the right end
    // are drawn.
    Move move{false, static_cast<int>(shift), {}};
    m_shownGrid = grid;
    // The columns the scroll lays bare are the toolkit's to have drawn; up to
    // the newest frame's column is ours. Beyond it nothing has changed.
    const ChartLayout areas = layout();
    const std::int64_t newest = frames().empty() ? grid.firstColumn : grid.columnOf(frames().time(frames().end() - 1));
    move.dirty += areas.columnsArea(grid, m_drawnFrom, newest + 1);
    if (shift > 0)
        move.dirty += QRect(areas.scrolledArea().right() - kTimeLabelRoom, areas.plotArea().bottom() + 1,
                            kTimeLabelRoom + 1, L::kBottomMargin);
    if (frames().first() > 0) {
        // The oldest frames go as new ones come: the columns they were drawn in are drawn again without them.
        const Microseconds oldest = frames().time(frames().first());
        move.dirty += areas.columnsArea(grid, grid.columnOf(m_oldestDrawn), grid.columnOf(oldest) + 1);
        m_oldestDrawn = oldest;
        move.dirty += areas.noteArea(); // the oldest frame held moves on
    }
    return move;
}

bool ChartDrawing::startsAfresh(const QRegion &region) const
{
    // The subtraction is empty when the region covers the whole canvas. Then no old pixels remain
    // to be matched, so a new grid and key may be taken; a smaller region must keep to the held
    // ones.
    return !m_shownValid || (QRegion(m_canvas.rect()) - region).isEmpty();
}

void ChartDrawing::chooseAfresh()
{
    m_shownGrid = m_view.grid();
    m_chosenEnd = frames().end();
    // Comes after the grid is held, since the axes and the drawing style in the key are worked out
    // for that grid.
    m_shownKey = plotKey(m_shownGrid);
    m_shownValid = true;
}

void ChartDrawing::paint(QPainter &painter, const QRect &dirty)
{
    const ColumnGrid &grid = m_shownGrid;
    const QRect plot = layout().plotArea();
    painter.fillRect(dirty, m_canvas.palette().window());
    // Pixels become grid columns, the end exclusive. With the plot at 50, first column 1000 and
    // dirty pixels 60 to 79, columns 1010 to 1029 are drawn. A rectangle wholly in the left margin
    // gives an end before the start, and drawColumns() returns at once.
    const std::int64_t from = grid.firstColumn + std::max(0, dirty.left() - plot.left());
    const std::int64_t to = grid.firstColumn + std::min(grid.columnCount, dirty.right() + 1 - plot.left());
    drawColumns(painter, from, to);
    drawAxes(painter, dirty);
    // Last, so that the cursor and its dots lie over the traces.
    drawCursor(painter);

    // The column of the newest frame drawn may gain frames: drawn again next time.
    const FrameIndex end = m_view.shownEnd();
    // If no frame was drawn, the first column stands in, so the next follow() begins at the view's
    // left edge.
    m_drawnFrom = end > frames().first() ? grid.columnOf(frames().time(end - 1)) : grid.firstColumn;
}

void ChartDrawing::drawColumns(QPainter &painter, std::int64_t from, std::int64_t to)
{
    if (from >= to)
        return;
    const ColumnGrid &grid = m_shownGrid;
    const ChartLayout areas = layout();
    const int left = areas.plotArea().left() + static_cast<int>(from - grid.firstColumn);
    const int width = static_cast<int>(to - from);
    for (int s = 0; s < static_cast<int>(kStrips.size()); ++s) {
        const QRect area = areas.stripArea(s);
        painter.fillRect(QRect(left, area.top(), width, area.height()), kPlotBackground);
        painter.setPen(kGuide);
        const int middle = (area.top() + area.bottom()) / 2;
        painter.drawLine(left, middle, left + width - 1, middle);
    }
    // The time ticks' guides, behind the traces and moved with them.
    const double step = tickStep(grid);
    // Ticks are multiples of the step counted from time zero, not from `from`, so a partial
    // repaint puts its guides where the earlier ones are. With a step of 100000 and a start at
    // 250000, the first is at 300000.
    for (double t = std::ceil(grid.startOf(from) / step) * step; t < grid.startOf(to); t += step) {
        const int x = areas.plotArea().left() + guideColumn(grid, t);
        for (int s = 0; s < static_cast<int>(kStrips.size()); ++s) {
            const QRect area = areas.stripArea(s);
            painter.drawLine(x, area.top(), x, area.bottom());
        }
    }
    painter.save();
    // Lines run on to frames outside these columns, and markers are wider than one. Without the
    // clip they would be painted over neighbours whose background was not cleared.
    painter.setClipRect(QRect(left, 0, width, m_canvas.height()), Qt::IntersectClip);
    if (m_shownKey.lines)
        drawFrameLines(painter, from, to);
    else
        drawColumnExtremes(painter, from, to);
    painter.restore();
}

template <typename Draw>
void ChartDrawing::forEachShownChannel(Draw draw) const
{
    // Visibility and axes come from the held key, so each trace keeps to the scale whose labels
    // drawAxes() writes.
    const ChartLayout areas = layout();
    for (int s = 0; s < static_cast<int>(kStrips.size()); ++s)
        for (const int channel : kStrips[static_cast<std::size_t>(s)].channels())
            if (m_shownKey.shown[static_cast<std::size_t>(channel)])
                draw(channel, areas.stripArea(s), m_shownKey.axes[static_cast<std::size_t>(s)]);
}

// Draws one vertical line per column and channel, from the lowest to the highest reading there.
void ChartDrawing::drawColumnExtremes(QPainter &painter, std::int64_t from, std::int64_t to)
{
    const auto count = static_cast<std::size_t>(to - from);
    m_columns.resize(count);
    // A grid of the same scale cut down to the columns asked for, so that m_columns[c] is grid
    // column `from` + c.
    ColumnGrid part = m_shownGrid;
    part.firstColumn = from;
    part.columnCount = static_cast<int>(count);
    const FrameIndex end = m_view.shownEnd();
    m_history.history().columns(part, m_columns, end);
    const FrameStore &frames = this->frames();
    const int left = layout().plotArea().left() + static_cast<int>(from - m_shownGrid.firstColumn);

    QVector<QLine> lines;
    QVector<QLine> marks;
    lines.reserve(static_cast<qsizetype>(count));
    forEachShownChannel([&](int channel, const QRect &area, const AxisRange &axis) {
        const auto k = static_cast<std::size_t>(channel);
        lines.clear();
        marks.clear();
        for (std::size_t c = 0; c < count; ++c) {
            const Column &column = m_columns[c];
            // Joined to the frame before, so that a trace has no gaps
            // where frames are about a column apart.
            const bool before = column.first > frames.first() && column.first - 1 < end;
            int low = 0;
            int high = 0;
            // No frame falls in this column, so its `first` is the next frame to come. It is
            // bridged only with a frame on both sides: between readings of 200 and 260 the line
            // spans 200 to 260. Past the newest frame or before the oldest it stays blank.
            if (column.empty()) {
                if (!before || column.first >= end)
                    continue;
                low = std::min(frames.readings(column.first - 1)[k], frames.readings(column.first)[k]);
                high = std::max(frames.readings(column.first - 1)[k], frames.readings(column.first)[k]);
            } else {
                low = column.extremes.min[k];
                high = column.extremes.max[k];
                // If the previous frame read 500 and this column spans 300 to 400, the line is
                // stretched to 300 to 500 and meets its neighbour.
                if (before) {
                    low = std::min<int>(low, frames.readings(column.first - 1)[k]);
                    high = std::max<int>(high, frames.readings(column.first - 1)[k]);
                }
            }
            const int x = left + static_cast<int>(c);
            // Tested on the grid's column, not on `c`, so the dashes carry on unbroken where a
            // partial repaint begins.
            if (!lineDashed(channel) || inDash(from + static_cast<std::int64_t>(c)))
                lines.append(QLine(x, static_cast<int>(std::lround(yOf(high, axis, area))), x,
                                   static_cast<int>(std::lround(yOf(low, axis, area)))));
            // yOf() holds a value beyond the axis at the strip's edge, where it would look like a
            // true reading; a mark outside the strip tells them apart. Marks ignore the dashes.
            if (high > axis.high)
                marks.append(QLine(x, area.top() - L::kMarkBand, x, area.top() - 1));
            if (low < axis.low)
                marks.append(QLine(x, area.bottom() + 1, x, area.bottom() + L::kMarkBand));
        }
        painter.setPen(channelColour(channel));
        painter.drawLines(lines);
        painter.drawLines(marks);
    });
}

void ChartDrawing::drawFrameLines(QPainter &painter, std::int64_t from, std::int64_t to)
{
    const ColumnGrid &grid = m_shownGrid;
    const FrameStore &frames = this->frames();
    const FrameIndex end = m_view.shownEnd();
    // One frame beyond each side, so lines run on into the neighbouring columns.
    const FrameIndex first = std::max(frames.first(), frames.firstAtOrAfter(grid.startOf(from)) - 1);
    // `last` is exclusive: if frame 21 is the first at or after the right edge, `last` is 22 and
    // the line runs to frame 21, provided the view's end allows it.
    const FrameIndex last = std::min(end, frames.firstAtOrAfter(grid.startOf(to)) + 1);
    if (first >= last)
        return;
    const double w = grid.microsecondsPerColumn;
    const double plotLeft = layout().plotArea().left();
    const auto xOf = [&](FrameIndex frame) {
        // The half sets a frame at the very start of a column on the middle of its pixel. With the
        // plot at 50, 1000 microseconds a column and first column 20, time 25000 gives 55.5.
        return plotLeft + static_cast<double>(frames.time(frame)) / w - static_cast<double>(grid.firstColumn) + 0.5;
    };
    // A lone frame is marked whatever the scale, because a polyline of one point draws nothing.
    bool markers = false;
    if (last - first >= 2)
        markers = (xOf(last - 1) - xOf(first)) / static_cast<double>(last - 1 - first) >= kMarkerPixelsPerFrame;
    else
        markers = true;

    QPolygonF points;
    forEachShownChannel([&](int channel, const QRect &area, const AxisRange &axis) {
        const auto k = static_cast<std::size_t>(channel);
        points.clear();
        painter.setPen(channelColour(channel));
        for (FrameIndex frame = first; frame < last; ++frame) {
            const int value = frames.readings(frame)[k];
            const QPointF point(xOf(frame), yOf(value, axis, area));
            points.append(point);
            if (value > axis.high)
                painter.drawLine(QPointF(point.x(), area.top() - L::kMarkBand), QPointF(point.x(), area.top() - 1));
            if (value < axis.low)
                painter.drawLine(QPointF(point.x(), area.bottom() + 1),
                                 QPointF(point.x(), area.bottom() + L::kMarkBand));
        }
        // Given the whole view's left edge and first column, not `from`, so the dashes fall in the
        // same place whichever part is repainted.
        drawLine(painter, channel, points, layout().plotArea().left(), grid.firstColumn);
        // drawLine() has put the clip back by now, so the dashes do not cut into the squares.
        if (markers)
            for (const QPointF &point : points)
                painter.fillRect(QRectF(point.x() - 2, point.y() - 2, 5, 5), channelColour(channel));
    });
}

void ChartDrawing::drawAxes(QPainter &painter, const QRect &dirty)
{
    const ColumnGrid &grid = m_shownGrid;
    const ChartLayout areas = layout();
    const QPalette &palette = m_canvas.palette();
    // Text costs more than all else a live paint draws: only what is to be drawn again.
    const QFontMetrics metrics = m_canvas.fontMetrics();
    painter.setPen(palette.windowText().color());
    for (int s = 0; s < static_cast<int>(kStrips.size()); ++s) {
        const QRect area = areas.stripArea(s);
        const AxisRange &axis = m_shownKey.axes[static_cast<std::size_t>(s)];
        // Reaches half a text height beyond the strip at both ends, which centres the two numbers
        // on its top and bottom edges.
        const QRect labels(0, area.top() - metrics.height() / 2, L::kLeftMargin - 6, area.height() + metrics.height());
        if (dirty.intersects(labels)) {
            painter.drawText(labels, Qt::AlignRight | Qt::AlignTop, QString::number(axis.high));
            painter.drawText(labels, Qt::AlignRight | Qt::AlignBottom, QString::number(axis.low));
        }
        painter.setPen(Qt::gray);
        // The outline falls one pixel outside the strip on each side, so drawColumns() can refill
        // the strip without wiping it out.
        painter.drawRect(area.adjusted(-1, -1, 0, 0));
        painter.setPen(palette.windowText().color());
    }

    const QRect plot = areas.plotArea();
    const double step = tickStep(grid);
    // A step of 0.2 seconds needs one decimal and 0.05 needs two; whole seconds and longer steps
    // give zero or less, held at none.
    const int decimals = std::max(0, static_cast<int>(std::ceil(-std::log10(step / 1e6))));
    const QRect lastStrip = areas.stripArea(static_cast<int>(kStrips.size()) - 1);
    // Only within what scrolls, so that a label never lingers in the margins.
    painter.save();
    painter.setClipRect(areas.scrolledArea(), Qt::IntersectClip);
    for (double t = std::ceil(grid.start() / step) * step; t < grid.end(); t += step) {
        const double x = plot.left() + guideColumn(grid, t);
        painter.drawLine(QPointF(x, lastStrip.bottom() + 1), QPointF(x, lastStrip.bottom() + L::kMarkBand + 2));
        // The tick mark is drawn regardless; only the costly text is skipped when it lies too far
        // from the dirty rectangle to reach it.
        if (x + kTimeLabelRoom < dirty.left() || x - kTimeLabelRoom > dirty.right())
            continue;
        const QString text = secondsText(static_cast<Microseconds>(t), decimals) + QStringLiteral(" s");
        const int textWidth = metrics.horizontalAdvance(text);
        // The label of a tick at the left edge ("0 s" as a run starts) is
        // kept whole beside it; one that scrolls away goes off the edge.
        const double left = std::max<double>(plot.left(), x - textWidth / 2.0);
        painter.drawText(QRectF(left, plot.bottom() + 2, textWidth, L::kBottomMargin), Qt::AlignHCenter, text);
    }
    painter.restore();

    if (!dirty.intersects(areas.noteArea()))
        return;
    const QRect note(plot.left(), 0, plot.width(), L::kTopMargin);
    if (frames().first() > 0) {
        painter.setPen(kNoteColour);
        painter.drawText(note, Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("Holds from %1 s: older frames have gone")
                             .arg(secondsText(frames().time(frames().first()), 3)));
    }
    // Set at the left of the line whose right end holds the note on lost frames, so both can show
    // together.
    if (!m_view.isLive()) {
        painter.setPen(palette.windowText().color());
        painter.drawText(note, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Paused"));
    }
}

void ChartDrawing::drawCursor(QPainter &painter)
{
    const std::optional<FrameIndex> cursor = m_view.heldCursor();
    if (!cursor)
        return;
    const ColumnGrid &grid = m_shownGrid;
    const QRect plot = layout().plotArea();
    // The same formula as in drawFrameLines(), so the cursor passes through the middle of the
    // frame's points.
    const double x = plot.left() + static_cast<double>(frames().time(*cursor)) / grid.microsecondsPerColumn -
                     static_cast<double>(grid.firstColumn) + 0.5;
    // The held frame may have scrolled out of view.
    if (x < plot.left() || x > plot.right())
        return;
    painter.setPen(kCursorColour);
    painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    const StoredReadings &readings = frames().readings(*cursor);
    forEachShownChannel([&](int channel, const QRect &area, const AxisRange &axis) {
        painter.setBrush(channelColour(channel));
        painter.drawEllipse(QPointF(x, yOf(readings[static_cast<std::size_t>(channel)], axis, area)), 3, 3);
    });
    // Puts the brush back so that shapes drawn later with this painter are not filled.
    painter.setBrush(Qt::NoBrush);
}

} // namespace vantrel::history
