#include "app/widgets/ChannelDisplay.h"

#include "app/MainLayout.h"
#include "app/widgets/ChannelDisplayAccessible.h"
#include "look/AccessibleEvents.h"
#include "look/AccessibleFactory.h"
#include "look/ChannelAppearance.h"
#include "look/Twips.h"

#include <QAccessible>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace vantrel {

namespace {

// About one screen refresh: values arriving faster are painted together.
constexpr int kRefreshIntervalMs = 16;
constexpr qint64 kPeriodNs = kRefreshIntervalMs * 1'000'000LL;
// How long past its period a change waits for the next frame to bring the
// paint: one frame interval at 250 Hz.
constexpr int kLastChangeGraceMs = 4;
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

// The pixels QPainter fills for a rectangle given in fractions of a pixel,
// without antialiasing: its edges rounded to the nearest pixel boundary.
QRect filledPixels(const QRectF &rect)
{
    const int left = qRound(rect.left());
    const int top = qRound(rect.top());
    return {left, top, qRound(rect.right()) - left, qRound(rect.bottom()) - top};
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

void ChannelDisplay::setCaption(int row, QLabel *caption)
{
    m_rows.at(static_cast<std::size_t>(row)).caption = caption;
}

QLabel *ChannelDisplay::caption(int row) const
{
    return m_rows.at(static_cast<std::size_t>(row)).caption;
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

ReadingGlyphs &ChannelDisplay::glyphs()
{
    if (!m_glyphs)
        m_glyphs.emplace(font());
    return *m_glyphs;
}

void ChannelDisplay::paintEvent(QPaintEvent *event)
{
    ReadingGlyphs &readingGlyphs = glyphs();
    QPainter painter(this);
    const QRegion &region = event->region();
    // The raster engine fills a rectangle inside a clip of one rectangle
    // directly, but cuts each fill against a clip of many rectangles
    // scanline by scanline; so the fills go one rectangle of the region at a
    // time. Glyphs blend no faster inside a single rectangle: they are drawn
    // under the region's own clip.
    for (const QRect &dirty : region) {
        painter.setClipRect(dirty);
        fillRect(painter, dirty);
    }
    painter.setClipping(false);
    painter.setPen(palette().color(QPalette::WindowText));
    for (int k = 0; k < kChannelCount; ++k) {
        const QRectF reading = readingRect(k);
        if (region.intersects(reading.toAlignedRect()))
            readingGlyphs.draw(painter, reading, readingText(k));
    }
    forgetWhatIsPainted(region);
}

void ChannelDisplay::forgetWhatIsPainted(const QRegion &region)
{
    for (int k = 0; k < kChannelCount; ++k) {
        Row &row = m_rows.at(static_cast<std::size_t>(k));
        row.painted.readingPaintedOver(region, readingRect(k), row.reading);
        row.painted.barPaintedOver(region, barBand(k), row.barWidth);
    }
}

// Every pixel of `dirty` is filled once, in its final colour: the track's
// line, its inside and the bar are pieces that do not overlap, and the face
// colour goes only where neither they nor a bar reach. Only a reading's
// glyphs are drawn over what was filled.
void ChannelDisplay::fillRect(QPainter &painter, const QRect &dirty)
{
    QRegion faceArea(dirty);
    for (int k = 0; k < kChannelCount; ++k) {
        const QRect band = barBand(k);
        if (!band.intersects(dirty))
            continue;
        faceArea -= band;
        fillTrack(painter, dirty & band, filledPixels(trackRect(k)), k);
    }
    for (const QRect &piece : faceArea)
        painter.fillRect(piece, palette().color(QPalette::Window));
}

// The part of a row's track band inside `dirty`: the bar in its colour above
// the track, the track a flat single line around the text-field colour, the
// face colour after both.
void ChannelDisplay::fillTrack(QPainter &painter, const QRect &dirty, const QRect &track, int row)
{
    const int left = track.left();
    const int right = track.left() + track.width(); // exclusive, as the other ends below
    const int top = track.top();
    const int bottom = track.top() + track.height();
    const QRect bar = filledPixels(barRect(row));
    const int barEnd = std::max(left, bar.left() + bar.width());
    const auto fill = [&](int x1, int y1, int x2, int y2, const QColor &colour) {
        const QRect piece = QRect(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1)) & dirty;
        if (!piece.isEmpty())
            painter.fillRect(piece, colour);
    };
    const QColor line = palette().color(QPalette::WindowText);
    const Rgb colour = appearance(row).barColour;
    fill(left, top, barEnd, bottom, QColor(colour.red, colour.green, colour.blue));
    if (barEnd < right) {
        fill(barEnd, top, right, top + 1, line);
        fill(barEnd, bottom - 1, right, bottom, line);
        if (barEnd == left)
            fill(left, top + 1, left + 1, bottom - 1, line);
        fill(std::max(barEnd, left + 1), top + 1, right - 1, bottom - 1, palette().color(QPalette::Base));
        fill(std::max(barEnd, right - 1), top + 1, right, bottom - 1, line);
    }
    fill(std::max(barEnd, right), top, dirty.left() + dirty.width(), bottom, palette().color(QPalette::Window));
}

void ChannelDisplay::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        m_glyphs.reset(); // and the whole widget is painted again
    QWidget::changeEvent(event);
}

void ChannelDisplay::frameArriving()
{
    // Looked at once a frame rather than at each of its values: in a flood
    // reading the clock for each would cost more than setting the value.
    if (m_refreshTimer.isActive() && m_refreshTimer.interval() != 0 && sinceRefreshNs() >= kPeriodNs)
        m_refreshTimer.start(0);
}

void ChannelDisplay::scheduleRefresh()
{
    if (m_refreshTimer.isActive())
        return;
    const qint64 since = sinceRefreshNs();
    // After a quiet spell at once. Otherwise a refresh period after the last
    // paint, with the values of the first frame to arrive after it (in the
    // wake-up that brought them, so a steady stream needs none of its own to
    // paint); a few milliseconds later if none comes.
    if (since >= kPeriodNs) {
        m_refreshTimer.start(0);
        return;
    }
    const qint64 waitNs = kPeriodNs - since;
    m_refreshTimer.start(static_cast<int>((waitNs + 999'999) / 1'000'000) + kLastChangeGraceMs);
}

qint64 ChannelDisplay::sinceRefreshNs() const
{
    return m_sinceRefresh.isValid() ? m_sinceRefresh.nsecsElapsed() : kPeriodNs;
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
    // A row's reading and the changed stretch of its bar are apart by the
    // unchanged part of the bar: each is a rectangle of its own, so that
    // only the pixels that change are painted and sent to the window system.
    QRegion dirty;
    for (int k = 0; k < kChannelCount; ++k) {
        Row &row = m_rows.at(static_cast<std::size_t>(k));
        dirty += row.painted.takeReading(readingRect(k), row.reading, glyphs());
        dirty += row.painted.takeBar(trackRect(k), barBand(k), row.barWidth);
    }
    return dirty;
}

QRect ChannelDisplay::barBand(int row) const
{
    const QRect track = filledPixels(trackRect(row));
    return {track.left(), track.top(), std::max(width() - track.left(), track.width()), track.height()};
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
