#include "history/ChartWidget.h"

#include "history/ChartAccessible.h"
#include "history/RunHistory.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace vantrel::history {

namespace {

constexpr int kLeftMargin = 56;
constexpr int kRightMargin = 12;
constexpr int kTopMargin = 18;
constexpr int kBottomMargin = 22;
constexpr int kStripGap = 12;
// Wide enough for half a time label: drawn again at the right end as the labels move in.
constexpr int kTimeLabelRoom = 48;
// Above and below each strip, where a value beyond a fixed axis leaves its mark.
constexpr int kMarkBand = 4;
// While live, a paint each time the view has moved this many columns: each
// costs the X server a copy of the whole plot, however few columns are new.
// At most 30 paints a second, at least 10.
constexpr double kColumnsPerLivePaint = 6;
constexpr qint64 kMinimumPaintIntervalMs = 34;
constexpr qint64 kMaximumPaintIntervalMs = 100;
// A press that moves further than this drags the view rather than placing the cursor.
constexpr int kDragThreshold = 3;
// Frames closer than this many pixels apart are drawn as the extremes of each column.
constexpr double kLinePixelsPerFrame = 2.0;
constexpr double kMarkerPixelsPerFrame = 8.0;
constexpr int kWheelStep = 120;
// A screen reader's summary of the view is made afresh at most once a second while nothing else changes.
constexpr qint64 kSummaryIntervalMs = 1000;

const QColor kPlotBackground = Qt::white;
const QColor kGuide(0xE4, 0xE4, 0xE4);
const QColor kCursorColour(0x30, 0x30, 0x30);
const QColor kNoteColour(0xA0, 0x20, 0x20);

// 1, 2 or 5 times a power of ten, at least `rough`.
double niceStep(double rough)
{
    const double power = std::pow(10.0, std::floor(std::log10(std::max(rough, 1e-9))));
    for (const double factor : {1.0, 2.0, 5.0, 10.0})
        if (factor * power >= rough)
            return factor * power;
    return 10 * power;
}

// Time ticks about every hundred pixels, at round seconds or parts of one.
double tickStep(const ColumnGrid &grid)
{
    return niceStep(grid.microsecondsPerColumn * 100);
}

// Where the guide of the tick at `time` is drawn, in columns of the view.
int guideColumn(const ColumnGrid &grid, double time)
{
    return static_cast<int>(grid.columnOf(static_cast<Microseconds>(std::ceil(time))) - grid.firstColumn);
}

QString secondsText(Microseconds time, int decimals)
{
    return QString::number(static_cast<double>(time) / 1e6, 'f', decimals);
}

// Where `value` lies in a strip drawn over `area`, clamped to it.
double yOf(double value, const AxisRange &axis, const QRect &area)
{
    const double fraction = (value - axis.low) / static_cast<double>(axis.high - axis.low);
    const double y = area.bottom() - fraction * (area.height() - 1);
    return std::clamp(y, static_cast<double>(area.top()), static_cast<double>(area.bottom()));
}

} // namespace

