#include "tools/capture/Console.h"

#include <cerrno>

#include <unistd.h>

namespace vantrel::capture {

Console::Console() : m_terminal(::isatty(STDERR_FILENO) == 1) {}

void Console::showStatus(const QString &line)
{
    if (!m_terminal)
        return;
    // Back to the start of the line, the new text, then erase what a longer
    // earlier line left to its right.
    write("\r" + line.toLocal8Bit() + "\x1b[K");
    m_statusShown = true;
}

void Console::printLine(const QString &line)
{
    if (m_statusShown) {
        write("\n");
        m_statusShown = false;
    }
    write(line.toLocal8Bit() + '\n');
}

void Console::write(const QByteArray &bytes)
{
    // Unbuffered and whole, so nothing of it waits behind the rows' own writes.
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(STDERR_FILENO, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // nowhere left to tell it
        done += n;
    }
}

} // namespace vantrel::capture
