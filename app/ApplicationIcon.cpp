/*
 * Draws the icon with every proportion taken from the side of one square, so the same routine
 * serves each size. For each listed size, applicationIcon has renderApplicationIcon clear a pixmap
 * and pass it to paintApplicationIcon.
 */
#include "app/ApplicationIcon.h"

#include "look/ChannelAppearance.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>

namespace vantrel {

namespace {

struct IconBar {
    Rgb colour;
    double fill; // share of the track
};

// The build's one list of sizes, which the icon theme gets too.
constexpr std::array kIconSizes{VANTREL_ICON_SIZES};

constexpr std::array kIconBars{
    IconBar{kCyan, 0.55},
    IconBar{kRed, 0.85},
    IconBar{kGreen, 0.35},
    IconBar{kMagenta, 0.7},
};

} // namespace

void paintApplicationIcon(QPainter &painter, const QRectF &bounds)
{
    // Paired with the restore at the end, so the antialiasing hint does not leak into the caller's
    // later drawing.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    // The shorter side sets a centred square: bounds of 200 by 100 give a tile of 100, starting 50
    // from the left.
    const double side = std::min(bounds.width(), bounds.height());
    const QRectF tile(bounds.center().x() - side / 2, bounds.center().y() - side / 2, side, side);
    QLinearGradient shade(tile.topLeft(), tile.bottomLeft());
    shade.setColorAt(0, QColor(0x2b, 0x4f, 0x7e));
    shade.setColorAt(1, QColor(0x14, 0x2a, 0x47));
    QPainterPath tileShape;
    tileShape.addRoundedRect(tile, side * 0.18, side * 0.18);
    painter.fillPath(tileShape, shade);

    const double margin = side * 0.14;
    // For a side of 100 the margin is 14, the pitch 18 and the bar height 11.16, so the first bar
    // starts 17.42 below the tile's top.
    const double pitch = (side - 2 * margin) / static_cast<double>(kIconBars.size());
    const double barHeight = pitch * 0.62;
    const double trackWidth = side - 2 * margin;
    for (std::size_t i = 0; i < kIconBars.size(); ++i) {
        const double top = tile.top() + margin + pitch * static_cast<double>(i) + (pitch - barHeight) / 2;
        const QRectF track(tile.left() + margin, top, trackWidth, barHeight);
        painter.fillRect(track, Qt::white);
        const Rgb colour = kIconBars[i].colour;
        painter.fillRect(QRectF(track.left(), top, trackWidth * kIconBars[i].fill, barHeight),
                         QColor(colour.red, colour.green, colour.blue));
    }
    painter.restore();
}

QPixmap renderApplicationIcon(int size)
{
    QPixmap pixmap(size, size);
    // A new pixmap's pixels are undefined, and the tile's rounded corners leave some unpainted.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintApplicationIcon(painter, QRectF(0, 0, size, size));
    return pixmap;
}

QIcon applicationIcon()
{
    QIcon icon;
    for (const int size : kIconSizes)
        icon.addPixmap(renderApplicationIcon(size));
    return icon;
}

} // namespace vantrel
