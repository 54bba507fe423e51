/*
 * Turns keys, mouse and wheel into calls on the view, and the view's reports of change into
 * repaints and signals. Live following is a loop: a paint asks to be called on the next frame,
 * that call advances at once or starts a timer, and the advance scrolls what is already drawn and
 * has the rest painted. A pause or a hidden widget breaks the loop until another paint takes it
 * up.
 */
#include "history/ChartWidget.h"

#include "history/ChartAccessible.h"
#include "history/RunHistory.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

namespace vantrel::history {

namespace {

// While live, a paint each time the view has moved this many columns: each
// costs the X server a copy of the whole plot, however few columns are new.
// At most 30 paints a second, at least 10.
constexpr double kColumnsPerLivePaint = 6;
constexpr qint64 kMinimumPaintIntervalMs = 34;
constexpr qint64 kMaximumPaintIntervalMs = 100;
// A press that moves further than this drags the view rather than placing the cursor.
constexpr int kDragThreshold = 3;
constexpr int kWheelStep = 120;

} // namespace

// m_view is handed to m_texts and m_drawing while they are built, so it has to stay declared
// before them.
ChartWidget::ChartWidget(RunHistory &history, QWidget *parent)
    : QWidget(parent), m_history(history), m_view(history.history(), [this](ChartView::Change c) { onViewChange(c); }),
      m_texts(history.history(), m_view), m_drawing(history, m_view, *this), m_announcements(this)
{
    installChartAccessible();
    setObjectName(QStringLiteral("Chart"));
    setAccessibleName(QStringLiteral("Chart"));
    setFocusPolicy(Qt::StrongFocus);
    // Qt then leaves the background uncleared before a paint, so m_drawing has to cover every
    // pixel of the area it is given.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(320, 240);

    m_paintDue.setSingleShot(true);
    connect(&m_paintDue, &QTimer::timeout, this, &ChartWidget::advance);
    m_history.setNextFrameListener([this] { onFrameArrived(); });
    connect(&m_history, &RunHistory::runStarted, this, &ChartWidget::onRunStarted);
}

ChartWidget::~ChartWidget()
{
    // The listener holds a bare `this` and the history outlives the chart: left in place, it could
    // call into a destroyed widget.
    m_history.setNextFrameListener({});
}

void ChartWidget::onViewChange(ChartView::Change change)
{
    switch (change) {
    case ChartView::Change::Live:
        emit liveChanged(m_view.isLive());
        break;
    case ChartView::Change::Span:
        emit spanChanged(m_view.span());
        break;
    case ChartView::Change::Shown:
        m_drawing.forget();
        update();
        // Marked stale before descriptionChanged() runs, so that a summary asked for during that
        // call is not the old one.
        m_texts.markStale();
        descriptionChanged(this);
        break;
    case ChartView::Change::Cursor:
        update();
        emit cursorMoved();
        break;
    }
}

void ChartWidget::setAutoAxis(int strip, bool automatic)
{
    m_drawing.setAutoAxis(strip, automatic);
    update();
}

QString ChartWidget::cursorText() const
{
    fitView();
    return m_texts.cursorLine();
}

QString ChartWidget::accessibleSummary() const
{
    fitView();
    return m_texts.accessibleSummary();
}

void ChartWidget::announceCursor()
{
    m_announcements.say(m_texts.cursorLine());
}

void ChartWidget::announceView()
{
    m_announcements.say(m_texts.viewAnnouncement());
}

void ChartWidget::onFrameArrived()
{
    if (!m_view.isLive() || !isVisible())
        return; // asked again by the next paint
    // With an interval of 60 ms and a frame 20 ms after the last advance, the timer is set for 40
    // ms. A timer already running covers this frame too; starting it again would put the paint
    // off.
    const qint64 wait = untilNextAdvanceMs();
    if (wait <= 0)
        advance();
    else if (!m_paintDue.isActive())
        m_paintDue.start(static_cast<int>(wait));
}

qint64 ChartWidget::untilNextAdvanceMs() const
{
    // At 10,000 µs a column, 6 columns take 60 ms, which stands; at 2,000 µs they take 12 ms,
    // raised to 34; at 50,000 µs they take 300 ms, cut to 100.
    const auto interval =
        std::clamp(static_cast<qint64>(kColumnsPerLivePaint * m_drawing.shownGrid().microsecondsPerColumn / 1000),
                   kMinimumPaintIntervalMs, kMaximumPaintIntervalMs);
    // Zero before the first advance, and negative once the interval has passed: callers take both
    // as due now.
    return m_sinceAdvance.isValid() ? interval - m_sinceAdvance.elapsed() : 0;
}

void ChartWidget::onRunStarted()
{
    m_drawing.startRun();
    model().startRun();
}

void ChartWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // onFrameArrived() drops a frame that comes while the chart is hidden and asks for no other,
    // so a paint is needed here to take up the following again.
    update();
}

