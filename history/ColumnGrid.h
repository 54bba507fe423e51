#pragma once

// Which times each pixel column of a chart covers. Columns are numbered on
// one grid for a given width of a column in time: column k starts at
// ceil(k × width) microseconds, so two views at the same width share their
// columns, and a view that moves by whole columns can keep what it drew.

#include "history/FrameStore.h"

#include <cmath>
#include <cstdint>

namespace vantrel::history {

struct ColumnGrid {
    double microsecondsPerColumn = 1.0;
    std::int64_t firstColumn = 0; // on the grid, the view's leftmost column
    int columnCount = 0;

    // `columnCount` columns of `span` in all, the last one holding `newest`.
    [[nodiscard]] static ColumnGrid endingAt(Microseconds newest, Microseconds span, int columnCount);
    // The same columns, starting with the one that holds `oldest`.
    [[nodiscard]] static ColumnGrid startingAt(Microseconds oldest, Microseconds span, int columnCount);

    [[nodiscard]] Microseconds startOf(std::int64_t column) const
    {
        return static_cast<Microseconds>(std::ceil(static_cast<double>(column) * microsecondsPerColumn));
    }
    // The column whose times hold `time`: startOf(k) <= time < startOf(k + 1).
    [[nodiscard]] std::int64_t columnOf(Microseconds time) const;

    // What the view covers: from the start of its first column up to the start of the one after its last.
    [[nodiscard]] Microseconds start() const { return startOf(firstColumn); }
    [[nodiscard]] Microseconds end() const { return startOf(firstColumn + columnCount); }
    [[nodiscard]] std::int64_t endColumn() const { return firstColumn + columnCount; }
};

} // namespace vantrel::history
