#include "link/serve/HostWatch.h"
#include "link/serve/PseudoTerminal.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <system_error>
#include <unistd.h>

namespace vantrel::serve {

HostWatch::HostWatch(PseudoTerminal &line) : m_line(line)
{
    m_notices = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_notices < 0)
        throw std::system_error(errno, std::generic_category(), "inotify_init1");
    if (inotify_add_watch(m_notices, line.slavePath().c_str(), IN_OPEN | IN_CLOSE) < 0) {
        const int error = errno;
        ::close(m_notices);
        throw std::system_error(error, std::generic_category(), "cannot watch " + line.slavePath());
    }
}

HostWatch::~HostWatch()
{
    ::close(m_notices);
}

HostTally::Changes HostWatch::takeNotices()
{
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
            if (event.mask & IN_Q_OVERFLOW)
                m_tally.take(HostTally::Notice::Lost);
            else if (event.mask & IN_CLOSE)
                m_tally.take(HostTally::Notice::Closed);
            else if (event.mask & IN_OPEN)
                m_tally.take(HostTally::Notice::Opened);
        }
    }
    const HostTally::Changes changes = m_tally.takeChanges();
    if (changes.nobodyLeft)
        m_line.endExclusiveUse();
    return changes;
}

} // namespace vantrel::serve
