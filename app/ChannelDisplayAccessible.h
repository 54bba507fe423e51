#pragma once

// How assistive technology sees the channel display: one child per reading
// (static text) and one per bar (a progress bar with the channel's name and
// value), each at its place on screen.

#include <QString>

class QAccessibleInterface;
class QObject;

namespace vantrel {

// Children run row by row: the reading, then the bar.
[[nodiscard]] constexpr int readingChildIndex(int row) { return 2 * row; }
[[nodiscard]] constexpr int barChildIndex(int row) { return 2 * row + 1; }

// For QAccessible::installFactory; ChannelDisplay installs it once.
QAccessibleInterface *channelDisplayAccessibleFactory(const QString &className, QObject *object);

} // namespace vantrel
