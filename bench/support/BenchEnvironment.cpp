/*
 * Gives a benchmark an X server and points DISPLAY at it, by spawning Xvfb or by adopting one that
 * already runs. A spawned server reports its display number through a pipe, and the variable is
 * set once that line has come. An adopted server is found by the process number in its lock file.
 * m_own tells the two cases apart, so the destructor ends just a server spawned here.
 */
#include "bench/support/BenchEnvironment.h"

#include <QElapsedTimer>
#include <QFile>

#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace vantrel::bench {

namespace {

constexpr int kStartupTimeoutMs = 10000;

// The display number Xvfb writes to the -displayfd descriptor once it is ready.
std::optional<int> readDisplayNumber(int fd)
{
    std::string text;
    QElapsedTimer waited;
    waited.start();
    while (text.find('\n') == std::string::npos && waited.elapsed() < kStartupTimeoutMs) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, kStartupTimeoutMs) <= 0)
            break;
        char buffer[32];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    // The newline marks the number as complete: digits cut off by a timeout or a closed pipe could
    // name another display.
    if (text.find('\n') == std::string::npos)
        return std::nullopt;
    return std::atoi(text.c_str());
}

} // namespace

VirtualDisplay::~VirtualDisplay()
{
    if (!m_own || m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
}

bool VirtualDisplay::start(const std::optional<QString> &existing)
{
    return existing ? useExisting(*existing) : startOwn();
}

bool VirtualDisplay::startOwn()
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return false;
    fcntl(pipeFds[0], F_SETFD, FD_CLOEXEC); // only the write end goes to the server
    char program[] = "Xvfb";
    char displayFd[] = "-displayfd";
    std::string writeEnd = std::to_string(pipeFds[1]);
    char noTcp[] = "-nolisten";
    char tcp[] = "tcp";
    char screen[] = "-screen";
    char zero[] = "0";
    char geometry[] = "1280x1024x24";
    char *arguments[] = {program, displayFd, writeEnd.data(), noTcp, tcp, screen, zero, geometry, nullptr};
    const int spawned = posix_spawnp(&m_pid, program, nullptr, nullptr, arguments, environ);
    // With the parent's copy closed, a server that dies early closes the last write end, and the
    // read ends at once instead of running into the timeout.
    close(pipeFds[1]);
    if (spawned != 0) {
        m_pid = 0;
        close(pipeFds[0]);
        return false;
    }
    // Set before the wait, so the destructor also ends a server that never reported its display.
    m_own = true;
    const std::optional<int> display = readDisplayNumber(pipeFds[0]);
    close(pipeFds[0]);
    if (!display)
        return false;
    qputenv("DISPLAY", QByteArray(":") + QByteArray::number(*display));
    return true;
}

bool VirtualDisplay::useExisting(const QString &name)
{
    if (!name.startsWith(u':'))
        return false;
    QFile lock(QStringLiteral("/tmp/.X%1-lock").arg(name.mid(1)));
    if (!lock.open(QIODevice::ReadOnly))
        return false;
    bool ok = false;
    m_pid = lock.readAll().trimmed().toInt(&ok);
    // Signal 0 delivers nothing and just tests that the process exists, which catches a lock file
    // left by a dead server.
    if (!ok || m_pid <= 0 || kill(m_pid, 0) != 0) {
        m_pid = 0;
        return false;
    }
    qputenv("DISPLAY", name.toLocal8Bit());
    return true;
}

} // namespace vantrel::bench
