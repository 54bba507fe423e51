/*
 * Turns the dash pattern, a rule on grid columns, into clip regions through which solid lines are
 * drawn, for the chart's traces and the legend's sample alike.
 */
#include "history/ChannelLines.h"

#include "history/Strips.h"

#include <QPainter>

namespace vantrel::history {

namespace {

constexpr int kSampleThickness = 3;

} // namespace

bool inDash(std::int64_t column)
{
    constexpr int period = kDashColumns + kDashGapColumns;
    // The second remainder handles columns left of zero: -1 % 10 is -1, which becomes 9, in the
    // gap, just as column 9 is.
    return (column % period + period) % period < kDashColumns;
}

QRegion dashes(const QRect &band, std::int64_t firstColumn)
{
    QRegion region;
    for (int x = 0; x < band.width();) {
        const bool drawn = inDash(firstColumn + x);
        int length = 1;
        while (x + length < band.width() && inDash(firstColumn + x + length) == drawn)
            ++length;
        if (drawn)
            region += QRect(band.left() + x, band.top(), length, band.height());
        x += length;
    }
    return region;
}

void drawLine(QPainter &painter, int channel, const QPolygonF &points, int left, std::int64_t column)
{
    if (!lineDashed(channel)) {
        painter.drawPolyline(points);
        return;
    }
    // One pixel wider on each side, so the pen's width is not cut off at the outermost points.
    QRect band = points.boundingRect().toAlignedRect().adjusted(-1, -1, 1, 1);
    if (painter.hasClipping())
        band &= painter.clipBoundingRect().toAlignedRect();
    painter.save();
    // Shifts from the caller's reference pixel to the band's own left edge, so a narrower clip
    // does not move the dashes.
    painter.setClipRegion(dashes(band, column + (band.left() - left)), Qt::IntersectClip);
    painter.drawPolyline(points);
    painter.restore();
}

QPixmap lineSample(int channel)
{
    QPixmap sample(kLineSampleSize);
    sample.fill(Qt::transparent);
    QPainter painter(&sample);
    const QRect line(0, (kLineSampleSize.height() - kSampleThickness) / 2, kLineSampleSize.width(), kSampleThickness);
    if (lineDashed(channel))
        painter.setClipRegion(dashes(line, 0));
    painter.fillRect(line, channelColour(channel));
    return sample;
}

} // namespace vantrel::history