ChartWidget::ChartWidget(RunHistory &history, QWidget *parent)
    : QWidget(parent), m_history(history), m_announcements(this)
{
    installChartAccessible();
    setObjectName(QStringLiteral("Chart"));
    setAccessibleName(QStringLiteral("Chart"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(320, 240);
    m_shown.fill(true);

    m_paintDue.setSingleShot(true);
    connect(&m_paintDue, &QTimer::timeout, this, &ChartWidget::advance);
    m_history.setNextFrameListener([this] { onFrameArrived(); });
    connect(&m_history, &RunHistory::runStarted, this, &ChartWidget::onRunStarted);
}

ChartWidget::~ChartWidget()
{
    m_history.setNextFrameListener({});
}

QRect ChartWidget::plotArea() const
{
    const QRect area = rect().adjusted(kLeftMargin, kTopMargin, -kRightMargin, -kBottomMargin);
    return {area.topLeft(), area.size().expandedTo(QSize(1, kStrips.size() * (2 * kMarkBand + 1)))};
}

QRect ChartWidget::stripArea(int strip) const
{
    const QRect plot = plotArea();
    const int count = static_cast<int>(kStrips.size());
    const int height = (plot.height() - 2 * kMarkBand - (count - 1) * kStripGap) / count;
    return {plot.left(), plot.top() + kMarkBand + strip * (height + kStripGap), plot.width(), std::max(1, height)};
}

void ChartWidget::setSpan(Microseconds span)
{
    if (span == m_span)
        return;
    m_span = span;
    if (!m_live) {
        const FrameStore &frames = m_history.history().frames();
        const int width = plotWidth();
        if (span == kWholeHistory)
            showPaused(ColumnGrid::startingAt(frames.empty() ? 0 : frames.time(frames.first()), wholeSpan(), width));
        else
            showPaused(ColumnGrid::endingAt(m_pausedView.end() - 1, span, width));
    }
    emit spanChanged(m_span);
    changed();
}

void ChartWidget::pause()
{
    if (!m_live)
        return;
    m_pausedView = view();
    m_pausedEnd = m_history.history().frames().end();
    m_live = false;
    emit liveChanged(false);
    changed();
}

void ChartWidget::goLive()
{
    if (m_live)
        return;
    m_live = true;
    emit liveChanged(true);
    changed();
}

void ChartWidget::changed()
{
    m_shownValid = false;
    update();
    m_summaryStale = true;
    descriptionChanged(this);
    emit viewChanged();
}

QString ChartWidget::accessibleSummary() const
{
    if (m_summaryStale || !m_summaryAge.isValid() || m_summaryAge.elapsed() >= kSummaryIntervalMs) {
        m_summary = summaryText();
        m_summaryAge.start();
        m_summaryStale = false;
    }
    return m_summary;
}

FrameIndex ChartWidget::shownEnd() const
{
    const FrameIndex end = m_history.history().frames().end();
    return m_live ? end : std::min(end, m_pausedEnd);
}

Microseconds ChartWidget::wholeSpan() const
{
    // Grows in steps of an eighth of an octave, so that a growing history
    // keeps its columns between steps and is drawn a few columns at a time.
    const FrameStore &frames = m_history.history().frames();
    const Microseconds duration = frames.empty() ? 0 : frames.time(shownEnd() - 1) - frames.time(frames.first());
    double span = 1e6;
    while (span < static_cast<double>(duration) * 1.02 + 1)
        span *= 1.0905077326652577; // the eighth root of two
    return static_cast<Microseconds>(span);
}

ColumnGrid ChartWidget::view() const
{
    if (!m_live)
        return m_pausedView;
    const int width = plotWidth();
    const FrameStore &frames = m_history.history().frames();
    if (m_span == kWholeHistory)
        return ColumnGrid::startingAt(frames.empty() ? 0 : frames.time(frames.first()), wholeSpan(), width);
    const Microseconds newest = frames.empty() ? 0 : frames.time(frames.end() - 1);
    if (newest < m_span && frames.first() == 0)
        return ColumnGrid::startingAt(0, m_span, width); // a run's first span fills from the left
    return ColumnGrid::endingAt(newest, m_span, width);
}

FrameSpan ChartWidget::visibleFrames() const
{
    const ColumnGrid grid = view();
    const FrameSpan frames = m_history.history().framesBetween(grid.start(), grid.end());
    const FrameIndex end = std::min(frames.end, shownEnd());
    return {std::min(frames.first, end), end};
}

AxisRange ChartWidget::axisRange(int strip, const ColumnGrid &grid) const
{
    const Strip &s = kStrips[static_cast<std::size_t>(strip)];
    const AxisRange fixed{0, fixedTop(s)};
    if (!m_autoAxis[static_cast<std::size_t>(strip)])
        return fixed;
    const FrameSpan frames = m_history.history().framesBetween(grid.start(), grid.end());
    const FrameSpan shown{frames.first, std::min(frames.end, shownEnd())};
    if (shown.first >= shown.end)
        return fixed;
    const Extremes extremes = m_history.history().extremes(shown);
    int low = 0xFFFF;
    int high = 0;
    for (const int channel : s.channels()) {
        if (!channelShown(channel))
            continue;
        low = std::min<int>(low, extremes.min[static_cast<std::size_t>(channel)]);
        high = std::max<int>(high, extremes.max[static_cast<std::size_t>(channel)]);
    }
    if (low > high)
        return fixed;
    // Rounded outwards to a step, so the axis holds still while the values move within it.
    const double range = std::max(1, high - low);
    const double step = std::max(1.0, niceStep(range / 4));
    const auto roundedLow = static_cast<int>(std::floor((low - range * 0.05) / step) * step);
    const auto roundedHigh = static_cast<int>(std::ceil((high + range * 0.05) / step) * step);
    return {std::max(0, roundedLow), std::max(roundedHigh, std::max(0, roundedLow) + 1)};
}

bool ChartWidget::drawsLines(const ColumnGrid &grid) const
{
    const FrameSpan frames = visibleFrames();
    if (frames.size() < 2)
        return true;
    const FrameStore &store = m_history.history().frames();
    const double duration = static_cast<double>(store.time(frames.end - 1) - store.time(frames.first));
    const double pixelsPerFrame = duration / static_cast<double>(frames.size() - 1) / grid.microsecondsPerColumn;
    return pixelsPerFrame >= kLinePixelsPerFrame;
}

void ChartWidget::setAutoAxis(int strip, bool automatic)
{
    m_autoAxis[static_cast<std::size_t>(strip)] = automatic;
    update();
}

void ChartWidget::setChannelShown(int channel, bool shown)
{
    m_shown[static_cast<std::size_t>(channel)] = shown;
    changed();
}

void ChartWidget::showPaused(const ColumnGrid &grid)
{
    ColumnGrid clamped = grid;
    const FrameStore &frames = m_history.history().frames();
    if (!frames.empty()) {
        // Some frame stays in view.
        const std::int64_t lowest = grid.columnOf(frames.time(frames.first())) - grid.columnCount + 1;
        const std::int64_t highest = grid.columnOf(frames.time(std::max(frames.first(), shownEnd() - 1)));
        clamped.firstColumn = std::clamp(grid.firstColumn, lowest, std::max(lowest, highest));
    }
    m_pausedView = clamped;
    changed();
}

void ChartWidget::scrollColumns(std::int64_t columns)
{
    pause();
    ColumnGrid grid = m_pausedView;
    grid.firstColumn += columns;
    showPaused(grid);
}

void ChartWidget::scrollBySpan(double parts)
{
    const double columns = parts * plotWidth();
    scrollColumns(static_cast<std::int64_t>(columns < 0 ? std::floor(columns) : std::ceil(columns)));
}

void ChartWidget::zoom(bool in)
{
    const ColumnGrid grid = view();
    const double current = grid.microsecondsPerColumn * grid.columnCount;
    std::vector<Microseconds> ladder(kSpans.begin(), kSpans.end() - 1);
    for (Microseconds span = kSpans.front() / 2; span >= kShortestSpan; span /= 2)
        ladder.insert(ladder.begin(), span);
    const Microseconds whole = wholeSpan();

    Microseconds next = m_span;
    if (in) {
        const auto below =
            std::find_if(ladder.rbegin(), ladder.rend(), [&](Microseconds s) { return s < current * 0.999; });
        if (below == ladder.rend())
            return; // as close as it goes
        next = *below;
    } else {
        const auto above =
            std::find_if(ladder.begin(), ladder.end(), [&](Microseconds s) { return s > current * 1.001; });
        next = above == ladder.end() || *above >= whole ? kWholeHistory : *above;
    }
    if (next == m_span && m_live)
        return;
    if (m_live) {
        setSpan(next);
        return;
    }
    const FrameStore &frames = m_history.history().frames();
    const double anchor = m_cursor && *m_cursor >= frames.first() && *m_cursor < frames.end()
                              ? static_cast<double>(frames.time(*m_cursor))
                              : (grid.start() + grid.end()) / 2.0;
    const double fraction = (anchor - grid.start()) / std::max(1.0, static_cast<double>(grid.end() - grid.start()));
    const double length = next == kWholeHistory ? whole : next;
    m_span = next;
    ColumnGrid zoomed = ColumnGrid::startingAt(static_cast<Microseconds>(anchor - fraction * length),
                                               static_cast<Microseconds>(length), plotWidth());
    // The anchor stays in view, whichever way the columns round.
    const std::int64_t anchorColumn = zoomed.columnOf(static_cast<Microseconds>(anchor));
    zoomed.firstColumn = std::clamp(zoomed.firstColumn, anchorColumn - zoomed.columnCount + 1, anchorColumn);
    showPaused(zoomed);
    emit spanChanged(m_span);
}

void ChartWidget::placeCursor(FrameIndex frame)
{
    const FrameStore &frames = m_history.history().frames();
    if (frames.empty())
        return;
    m_cursor = std::clamp(frame, frames.first(), std::max(frames.first(), shownEnd() - 1));
    if (!m_live) {
        // Brought into view at the nearer edge.
        const std::int64_t column = m_pausedView.columnOf(frames.time(*m_cursor));
        if (column < m_pausedView.firstColumn)
            scrollColumns(column - m_pausedView.firstColumn);
        else if (column >= m_pausedView.endColumn())
            scrollColumns(column - m_pausedView.endColumn() + 1);
    }
    update();
}

void ChartWidget::moveCursorBy(int frames)
{
    const FrameStore &store = m_history.history().frames();
    if (store.empty())
        return;
    pause();
    const FrameSpan visible = visibleFrames();
    FrameIndex frame = 0;
    if (m_cursor && *m_cursor >= store.first() && *m_cursor < store.end())
        frame = *m_cursor + frames;
    else if (!visible.empty())
        frame = frames < 0 ? visible.end - 1 : visible.first;
    else
        frame = store.nearest((view().start() + view().end()) / 2);
    moveCursorTo(frame);
}

void ChartWidget::moveCursorTo(FrameIndex frame)
{
    placeCursor(frame);
    emit cursorMoved(true);
    m_announcements.say(cursorText());
}

void ChartWidget::announceView()
{
    const ColumnGrid grid = view();
    m_announcements.say(QStringLiteral("%1, %2 s to %3 s")
                            .arg(m_live ? QStringLiteral("Live") : QStringLiteral("Paused"),
                                 secondsText(std::max<Microseconds>(0, grid.start()), 3), secondsText(grid.end(), 3)));
}

QString ChartWidget::cursorText() const
{
    const FrameStore &frames = m_history.history().frames();
    if (!m_cursor || *m_cursor < frames.first() || *m_cursor >= frames.end())
        return {};
    const StoredReadings &readings = frames.readings(*m_cursor);
    QStringList parts;
    for (int k = 0; k < kChannelCount; ++k)
        parts << QStringLiteral("%1 %2").arg(channelName(k)).arg(readings[static_cast<std::size_t>(k)]);
    return QStringLiteral("%1 s: %2").arg(secondsText(frames.time(*m_cursor), 3), parts.join(QStringLiteral(", ")));
}

QString ChartWidget::summaryText() const
{
    const FrameSpan frames = visibleFrames();
    if (frames.empty())
        return QStringLiteral("No frames in view");
    const SpanSummary summary = m_history.history().summary(frames);
    QStringList lines;
    for (int k = 0; k < kChannelCount; ++k) {
        if (!channelShown(k))
            continue;
        const ChannelSummary &s = summary[static_cast<std::size_t>(k)];
        lines << QStringLiteral("%1: last %2, min %3, max %4, mean %5")
                     .arg(channelName(k))
                     .arg(s.last)
                     .arg(s.min)
                     .arg(s.max)
                     .arg(s.mean, 0, 'f', 1);
    }
    return lines.join(QLatin1Char('\n'));
}

void ChartWidget::onFrameArrived()
{
    if (!m_live || !isVisible())
        return; // asked again by the next paint
    const qint64 wait = untilNextAdvanceMs();
    if (wait <= 0)
        advance();
    else if (!m_paintDue.isActive())
        m_paintDue.start(static_cast<int>(wait));
}

qint64 ChartWidget::untilNextAdvanceMs() const
{
    const auto interval =
        std::clamp(static_cast<qint64>(kColumnsPerLivePaint * m_shownGrid.microsecondsPerColumn / 1000),
                   kMinimumPaintIntervalMs, kMaximumPaintIntervalMs);
    return m_sinceAdvance.isValid() ? interval - m_sinceAdvance.elapsed() : 0;
}

void ChartWidget::onRunStarted()
{
    m_cursor.reset();
    m_oldestDrawn = 0;
    m_live = true;
    emit liveChanged(true);
    emit cursorMoved(false);
    changed();
}

void ChartWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    update();
}

ChartWidget::PlotKey ChartWidget::plotKey(const ColumnGrid &grid) const
{
    PlotKey key{size(), grid.microsecondsPerColumn, {}, {}, m_history.runNumber(), drawsLines(grid)};
    for (int s = 0; s < static_cast<int>(kStrips.size()); ++s)
        key.axes[static_cast<std::size_t>(s)] = axisRange(s, grid);
    for (int k = 0; k < kChannelCount; ++k)
        key.shown[static_cast<std::size_t>(k)] = channelShown(k);
    return key;
}

QRect ChartWidget::scrolledArea() const
{
    // The plot and its time labels; the Y axes and the notes above stay.
    const QRect plot = plotArea();
    return {plot.left(), plot.top(), plot.width(), height() - plot.top()};
}

QRect ChartWidget::columnsArea(const ColumnGrid &grid, std::int64_t from, std::int64_t to) const
{
    const QRect scrolled = scrolledArea();
    const int left = scrolled.left() + static_cast<int>(std::max<std::int64_t>(0, from - grid.firstColumn));
    const int right =
        scrolled.left() + static_cast<int>(std::min<std::int64_t>(grid.columnCount, to - grid.firstColumn));
    return {left, scrolled.top(), std::max(0, right - left), scrolled.height()};
}

void ChartWidget::advance()
{
    m_paintDue.stop();
    m_sinceAdvance.start();
    const ColumnGrid grid = view();
    m_chosenEnd = m_history.history().frames().end();
    const PlotKey key = plotKey(grid);
    const std::int64_t shift = grid.firstColumn - m_shownGrid.firstColumn;
    if (!m_shownValid || key != m_shownKey || shift < 0 || shift >= grid.columnCount) {
        update();
        return;
    }
    // What is on screen moves with time; only the columns that came, the
    // one that may have gained frames and the time labels at the right end
    // are drawn.
    if (shift > 0)
        scroll(static_cast<int>(-shift), 0, scrolledArea());
    m_shownGrid = grid;
    // The columns the scroll laid bare are the toolkit's to have drawn; up to
    // the newest frame's column is ours. Beyond it nothing has changed.
    const FrameStore &frames = m_history.history().frames();
    const std::int64_t newest = frames.empty() ? grid.firstColumn : grid.columnOf(frames.time(frames.end() - 1));
    const QRect fresh = columnsArea(grid, m_drawnFrom, newest + 1);
    update(fresh);
    if (shift > 0)
        update(
            QRect(scrolledArea().right() - kTimeLabelRoom, plotArea().bottom() + 1, kTimeLabelRoom + 1, kBottomMargin));
    if (frames.first() > 0) {
        // The oldest frames go as new ones come: the columns they were drawn in are drawn again without them.
        const Microseconds oldest = frames.time(frames.first());
        update(columnsArea(grid, grid.columnOf(m_oldestDrawn), grid.columnOf(oldest) + 1));
        m_oldestDrawn = oldest;
        update(QRect(0, 0, width(), kTopMargin)); // the oldest frame held moves on
    }
}

void ChartWidget::paintEvent(QPaintEvent *event)
{
    if (!m_live && m_pausedView.columnCount != plotWidth())
        m_pausedView = ColumnGrid::startingAt(
            m_pausedView.start(),
            static_cast<Microseconds>(m_pausedView.microsecondsPerColumn * m_pausedView.columnCount), plotWidth());
    // A paint of the whole chart starts from what is to be shown now; a part
    // follows what the rest of the screen shows, even one that reaches from
    // edge to edge (the note above as the oldest frame held moves on).
    if (!m_shownValid || (QRegion(rect()) - event->region()).isEmpty()) {
        m_paintDue.stop();
        m_sinceAdvance.start();
        m_shownGrid = view();
        m_chosenEnd = m_history.history().frames().end();
        m_shownKey = plotKey(m_shownGrid);
        m_shownValid = true;
    }
    const ColumnGrid &grid = m_shownGrid;
    const QRect dirty = event->rect();
    QPainter painter(this);
    painter.fillRect(dirty, palette().window());
    const std::int64_t from = grid.firstColumn + std::max(0, dirty.left() - plotArea().left());
    const std::int64_t to = grid.firstColumn + std::min(grid.columnCount, dirty.right() + 1 - plotArea().left());
    drawColumns(painter, grid, m_shownKey, from, to);
    drawAxes(painter, dirty, grid, m_shownKey);
    drawCursor(painter, grid, m_shownKey);
    if (hasFocus()) {
        painter.setPen(QPen(palette().highlight().color(), 1, Qt::DotLine));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }

    // The column of the newest frame drawn may gain frames: drawn again next time.
    const FrameStore &frames = m_history.history().frames();
    const FrameIndex end = shownEnd();
    m_drawnFrom = end > frames.first() ? grid.columnOf(frames.time(end - 1)) : grid.firstColumn;
    if (m_live) {
        m_history.callOnNextFrame();
        // Frames that came after what to draw was chosen are followed as the next one would be: the last of a
        // burst is drawn, and the oldest it pushed out are not.
        if (frames.end() != m_chosenEnd && !m_paintDue.isActive())
            m_paintDue.start(static_cast<int>(std::max<qint64>(0, untilNextAdvanceMs())));
    }
}

void ChartWidget::drawColumns(QPainter &painter, const ColumnGrid &grid, const PlotKey &key, std::int64_t from,
                              std::int64_t to)
{
    if (from >= to)
        return;
    const int left = plotArea().left() + static_cast<int>(from - grid.firstColumn);
    const int width = static_cast<int>(to - from);
    for (int s = 0; s < static_cast<int>(kStrips.size()); ++s) {
        const QRect area = stripArea(s);
        painter.fillRect(QRect(left, area.top(), width, area.height()), kPlotBackground);
        painter.setPen(kGuide);
        const int middle = (area.top() + area.bottom()) / 2;
        painter.drawLine(left, middle, left + width - 1, middle);
    }
    // The time ticks' guides, behind the traces and moved with them.
    const double step = tickStep(grid);
    for (double t = std::ceil(grid.startOf(from) / step) * step; t < grid.startOf(to); t += step) {
        const int x = plotArea().left() + guideColumn(grid, t);
        for (int s = 0; s < static_cast<int>(kStrips.size()); ++s) {
            const QRect area = stripArea(s);
            painter.drawLine(x, area.top(), x, area.bottom());
        }
    }
    painter.save();
    painter.setClipRect(QRect(left, 0, width, height()), Qt::IntersectClip);
    if (key.lines)
        drawFrameLines(painter, grid, key, from, to);
    else
        drawColumnExtremes(painter, grid, key, from, to);
    painter.restore();
}

template <typename Draw>
void ChartWidget::forEachShownChannel(const PlotKey &key, Draw draw) const
{
    for (int s = 0; s < static_cast<int>(kStrips.size()); ++s)
        for (const int channel : kStrips[static_cast<std::size_t>(s)].channels())
            if (key.shown[static_cast<std::size_t>(channel)])
                draw(channel, stripArea(s), key.axes[static_cast<std::size_t>(s)]);
}

void ChartWidget::drawColumnExtremes(QPainter &painter, const ColumnGrid &grid, const PlotKey &key, std::int64_t from,
                                     std::int64_t to)
{
    const auto count = static_cast<std::size_t>(to - from);
    m_columns.resize(count);
    ColumnGrid part = grid;
    part.firstColumn = from;
    part.columnCount = static_cast<int>(count);
    const FrameIndex end = shownEnd();
    m_history.history().columns(part, m_columns, end);
    const FrameStore &frames = m_history.history().frames();
    const int left = plotArea().left() + static_cast<int>(from - grid.firstColumn);

    QVector<QLine> lines;
    QVector<QLine> marks;
    lines.reserve(static_cast<qsizetype>(count));
    forEachShownChannel(key, [&](int channel, const QRect &area, const AxisRange &axis) {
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
            if (column.empty()) {
                if (!before || column.first >= end)
                    continue;
                low = std::min(frames.readings(column.first - 1)[k], frames.readings(column.first)[k]);
                high = std::max(frames.readings(column.first - 1)[k], frames.readings(column.first)[k]);
            } else {
                low = column.extremes.min[k];
                high = column.extremes.max[k];
                if (before) {
                    low = std::min<int>(low, frames.readings(column.first - 1)[k]);
                    high = std::max<int>(high, frames.readings(column.first - 1)[k]);
                }
            }
            const int x = left + static_cast<int>(c);
            lines.append(QLine(x, static_cast<int>(std::lround(yOf(high, axis, area))), x,
                               static_cast<int>(std::lround(yOf(low, axis, area)))));
            if (high > axis.high)
                marks.append(QLine(x, area.top() - kMarkBand, x, area.top() - 1));
            if (low < axis.low)
                marks.append(QLine(x, area.bottom() + 1, x, area.bottom() + kMarkBand));
        }
        painter.setPen(channelColour(channel));
        painter.drawLines(lines);
        painter.drawLines(marks);
    });
}

