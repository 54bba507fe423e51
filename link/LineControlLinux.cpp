#include "link/LineControl.h"

#include <poll.h>
#include <termios.h>

namespace vantrel {

bool lineStillThere(qintptr handle)
{
    // A hung-up line polls as such, and its settings can no longer be read.
    pollfd line{static_cast<int>(handle), POLLIN, 0};
    if (::poll(&line, 1, 0) < 0 || (line.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
        return false;
    termios settings{};
    return ::tcgetattr(static_cast<int>(handle), &settings) == 0;
}

bool useReceiveOnlySoftwareFlowControl(qintptr handle)
{
    // Qt's XON/XOFF also sets IXON and IXANY: the driver then takes received
    // 0x11 and 0x13 out of the data (every frame holding one is lost) and a
    // received 0x13 halts our own output. Keep only IXOFF.
    termios settings{};
    if (::tcgetattr(static_cast<int>(handle), &settings) != 0)
        return false;
    settings.c_iflag |= IXOFF;
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXANY);
    return ::tcsetattr(static_cast<int>(handle), TCSANOW, &settings) == 0;
}

} // namespace vantrel
