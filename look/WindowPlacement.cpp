#include "look/WindowPlacement.h"

#include <algorithm>

namespace vantrel {

QRect placeBeside(const MainWindowArea &main, QSize wanted, QSize least, const QRect &available)
{
    const QSize size = wanted.boundedTo(available.size()).expandedTo(least);
    const int roomRight = available.right() - main.frame.right();
    const int roomLeft = main.frame.left() - available.left();
    const int levelTop = std::clamp(main.frame.top(), available.top(),
                                    std::max(available.top(), available.bottom() + 1 - size.height()));
    if (size.width() <= roomRight)
        return {QPoint(main.frame.right() + 1, levelTop), size};
    if (size.width() <= roomLeft)
        return {QPoint(main.frame.left() - size.width(), levelTop), size};

    // Over the main window, from the side with more room, its left edge on the screen.
    const int left =
        roomRight >= roomLeft ? std::max(available.left(), available.right() + 1 - size.width()) : available.left();
    const int roomBelow = available.bottom() - main.keepClear.bottom();
    const int roomAbove = main.keepClear.top() - available.top();
    if (size.height() > roomBelow && roomAbove > roomBelow && roomAbove >= least.height()) {
        const int height = std::min(size.height(), roomAbove);
        return {left, main.keepClear.top() - height, size.width(), height};
    }
    // Below, even where the screen leaves it less than its least height.
    const int height = std::max(least.height(), std::min(size.height(), roomBelow));
    return {left, main.keepClear.bottom() + 1, size.width(), height};
}

} // namespace vantrel