void ChartWidget::advance()
{
    // A frame can lead here while the timer is still running; stopped, it cannot bring a second
    // advance too early.
    m_paintDue.stop();
    m_sinceAdvance.start();
    fitView();
    const ChartDrawing::Move move = m_drawing.follow();
    if (move.redrawAll) {
        update();
        return;
    }
    // With scrollBy at 6, the pixels of the scrolled area move 6 to the left instead of being
    // drawn again.
    if (move.scrollBy > 0)
        scroll(-move.scrollBy, 0, ChartLayout(size()).scrolledArea());
    update(move.dirty);
}

void ChartWidget::paintEvent(QPaintEvent *event)
{
    fitView();
    // A paint that chooses afresh what to draw counts as an advance: the pending one is dropped
    // and the interval starts again.
    if (m_drawing.startsAfresh(event->region())) {
        m_paintDue.stop();
        m_sinceAdvance.start();
        m_drawing.chooseAfresh();
    }
    QPainter painter(this);
    m_drawing.paint(painter, event->rect());
    if (hasFocus()) {
        painter.setPen(QPen(palette().highlight().color(), 1, Qt::DotLine));
        // A one-pixel outline reaches one pixel past the rectangle's width and height; unadjusted,
        // its right and bottom edges would fall outside the widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    if (m_view.isLive()) {
        m_history.callOnNextFrame();
        // Frames that came after what to draw was chosen are followed as the next one would be: the last of a
        // burst is drawn, and the oldest it pushed out are not.
        if (m_drawing.framesCameSinceChosen() && !m_paintDue.isActive())
            m_paintDue.start(static_cast<int>(std::max<qint64>(0, untilNextAdvanceMs())));
    }
}

void ChartWidget::keyPressEvent(QKeyEvent *event)
{
    ChartView &view = model();
    switch (event->key()) {
    case Qt::Key_Space:
        view.toggleLive();
        announceView();
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (view.stepCursor(event->key() == Qt::Key_Left ? -1 : 1))
            announceCursor();
        break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        view.scrollBySpan(event->key() == Qt::Key_PageUp ? -0.1 : 0.1);
        announceView();
        break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
    case Qt::Key_Minus:
        view.zoom(event->key() != Qt::Key_Minus);
        announceView();
        break;
    case Qt::Key_Home:
        if (view.goToOldest())
            announceCursor();
        break;
    case Qt::Key_End:
        view.goLive();
        announceView();
        break;
    default:
        // QWidget ignores the key, which passes it on to the parent; returning here keeps accept()
        // below from undoing that.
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
    // Only sideways movement counts. Pressed at 100, a move to 103 is still a click; at 104 the
    // view scrolls by 100 - 104 = -4, so the pixels within the threshold are not lost.
    if (!m_dragging && std::abs(x - m_pressedAt->x()) > kDragThreshold)
        m_dragging = true;
    if (m_dragging && x != m_draggedTo) {
        model().scrollColumns(m_draggedTo - x); // the chart follows the pointer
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
    // The half pixel makes a column's centre its whole number: with the plot's left edge at 60, a
    // release at 70.5 gives 10.0.
    if (placing)
        model().placeCursorAt(event->position().x() - plotArea().left() - 0.5);
}

void ChartWidget::wheelEvent(QWheelEvent *event)
{
    const QPoint angle = event->angleDelta();
    // Fine-grained wheels send less than a full step at a time, so the rest is carried over: three
    // turns of 50 make 150, which is one step with 30 kept. Division rounds towards zero, so -150
    // gives -1 and keeps -30.
    m_wheelAngle += angle.y() != 0 ? angle.y() : angle.x();
    const int steps = m_wheelAngle / kWheelStep;
    m_wheelAngle -= steps * kWheelStep;
    ChartView &view = model();
    for (int i = 0; i < std::abs(steps); ++i) {
        if (event->modifiers() & Qt::ControlModifier)
            view.zoom(steps > 0);
        else
            view.scrollBySpan(steps > 0 ? -0.1 : 0.1); // away from the user: back in time
    }
    event->accept();
}

} // namespace vantrel::history
