/*
 * Opens a pseudo-terminal pair, makes the slave raw at 115200 baud and holds both descriptors
 * until destruction. The master is non-blocking. close() skips negative descriptors and sets both
 * to -1, so it can follow a partial open() and can be repeated.
 */
#include "tools/sim/PseudoTerminal.h"

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace vantrel::sim {

namespace {

[[noreturn]] void fail(const char *what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

} // namespace

PseudoTerminal::PseudoTerminal()
{
    try {
        open();
    } catch (...) {
        // The destructor does not run for an object whose constructor threw, so whatever open()
        // got hold of is released here.
        close();
        throw;
    }
}

void PseudoTerminal::open()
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

    // Holding our own slave descriptor keeps the master from reporting a hangup when the host
    // closes its end, and gives unreadByHost() something to query.
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slave < 0)
        fail("open slave");
    // Raw from the start: a terminal's default echo would send the host's
    // command bytes straight back to it.
    termios settings{};
    if (tcgetattr(m_slave, &settings) < 0)
        fail("tcgetattr");
    cfmakeraw(&settings);
    cfsetspeed(&settings, B115200);
    if (tcsetattr(m_slave, TCSANOW, &settings) < 0)
        fail("tcsetattr");
}

PseudoTerminal::~PseudoTerminal()
{
    close();
}

int PseudoTerminal::unreadByHost() const
{
    int count = 0;
    // Asked on the slave, FIONREAD counts bytes that have arrived there and await reading; a
    // closed slave or a failed query counts as 0.
    if (m_slave < 0 || ioctl(m_slave, FIONREAD, &count) < 0)
        return 0;
    return count;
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

} // namespace vantrel::sim