void ChartWidget::drawFrameLines(QPainter &painter, const ColumnGrid &grid, const PlotKey &key, std::int64_t from,
                                 std::int64_t to)
{
    const FrameStore &frames = m_history.history().frames();
    const FrameIndex end = shownEnd();
    // One frame beyond each side, so lines run on into the neighbouring columns.
    const FrameIndex first = std::max(frames.first(), frames.firstAtOrAfter(grid.startOf(from)) - 1);
    const FrameIndex last = std::min(end, frames.firstAtOrAfter(grid.startOf(to)) + 1);
    if (first >= last)
        return;
    const double w = grid.microsecondsPerColumn;
    const double plotLeft = plotArea().left();
    const auto xOf = [&](FrameIndex frame) {
        return plotLeft + static_cast<double>(frames.time(frame)) / w - static_cast<double>(grid.firstColumn) + 0.5;
    };
    bool markers = false;
    if (last - first >= 2)
        markers = (xOf(last - 1) - xOf(first)) / static_cast<double>(last - 1 - first) >= kMarkerPixelsPerFrame;
    else
        markers = true;

    QPolygonF points;
    forEachShownChannel(key, [&](int channel, const QRect &area, const AxisRange &axis) {
        const auto k = static_cast<std::size_t>(channel);
        points.clear();
        painter.setPen(channelColour(channel));
        for (FrameIndex frame = first; frame < last; ++frame) {
            const int value = frames.readings(frame)[k];
            const QPointF point(xOf(frame), yOf(value, axis, area));
            points.append(point);
            if (value > axis.high)
                painter.drawLine(QPointF(point.x(), area.top() - kMarkBand), QPointF(point.x(), area.top() - 1));
            if (value < axis.low)
                painter.drawLine(QPointF(point.x(), area.bottom() + 1), QPointF(point.x(), area.bottom() + kMarkBand));
        }
        painter.drawPolyline(points);
        if (markers)
            for (const QPointF &point : points)
                painter.fillRect(QRectF(point.x() - 2, point.y() - 2, 5, 5), channelColour(channel));
    });
}

