/*
 * Places views on one shared grid: both factories derive a column width from the span, then let
 * columnOf() find the column to anchor on.
 */
#include "history/ColumnGrid.h"

#include <algorithm>

namespace vantrel::history {

namespace {

double columnWidth(Microseconds span, int columnCount)
{
    // The lower bounds keep the width above zero, since columnOf() divides by it.
    return std::max(1.0, static_cast<double>(span)) / std::max(1, columnCount);
}

} // namespace

ColumnGrid ColumnGrid::endingAt(Microseconds newest, Microseconds span, int columnCount)
{
    ColumnGrid grid{columnWidth(span, columnCount), 0, columnCount};
    // With `newest` in column 99 and 10 columns, the view runs from 90 to 99.
    grid.firstColumn = grid.columnOf(newest) - columnCount + 1;
    return grid;
}

ColumnGrid ColumnGrid::startingAt(Microseconds oldest, Microseconds span, int columnCount)
{
    ColumnGrid grid{columnWidth(span, columnCount), 0, columnCount};
    grid.firstColumn = grid.columnOf(oldest);
    return grid;
}

std::int64_t ColumnGrid::columnOf(Microseconds time) const
{
    // The division is right to within one column either way; the starts decide.
    auto column = static_cast<std::int64_t>(std::floor(static_cast<double>(time) / microsecondsPerColumn));
    while (startOf(column) > time)
        --column;
    while (startOf(column + 1) <= time)
        ++column;
    return column;
}

} // namespace vantrel::history
