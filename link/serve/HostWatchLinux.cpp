#include "tools/capture/ViewerWatch.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <system_error>
#include <unistd.h>

namespace vantrel::capture {

ViewerWatch::ViewerWatch(const std::string &device)
{
    m_notices = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_notices < 0)
        throw std::system_error(errno, std::generic_category(), "inotify_init1");
    if (inotify_add_watch(m_notices, device.c_str(), IN_OPEN | IN_CLOSE) < 0) {
        const int error = errno;
        ::close(m_notices);
        throw std::system_error(error, std::generic_category(), "cannot watch " + device);
    }
}

ViewerWatch::~ViewerWatch()
{
    ::close(m_notices);
}

ViewerWatch::Changes ViewerWatch::takeNotices()
{
    Changes changes;
    alignas(inotify_event) std::array<char, 4096> buffer{};
    for (;;) {
        const ssize_t length = ::read(m_notices, buffer.data(), buffer.size());
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            break;
        for (ssize_t at = 0; at < length;) {
            inotify_event event{};
            std::memcpy(&event, buffer.data() + at, sizeof event);
            at += static_cast<ssize_t>(sizeof event + event.len);
            if (event.mask & IN_Q_OVERFLOW) {
                // Notices lost: a viewer may have left, and another come.
                changes = {true, true};
            } else if (event.mask & IN_CLOSE) {
                changes = {true, false};
            } else if ((event.mask & IN_OPEN) && changes.viewerLeft) {
                changes.openedAgain = true;
            }
        }
    }
    return changes;
}

} // namespace vantrel::capture
