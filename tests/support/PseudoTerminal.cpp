/*
 * Makes a pseudo-terminal pair for a test, which reads and writes the master while the host opens
 * the slave as its serial port. The constructor sets up both ends and stops at the first step that
 * fails, leaving the reason in m_error. After that, registerAsPort() links a port name to the
 * slave, send() and receive() work on the master, and hangUp() closes the master alone.
 */
#include "PseudoTerminal.h"

#include "PortName.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vantrel::test {

PseudoTerminal::PseudoTerminal()
{
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_master < 0) {
        fail("posix_openpt");
        return;
    }
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        fail("grantpt/unlockpt");
        return;
    }
    const char *name = ::ptsname(m_master);
    if (name == nullptr) {
        fail("ptsname");
        return;
    }
    m_slaveName = QString::fromLocal8Bit(name);
    // The fixture keeps its own slave descriptor because on Linux reads from the master fail with
    // EIO once the last open slave is closed.
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_slave < 0) {
        fail("open slave");
        return;
    }
    // Raw from the start: a cooked slave would echo the unit's bytes back to
    // it before the host has opened the port, and after it closes.
    termios settings{};
    if (::tcgetattr(m_slave, &settings) != 0) {
        fail("tcgetattr");
        return;
    }
    ::cfmakeraw(&settings);
    if (::tcsetattr(m_slave, TCSANOW, &settings) != 0)
        fail("tcsetattr");
}

PseudoTerminal::~PseudoTerminal()
{
    if (!m_registeredLink.isEmpty())
        QFile::remove(m_registeredLink);
    hangUp();
    if (m_slave >= 0)
        ::close(m_slave);
}

bool PseudoTerminal::registerAsPort(int number)
{
    const QString directory = portDirectory();
    if (!QDir().mkpath(directory))
        return false;
    const QString link = directory + QStringLiteral("/com%1").arg(number);
    QFile::remove(link);
    if (!QFile::link(m_slaveName, link))
        return false;
    // Set only after the link was made, so the destructor removes nothing this object did not
    // create.
    m_registeredLink = link;
    return true;
}

qsizetype PseudoTerminal::send(const QByteArray &bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break; // EAGAIN: the host's side is full
        }
        // A write may take only part of the data: if 6 of 10 bytes go, the next one starts at
        // offset 6 with 4 left.
        sent += n;
    }
    return sent;
}

QByteArray PseudoTerminal::receive(qsizetype count, int timeoutMs)
{
    QByteArray received;
    const QDeadlineTimer deadline(timeoutMs);
    char chunk[4096];
    while (received.size() < count && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const ssize_t n = ::read(m_master, chunk, sizeof chunk);
        // A failed read, such as EAGAIN when nothing has come, is passed over and tried again
        // until the deadline. A whole chunk is appended, so the result can be longer than `count`.
        if (n > 0)
            received.append(chunk, n);
    }
    return received;
}

termios PseudoTerminal::lineSettings() const
{
    // On Linux the master reports the slave's termios.
    termios settings{};
    ::tcgetattr(m_master, &settings);
    return settings;
}

void PseudoTerminal::hangUp()
{
    if (m_master >= 0)
        ::close(m_master);
    // The -1 makes a second call harmless, as when the destructor runs after a test has hung up.
    m_master = -1;
}

// Reads errno, so call it straight after the failed call, before another one can change it.
void PseudoTerminal::fail(const char *what)
{
    m_error = QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace vantrel::test
