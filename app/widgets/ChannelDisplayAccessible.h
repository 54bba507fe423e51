#pragma once

// How assistive technology sees the channel display: one child per reading,
// a static text named with its channel and value ("Acc X 515"), and one per
// bar, a progress bar named for its channel whose value is the reading, each
// at its place on screen. Both always give the current values.

#include <QString>

class QAccessibleInterface;
class QObject;

namespace vantrel {

// Children run row by row: the reading, then the bar.
[[nodiscard]] constexpr int readingChildIndex(int row)
{
    return 2 * row;
}
[[nodiscard]] constexpr int barChildIndex(int row)
{
    return 2 * row + 1;
}

// For QAccessible::installFactory; ChannelDisplay installs it once.
QAccessibleInterface *channelDisplayAccessibleFactory(const QString &className, QObject *object);

} // namespace vantrel