void ChartWidget::drawAxes(QPainter &painter, const QRect &dirty, const ColumnGrid &grid, const PlotKey &key)
{
    // Text costs more than all else a live paint draws: only what is to be drawn again.
    const QFontMetrics metrics = fontMetrics();
    painter.setPen(palette().windowText().color());
    for (int s = 0; s < static_cast<int>(kStrips.size()); ++s) {
        const QRect area = stripArea(s);
        const AxisRange &axis = key.axes[static_cast<std::size_t>(s)];
        const QRect labels(0, area.top() - metrics.height() / 2, kLeftMargin - 6, area.height() + metrics.height());
        if (dirty.intersects(labels)) {
            painter.drawText(labels, Qt::AlignRight | Qt::AlignTop, QString::number(axis.high));
            painter.drawText(labels, Qt::AlignRight | Qt::AlignBottom, QString::number(axis.low));
        }
        painter.setPen(Qt::gray);
        painter.drawRect(area.adjusted(-1, -1, 0, 0));
        painter.setPen(palette().windowText().color());
    }

    const QRect plot = plotArea();
    const double step = tickStep(grid);
    const int decimals = std::max(0, static_cast<int>(std::ceil(-std::log10(step / 1e6))));
    const QRect lastStrip = stripArea(static_cast<int>(kStrips.size()) - 1);
    // Only within what scrolls, so that a label never lingers in the margins.
    painter.save();
    painter.setClipRect(scrolledArea(), Qt::IntersectClip);
    for (double t = std::ceil(grid.start() / step) * step; t < grid.end(); t += step) {
        const double x = plot.left() + guideColumn(grid, t);
        painter.drawLine(QPointF(x, lastStrip.bottom() + 1), QPointF(x, lastStrip.bottom() + kMarkBand + 2));
        if (x + kTimeLabelRoom < dirty.left() || x - kTimeLabelRoom > dirty.right())
            continue;
        const QString text = secondsText(static_cast<Microseconds>(t), decimals) + QStringLiteral(" s");
        const int textWidth = metrics.horizontalAdvance(text);
        // The label of a tick at the left edge ("0 s" as a run starts) is
        // kept whole beside it; one that scrolls away goes off the edge.
        const double left = std::max<double>(plot.left(), x - textWidth / 2.0);
        painter.drawText(QRectF(left, plot.bottom() + 2, textWidth, kBottomMargin), Qt::AlignHCenter, text);
    }
    painter.restore();

    const FrameStore &frames = m_history.history().frames();
    if (!dirty.intersects(QRect(0, 0, width(), kTopMargin)))
        return;
    if (frames.first() > 0) {
        painter.setPen(kNoteColour);
        painter.drawText(
            QRect(plot.left(), 0, plot.width(), kTopMargin), Qt::AlignRight | Qt::AlignVCenter,
            QStringLiteral("Holds from %1 s: older frames have gone").arg(secondsText(frames.time(frames.first()), 3)));
    }
    if (!m_live) {
        painter.setPen(palette().windowText().color());
        painter.drawText(QRect(plot.left(), 0, plot.width(), kTopMargin), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("Paused"));
    }
}

