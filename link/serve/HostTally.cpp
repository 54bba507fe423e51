#include "link/serve/HostTally.h"

namespace vantrel::serve {

void HostTally::take(Notice notice)
{
    switch (notice) {
    case Notice::Opened:
        ++m_hosts;
        m_openedAgain = m_left;
        return;
    case Notice::Closed:
        // More closes than opens after opens folded into one, or lost notices.
        if (m_hosts > 0)
            --m_hosts;
        m_left = true;
        m_openedAgain = false;
        return;
    case Notice::Lost:
        m_hosts = 0;
        m_left = true;
        m_openedAgain = true;
        return;
    }
}

HostTally::Changes HostTally::takeChanges()
{
    const Changes changes{m_left, m_openedAgain, m_left && m_hosts == 0};
    m_left = false;
    m_openedAgain = false;
    return changes;
}

} // namespace vantrel::serve
