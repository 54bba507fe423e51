#pragma once

// Sees the shared port's viewer close it. The capture holds the terminal's
// host end open itself, so the line never hangs up when a viewer closes it;
// instead the system's notices of each open and close of the terminal's
// device node (inotify) are watched. They queue in the order they happened,
// so a viewer that closes and at once reopens (a window pressing Stop, then
// Start) is still seen to leave. The port serves one viewer at a time: any
// close ends the viewing. (Notices are not counted: the system folds two
// alike in a row into one.) Linux only.

#include <string>

namespace vantrel::capture {

class ViewerWatch {
public:
    // Throws std::system_error when the device node cannot be watched.
    explicit ViewerWatch(const std::string &device);
    ~ViewerWatch();
    ViewerWatch(const ViewerWatch &) = delete;
    ViewerWatch &operator=(const ViewerWatch &) = delete;

    // Readable when notices are waiting.
    [[nodiscard]] int descriptor() const { return m_notices; }

    struct Changes {
        bool viewerLeft = false;  // the terminal was closed since the last call
        bool openedAgain = false; // and opened after its last close
    };
    // Takes the notices that have come, without waiting.
    [[nodiscard]] Changes takeNotices();

private:
    int m_notices = -1;
};

} // namespace vantrel::capture
