#include "link/LineFormat.h"
#include "link/ports/SerialLockFiles.h"
#include "link/serve/PseudoTerminal.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <system_error>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace vantrel::serve {

namespace {

[[noreturn]] void fail(const char *what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

// Terminals passed over before one is taken, whatever the locks say.
constexpr int kMostPassedOver = 8;

// Serial-port programs (Qt among them) drop their lock on a terminal only
// after they have closed it. A new terminal can get the number of one closed
// that instant, while the lock still stands: a host would then refuse it as
// in use.
bool lockedByAnotherProgram(const std::string &slavePath)
{
    return !existingSerialLockFile(QFile::decodeName(slavePath.c_str())).isEmpty();
}

// Masters of terminals passed over, held until one is taken so that it gets
// another number, then closed.
struct PassedOver {
    std::vector<int> masters;
    ~PassedOver()
    {
        for (const int master : masters)
            ::close(master);
    }
};

} // namespace

PseudoTerminal::PseudoTerminal()
{
    try {
        open();
    } catch (...) {
        close();
        throw;
    }
}

void PseudoTerminal::open()
{
    PassedOver passedOver;
    for (;;) {
        openMaster();
        if (!lockedByAnotherProgram(m_slavePath) || passedOver.masters.size() == kMostPassedOver)
            break;
        passedOver.masters.push_back(m_master);
        m_master = -1;
    }

    m_slave = ::open(m_slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slave < 0)
        fail("open slave");
    // Raw from the start: a terminal's default echo would send the host's
    // command bytes straight back to it.
    termios settings{};
    if (tcgetattr(m_slave, &settings) < 0)
        fail("tcgetattr");
    // Raw bytes are 8 data bits without parity, as the line has them; the
    // stop bits and the speed come from the line format too. glibc's
    // cfsetspeed takes the speed in bit/s as well as a B constant.
    static_assert(kLine.dataBits == 8 && kLine.parity == Parity::None, "the byte shape cfmakeraw sets");
    cfmakeraw(&settings);
    if (kLine.stopBits == 2)
        settings.c_cflag |= CSTOPB;
    else
        settings.c_cflag &= ~tcflag_t{CSTOPB};
    if (cfsetspeed(&settings, static_cast<speed_t>(kLine.bitsPerSecond)) < 0)
        fail("cfsetspeed");
    if (tcsetattr(m_slave, TCSANOW, &settings) < 0)
        fail("tcsetattr");
}

void PseudoTerminal::openMaster()
{
    m_master = posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master < 0)
        fail("posix_openpt");
    if (fcntl(m_master, F_SETFD, FD_CLOEXEC) < 0 || fcntl(m_master, F_SETFL, O_NONBLOCK) < 0)
        fail("fcntl");
    if (grantpt(m_master) < 0 || unlockpt(m_master) < 0)
        fail("grantpt");
    char name[128];
    if (ptsname_r(m_master, name, sizeof name) != 0)
        fail("ptsname");
    m_slavePath = name;
}

PseudoTerminal::~PseudoTerminal()
{
    close();
}

int PseudoTerminal::unreadByHost() const
{
    int count = 0;
    if (m_slave < 0 || ioctl(m_slave, FIONREAD, &count) < 0)
        return 0;
    return count;
}

void PseudoTerminal::discardUnreadByHost()
{
    if (m_slave >= 0)
        tcflush(m_slave, TCIFLUSH);
}

void PseudoTerminal::endExclusiveUse()
{
    if (m_slave >= 0)
        ioctl(m_slave, TIOCNXCL);
}

void PseudoTerminal::close()
{
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
    m_slave = -1;
    m_master = -1;
}

} // namespace vantrel::serve
