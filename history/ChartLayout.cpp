/*
 * Cuts a widget's rectangle into margins, stacked strips and the part that scrolls, working each
 * rectangle out afresh from the size, with one pixel of width per grid column.
 */
#include "history/ChartLayout.h"

#include "history/Strips.h"

#include <algorithm>

namespace vantrel::history {

namespace {

constexpr int kRightMargin = 12;
constexpr int kStripGap = 12;

} // namespace

QRect ChartLayout::plotArea() const
{
    const QRect area = QRect(QPoint(0, 0), m_size).adjusted(kLeftMargin, kTopMargin, -kRightMargin, -kBottomMargin);
    // The least height, 36 pixels for four strips, keeps them apart in a tiny widget: stripArea()
    // then works out a height of -2, so strips start 10 pixels apart and are drawn 1 pixel high.
    return {area.topLeft(), area.size().expandedTo(QSize(1, kStrips.size() * (2 * kMarkBand + 1)))};
}

QRect ChartLayout::stripArea(int strip) const
{
    const QRect plot = plotArea();
    const int count = static_cast<int>(kStrips.size());
    const int height = (plot.height() - 2 * kMarkBand - (count - 1) * kStripGap) / count;
    return {plot.left(), plot.top() + kMarkBand + strip * (height + kStripGap), plot.width(), std::max(1, height)};
}

QRect ChartLayout::scrolledArea() const
{
    // The Y axes and the notes above stay.
    const QRect plot = plotArea();
    return {plot.left(), plot.top(), plot.width(), m_size.height() - plot.top()};
}

QRect ChartLayout::columnsArea(const ColumnGrid &grid, std::int64_t from, std::int64_t to) const
{
    const QRect scrolled = scrolledArea();
    // Columns outside the grid are cut off: if its first column is 100, asking for 90 to 120 gives
    // offsets 0 to 20.
    const int left = scrolled.left() + static_cast<int>(std::max<std::int64_t>(0, from - grid.firstColumn));
    const int right =
        scrolled.left() + static_cast<int>(std::min<std::int64_t>(grid.columnCount, to - grid.firstColumn));
    return {left, scrolled.top(), std::max(0, right - left), scrolled.height()};
}

} // namespace vantrel::history
