#pragma once

// The application icon, drawn in code at any size: four channel bars in the
// display's colours on white tracks, on a dark rounded tile.

#include <QIcon>
#include <QPixmap>

class QPainter;
class QRectF;

namespace vantrel {

void paintApplicationIcon(QPainter &painter, const QRectF &bounds);
[[nodiscard]] QPixmap renderApplicationIcon(int size);
// Rendered at the sizes desktops ask for, so no size is scaled from another.
[[nodiscard]] QIcon applicationIcon();

} // namespace vantrel
