#pragma once

// Sees hosts open and close the line, and ends the exclusive use the last
// one to leave may have left on it. The unit holds the terminal's host end
// open itself (PseudoTerminal), so the line never hangs up when a host
// closes it, even when the host is killed; instead the system's notices of
// each open and close of the terminal's device node (inotify) are watched.
// They queue in the order they happened, so a host that closes and at once
// reopens (a window pressing Stop, then Start) is still seen to leave. A
// failed open (refused as in use, say) gives none. What they add up to is
// HostTally's. Linux only.

#include "link/serve/HostTally.h"

namespace vantrel::serve {

class PseudoTerminal;

class HostWatch {
public:
    // Throws std::system_error when the device node cannot be watched. Made
    // before the line is registered as a port, so that it sees every host.
    explicit HostWatch(PseudoTerminal &line);
    ~HostWatch();
    HostWatch(const HostWatch &) = delete;
    HostWatch &operator=(const HostWatch &) = delete;

    // Readable when notices are waiting.
    [[nodiscard]] int descriptor() const { return m_notices; }

    // Takes the notices that have come, without waiting, and once no host
    // holds the line ends any exclusive use left on it.
    HostTally::Changes takeNotices();

private:
    PseudoTerminal &m_line;
    int m_notices = -1;
    HostTally m_tally;
};

} // namespace vantrel::serve
