#include "look/AccessibleFactory.h"
#include "app/widgets/ChannelDisplay.h"

#include "look/AccessibleEvents.h"
#include "app/widgets/ChannelDisplayAccessible.h"
#include "app/MainLayout.h"
#include "look/ChannelAppearance.h"
#include "look/Twips.h"

#include <QAccessible>
#include <algorithm>
#include <QPaintEvent>
#include <QPainter>

namespace vantrel {

namespace {

// About one screen refresh: values arriving faster are painted together.
constexpr int kRefreshIntervalMs = 16;
// Change events for the readings: once a second, for all rows together. That
// is ten events a second, which leaves room within forty a second in all for
// the toolkit's own when something else happens at the same time (the "Unit
// Stopped" box brings some twenty); a screen reader that asks gets the current
// values whatever the pace.
constexpr std::chrono::milliseconds kAccessibilityInterval{1000};

const layout::ChannelRow &rowLayout(int row)
{
    return layout::kChannelRows.at(static_cast<std::size_t>(row));
}

// Table positions are within the client area; this widget starts at its own box.
QRectF localRect(double left, double top, double width)
{
    return twipsRectF(left - layout::kChannelDisplay.left, top - layout::kChannelDisplay.top, width,
                      layout::kRowHeight);
}

} // namespace

ChannelDisplay::ChannelDisplay(QWidget *parent)
    : QWidget(parent), m_accessibilityPacer(kAccessibilityInterval, [this] { notifyAccessibility(); })
{
    installAccessibleFactoryOnce<&channelDisplayAccessibleFactory>();

    setAccessibleName(QStringLiteral("Channel readings"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    for (Row &row : m_rows) {
        row.reading = QString::fromLatin1(layout::kInitialReading);
        row.barWidth = layout::kLaidOutBarWidth;
        row.paintedBarWidth = row.barWidth;
    }
    m_refreshTimer.setSingleShot(true);
    // A coarse timer may be late by a twentieth, on top of a change that
    // came just after a paint and waits a whole period already.
    m_refreshTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_refreshTimer, &QTimer::timeout, this, &ChannelDisplay::refresh);
}

void ChannelDisplay::setReadingText(int row, const QString &text)
{
    Row &r = m_rows.at(static_cast<std::size_t>(row));
    if (r.reading == text)
        return;
    r.reading = text;
    r.readingDirty = true;
    r.readingChanged = true;
    m_accessibilityPacer.request();
    scheduleRefresh();
}

void ChannelDisplay::setBarWidth(int row, double twips)
{
    Row &r = m_rows.at(static_cast<std::size_t>(row));
    if (r.barWidth == twips)
        return;
    r.barWidth = twips;
    scheduleRefresh();
}

QString ChannelDisplay::readingText(int row) const
{
    return m_rows.at(static_cast<std::size_t>(row)).reading;
}

double ChannelDisplay::barWidth(int row) const
{
    return m_rows.at(static_cast<std::size_t>(row)).barWidth;
}

double ChannelDisplay::trackWidth()
{
    return layout::kTrackWidth;
}

int ChannelDisplay::fullScale(int row) const
{
    return appearance(row).fullScale;
}

QString ChannelDisplay::channelName(int row) const
{
    const std::string_view name = kChannels.at(static_cast<std::size_t>(row)).name;
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

QRectF ChannelDisplay::readingRect(int row) const
{
    return localRect(layout::kReadingLeft, rowLayout(row).readingTop, layout::kReadingWidth);
}

QRectF ChannelDisplay::trackRect(int row) const
{
    return localRect(layout::kTrackLeft, rowLayout(row).barTop, trackWidth());
}

QRectF ChannelDisplay::barRect(int row) const
{
    return localRect(layout::kTrackLeft, rowLayout(row).barTop, barWidth(row));
}

void ChannelDisplay::paintEvent(QPaintEvent *event)
{
    if (!m_glyphs)
        m_glyphs.emplace(font());
    QPainter painter(this);
    const QRegion &region = event->region();
    painter.fillRect(event->rect(), palette().color(QPalette::Window)); // clipped to the region
    painter.setPen(palette().color(QPalette::WindowText));
    for (int k = 0; k < kChannelCount; ++k) {
        const QRectF reading = readingRect(k);
        if (region.intersects(reading.toAlignedRect()))
            m_glyphs->draw(painter, reading, readingText(k));

        // The track as far as the widget's edge, where an over-long bar ends.
        const QRectF track = trackRect(k);
        if (!region.intersects(track.toAlignedRect().adjusted(0, 0, width(), 0)))
            continue;
        // A flat single-line border around the text-field colour; the bar lies above both.
        painter.fillRect(track, palette().color(QPalette::WindowText));
        painter.fillRect(track.adjusted(1, 1, -1, -1), palette().color(QPalette::Base));
        const Rgb colour = appearance(k).barColour;
        painter.fillRect(barRect(k), QColor(colour.red, colour.green, colour.blue));
    }
}

void ChannelDisplay::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        m_glyphs.reset();
    QWidget::changeEvent(event);
}

void ChannelDisplay::scheduleRefresh()
{
    if (m_refreshTimer.isActive())
        return;
    // After a quiet spell at once; otherwise a refresh period after the last.
    constexpr qint64 kPeriodNs = kRefreshIntervalMs * 1'000'000LL;
    const qint64 since = m_sinceRefresh.isValid() ? m_sinceRefresh.nsecsElapsed() : kPeriodNs;
    const qint64 waitNs = std::clamp<qint64>(kPeriodNs - since, 0, kPeriodNs);
    m_refreshTimer.start(static_cast<int>((waitNs + 999'999) / 1'000'000)); // never sooner than a period
}

void ChannelDisplay::refresh()
{
    m_sinceRefresh.start();
    // Painted now, not queued: what is painted is exactly what the region was
    // built from, however many values change before the event loop would
    // have come round to a queued paint.
    repaint(takeDirtyRegion());
}

QRegion ChannelDisplay::takeDirtyRegion()
{
    // One rectangle a row, from its reading to the changed stretch of its
    // bar: each rectangle costs a request to the window system, the few
    // pixels between the two cost next to nothing.
    QRegion dirty;
    for (int k = 0; k < kChannelCount; ++k) {
        Row &row = m_rows.at(static_cast<std::size_t>(k));
        QRect changed;
        if (row.readingDirty)
            changed = readingRect(k).toAlignedRect();
        if (row.paintedBarWidth != row.barWidth) {
            // Only the stretch between the old and the new end of the bar changes.
            const QRectF track = trackRect(k);
            const double from = track.left() + twipsToPixels(std::min(row.paintedBarWidth, row.barWidth));
            const double to = track.left() + twipsToPixels(std::max(row.paintedBarWidth, row.barWidth));
            changed |= QRectF(from, track.top(), to - from, track.height()).toAlignedRect().adjusted(-1, 0, 1, 0);
        }
        if (!changed.isEmpty())
            dirty += changed;
        row.readingDirty = false;
        row.paintedBarWidth = row.barWidth;
    }
    return dirty;
}

// A reading's name carries its value, so a name change tells of it. The bars
// send none: they show the same readings, and their values are read afresh
// on every request, so their events would only double the traffic (and make
// a screen reader speak a bar's percentage in the middle of a run).
void ChannelDisplay::notifyAccessibility()
{
    QAccessibleInterface *display = accessibleEventsWanted() ? QAccessible::queryAccessibleInterface(this) : nullptr;
    for (int k = 0; k < kChannelCount; ++k) {
        Row &row = m_rows.at(static_cast<std::size_t>(k));
        if (display && row.readingChanged) {
            QAccessibleEvent event(display->child(readingChildIndex(k)), QAccessible::NameChanged);
            sendAccessibleEvent(event);
        }
        row.readingChanged = false;
    }
}

} // namespace vantrel
