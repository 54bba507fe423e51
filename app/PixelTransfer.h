#pragma once

// How the window's pixels reach an X server. By default Qt hands them over
// in shared memory, and before it paints a region again it must wait for
// the server to have read it: a round trip, with the program asleep, before
// nearly every paint of the channel rows, which repaint the same few small
// rectangles up to sixty times a second. Sent through the connection
// instead they cost a copy of those pixels (some tens of kilobytes a paint)
// and no wait.

#include <QtGlobal>

namespace vantrel {

// Call before the QApplication is made. A choice the user made in
// QT_XCB_NO_MITSHM stands; other platforms ignore it.
inline void sendPixelsThroughTheConnection()
{
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
}

} // namespace vantrel
