/*
 * Works out which rectangle a refresh must repaint by comparing a row's new value with the one
 * last drawn. The take methods record the new value as they return, so the caller must paint what
 * it gets.
 */
#include "app/widgets/PaintedRow.h"

#include "app/widgets/ReadingGlyphs.h"
#include "look/Twips.h"

#include <algorithm>
#include <utility>

namespace vantrel {

QRect PaintedRow::takeReading(const QRectF &box, const QString &reading, const ReadingGlyphs &glyphs)
{
    if (m_reading == reading)
        return {};
    // Compared before `m_reading` is overwritten below, since the old text decides where the
    // change starts.
    const QRectF changed = m_reading ? glyphs.changedPart(box, *m_reading, reading) : box;
    m_reading = reading;
    return changed.toAlignedRect();
}

QRect PaintedRow::takeBar(const QRectF &track, const QRect &band, double barWidth)
{
    if (m_barWidth == barWidth)
        return {};
    const std::optional<double> painted = std::exchange(m_barWidth, barWidth);
    if (!painted)
        return band;
    // Only the stretch between the old and the new end of the bar changes.
    const double from = track.left() + twipsToPixels(std::min(*painted, barWidth));
    const double to = track.left() + twipsToPixels(std::max(*painted, barWidth));
    // Rounded outwards, then a pixel wider each side to cover partly filled edge pixels: ends at
    // 10.4 and 12.2 give 10 to 13, then 9 to 14.
    return QRectF(from, track.top(), to - from, track.height()).toAlignedRect().adjusted(-1, 0, 1, 0);
}

// Where the other paint drew what is painted already, nothing changed.
void PaintedRow::readingPaintedOver(const QRegion &region, const QRectF &box, const QString &reading)
{
    if (m_reading != reading && region.intersects(box.toAlignedRect()))
        m_reading.reset();
}

void PaintedRow::barPaintedOver(const QRegion &region, const QRect &band, double barWidth)
{
    if (m_barWidth != barWidth && region.intersects(band))
        m_barWidth.reset();
}

} // namespace vantrel
