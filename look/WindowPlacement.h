#pragma once

// Where a window the tool adds (the History window, and those to come)
// opens: beside the main window, on the side where the screen has room for
// it, its top level with the main window's. Where neither side has room it
// must overlap the main window, but never its settings row and its Start
// and Stop buttons: it goes below them, or above the main window where
// there is more room there, made shorter to fit the screen when it must.
// Rectangles are frames (title bar and borders included), in screen
// coordinates.

#include <QRect>
#include <QSize>

namespace vantrel {

struct MainWindowArea {
    QRect frame;
    // The part a window placed over it must leave uncovered: from the top of
    // its frame down to the bottom of its settings row and buttons.
    QRect keepClear;
};

// The frame of a window of `wanted` size that may shrink to `least`, on a
// screen whose free area is `available`.
[[nodiscard]] QRect placeBeside(const MainWindowArea &main, QSize wanted, QSize least, const QRect &available);

} // namespace vantrel
