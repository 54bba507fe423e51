#pragma once

// Where the parts of the history chart lie in a widget of a given size: the
// four strips' plots one above the other, the Y axes' labels at the left,
// the time labels under them and a line for notes above.

#include "history/ColumnGrid.h"

#include <QRect>
#include <QSize>

namespace vantrel::history {

class ChartLayout {
public:
    static constexpr int kLeftMargin = 56;
    static constexpr int kTopMargin = 18;
    static constexpr int kBottomMargin = 22;
    // Above and below each strip, where a value beyond a fixed axis leaves its mark.
    static constexpr int kMarkBand = 4;

    explicit ChartLayout(QSize size) : m_size(size) {}

    [[nodiscard]] QRect plotArea() const;
    [[nodiscard]] QRect stripArea(int strip) const;
    // What moves as time goes on: the plot and the time labels under it.
    [[nodiscard]] QRect scrolledArea() const;
    // The part of what moves that columns `from` up to `to` of `grid` take.
    [[nodiscard]] QRect columnsArea(const ColumnGrid &grid, std::int64_t from, std::int64_t to) const;
    // The line above the plot, across the widget.
    [[nodiscard]] QRect noteArea() const { return {0, 0, m_size.width(), kTopMargin}; }

private:
    QSize m_size;
};

} // namespace vantrel::history
