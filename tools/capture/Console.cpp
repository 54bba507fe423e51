#include "tools/capture/Console.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <poll.h>
#include <unistd.h>

namespace vantrel::capture {

namespace {

// How long a message may wait for standard error to take it.
constexpr int kMessagePatienceMs = 500;

} // namespace

Console::Console() : m_terminal(::isatty(STDERR_FILENO) == 1) {}

void Console::showStatus(const QString &line)
{
    if (!m_terminal)
        return;
    // Back to the start of the line, the new text, then erase what a longer
    // earlier line left to its right.
    if (write("\r" + line.toLocal8Bit() + "\x1b[K", 0))
        m_statusShown = true;
}

void Console::printLine(const QString &line)
{
    if (m_statusShown) {
        write("\n", kMessagePatienceMs);
        m_statusShown = false;
    }
    write(line.toLocal8Bit() + '\n', kMessagePatienceMs);
}

bool Console::write(const QByteArray &bytes, int patienceMs)
{
    // Unbuffered and whole, so nothing of it waits behind the rows' own
    // writes; only when standard error has room, so no write can block.
    const QDeadlineTimer deadline(patienceMs);
    qsizetype done = 0;
    while (done < bytes.size()) {
        pollfd error{STDERR_FILENO, POLLOUT, 0};
        const int ready = ::poll(&error, 1, static_cast<int>(deadline.remainingTime()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false; // no room in time
        const ssize_t n = ::write(STDERR_FILENO, bytes.constData() + done,
                                  static_cast<std::size_t>(std::min<qsizetype>(bytes.size() - done, PIPE_BUF)));
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return false; // nowhere left to tell it
        done += n;
    }
    return true;
}

} // namespace vantrel::capture
