#pragma once

// Whether a viewer has the shared port's terminal open. The capture holds
// the terminal's host end open itself, so the line never hangs up when a
// viewer closes it; instead the system's notices of each open and close of
// the terminal's device node (inotify) are counted. The notices queue in the
// order they happened, so a viewer that closes and at once reopens (a window
// pressing Stop, then Start) is still seen to leave. POSIX (Linux) only.

#include <string>

namespace vantrel::capture {

class ViewerPresence {
public:
    // Throws std::system_error when the device node cannot be watched.
    explicit ViewerPresence(const std::string &device);
    ~ViewerPresence();
    ViewerPresence(const ViewerPresence &) = delete;
    ViewerPresence &operator=(const ViewerPresence &) = delete;

    // Readable when notices are waiting.
    [[nodiscard]] int descriptor() const { return m_notices; }

    struct Changes {
        bool lastViewerLeft = false; // since the last call, every viewer closed the terminal
        bool viewerPresent = false;  // now, after the notices read
    };
    // Takes the notices that have come, without waiting.
    [[nodiscard]] Changes takeNotices();

private:
    int m_notices = -1;
    int m_openings = 0; // of the terminal by viewers, not yet closed
};

} // namespace vantrel::capture