void ChartWidget::drawCursor(QPainter &painter, const ColumnGrid &grid, const PlotKey &key)
{
    const FrameStore &frames = m_history.history().frames();
    if (!m_cursor || *m_cursor < frames.first() || *m_cursor >= frames.end())
        return;
    const QRect plot = plotArea();
    const double x = plot.left() + static_cast<double>(frames.time(*m_cursor)) / grid.microsecondsPerColumn -
                     static_cast<double>(grid.firstColumn) + 0.5;
    if (x < plot.left() || x > plot.right())
        return;
    painter.setPen(kCursorColour);
    painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    const StoredReadings &readings = frames.readings(*m_cursor);
    forEachShownChannel(key, [&](int channel, const QRect &area, const AxisRange &axis) {
        painter.setBrush(channelColour(channel));
        painter.drawEllipse(QPointF(x, yOf(readings[static_cast<std::size_t>(channel)], axis, area)), 3, 3);
    });
    painter.setBrush(Qt::NoBrush);
}

void ChartWidget::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
        m_live ? pause() : goLive();
        announceView();
        break;
    case Qt::Key_Left:
        moveCursorBy(-1);
        break;
    case Qt::Key_Right:
        moveCursorBy(1);
        break;
    case Qt::Key_PageUp:
        scrollBySpan(-0.1);
        announceView();
        break;
    case Qt::Key_PageDown:
        scrollBySpan(0.1);
        announceView();
        break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoom(true);
        announceView();
        break;
    case Qt::Key_Minus:
        zoom(false);
        announceView();
        break;
    case Qt::Key_Home: {
        const FrameStore &frames = m_history.history().frames();
        if (frames.empty())
            break;
        pause();
        const ColumnGrid grid = view();
        showPaused(ColumnGrid::startingAt(frames.time(frames.first()),
                                          static_cast<Microseconds>(grid.microsecondsPerColumn * grid.columnCount),
                                          grid.columnCount));
        moveCursorTo(frames.first());
        break;
    }
    case Qt::Key_End:
        goLive();
        announceView();
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void ChartWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    m_pressedAt = event->position().toPoint();
    m_draggedTo = m_pressedAt->x();
    m_dragging = false;
}

void ChartWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressedAt)
        return;
    const int x = event->position().toPoint().x();
    if (!m_dragging && std::abs(x - m_pressedAt->x()) > kDragThreshold)
        m_dragging = true;
    if (m_dragging && x != m_draggedTo) {
        scrollColumns(m_draggedTo - x); // the chart follows the pointer
        m_draggedTo = x;
    }
}

void ChartWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressedAt || event->button() != Qt::LeftButton)
        return;
    const bool placing = !m_dragging;
    m_pressedAt.reset();
    m_dragging = false;
    const FrameStore &frames = m_history.history().frames();
    if (!placing || frames.empty())
        return;
    const ColumnGrid grid = view();
    const double column = event->position().x() - plotArea().left() - 0.5 + static_cast<double>(grid.firstColumn);
    placeCursor(frames.nearest(static_cast<Microseconds>(column * grid.microsecondsPerColumn)));
    emit cursorMoved(false);
}

void ChartWidget::wheelEvent(QWheelEvent *event)
{
    const QPoint angle = event->angleDelta();
    m_wheelAngle += angle.y() != 0 ? angle.y() : angle.x();
    const int steps = m_wheelAngle / kWheelStep;
    m_wheelAngle -= steps * kWheelStep;
    for (int i = 0; i < std::abs(steps); ++i) {
        if (event->modifiers() & Qt::ControlModifier)
            zoom(steps > 0);
        else
            scrollBySpan(steps > 0 ? -0.1 : 0.1); // away from the user: back in time
    }
    event->accept();
}

} // namespace vantrel::history
