#pragma once

// How the chart draws a channel's line, and a piece of it for a legend. A
// dashed line is drawn in so many pixel columns, then left out in so many,
// counted on the view's column grid, so that each dash keeps its place as
// the view scrolls by whole columns.

#include <QPixmap>
#include <QPolygonF>
#include <QRect>
#include <QRegion>
#include <QSize>

#include <cstdint>

class QPainter;

namespace vantrel::history {

inline constexpr int kDashColumns = 6;
inline constexpr int kDashGapColumns = 4;

// Whether a dashed line shows in `column` of the grid.
[[nodiscard]] bool inDash(std::int64_t column);
// Where a dashed line shows over `band`, whose left edge is the grid's `firstColumn`.
[[nodiscard]] QRegion dashes(const QRect &band, std::int64_t firstColumn);
// Draws `points` as the channel's line, in dashes if it is dashed; x = `left` is the grid's `column`.
void drawLine(QPainter &painter, int channel, const QPolygonF &points, int left, std::int64_t column);

// A piece of a channel's line, a few pixels thick, in its colour and dash.
inline constexpr QSize kLineSampleSize(24, 12);
[[nodiscard]] QPixmap lineSample(int channel);

} // namespace vantrel::history
