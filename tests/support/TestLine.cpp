/*
 * Lets a test play the unit on the master side of a pseudo-terminal while the host uses the slave.
 * The constructor turns a failure to make the pair into an error text. The receive functions all
 * go through receiveUntil(), which alternates between pumping events and reading the master.
 * receiveBeforeMarker() uses it to find where the host's output ends, by adding a byte of its own
 * behind it.
 */
#include "tests/support/TestLine.h"

#include "link/ports/PortDirectories.h"
#include "tests/support/PrivateUserDirs.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace vantrel::test {

TestLine::TestLine()
{
    try {
        // If this throws, m_line stays empty, so isValid() is false and master() gives -1.
        m_line.emplace();
        m_slaveName = QString::fromStdString(m_line->slavePath());
    } catch (const std::system_error &error) {
        m_error = QString::fromLocal8Bit(error.what());
    }
}

TestLine::~TestLine()
{
    if (!m_registeredLink.isEmpty())
        QFile::remove(m_registeredLink);
}

bool TestLine::registerAsPort(int number)
{
    const QString link = portEntry(makeSessionPortDirectory(), number);
    // QFile::link() does not replace an existing file, so an old entry of this name has to go
    // first.
    QFile::remove(link);
    if (!QFile::link(m_slaveName, link))
        return false;
    m_registeredLink = link;
    return true;
}

qsizetype TestLine::send(const QByteArray &bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::write(master(), bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break; // EAGAIN: the host's side is full
        }
        sent += n;
    }
    return sent;
}

QByteArray TestLine::receive(qsizetype count, std::chrono::milliseconds timeout)
{
    return receiveUntil([count](const QByteArray &received) { return received.size() >= count; }, timeout);
}

QByteArray TestLine::receiveUntil(const std::function<bool(const QByteArray &)> &done,
                                  std::chrono::milliseconds timeout)
{
    QByteArray received;
    const QDeadlineTimer deadline(timeout);
    char chunk[4096];
    do {
        // Events come before the read, so that bytes the host writes from the event loop can be
        // picked up in the same round.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const ssize_t n = ::read(master(), chunk, sizeof chunk);
        if (n > 0)
            received.append(chunk, n);
    } while (!done(received) && !deadline.hasExpired());
    return received;
}

std::optional<QByteArray> TestLine::receiveBeforeMarker()
{
    // Bytes written to the slave reach the master in order, so what the host wrote before stays
    // ahead of the marker. O_NOCTTY keeps the terminal from becoming the test's controlling one.
    const int hostSide = ::open(QFile::encodeName(m_slaveName).constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (hostSide < 0)
        return std::nullopt;
    const char marker = static_cast<char>(kMarker);
    const bool sent = ::write(hostSide, &marker, 1) == 1;
    ::close(hostSide);
    const QByteArray received = receiveUntil([marker](const QByteArray &bytes) { return bytes.contains(marker); });
    if (!sent || !received.contains(marker))
        return std::nullopt;
    // The first marker ends the result, so the host's own data must not contain that byte.
    return received.left(received.indexOf(marker));
}

termios TestLine::lineSettings() const
{
    // On Linux the master reports the slave's termios.
    termios settings{};
    ::tcgetattr(master(), &settings);
    return settings;
}

void TestLine::hangUp()
{
    // The object itself is kept, so isValid() stays true after a hang-up.
    if (m_line)
        m_line->close();
}

} // namespace vantrel::test
