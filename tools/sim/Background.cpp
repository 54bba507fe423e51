/*
 * Detaches a serving process from the shell, and later ends one. The foreground process forks and
 * reads a pipe that stands in for the child's standard output: end of file means the child has
 * either announced itself or died, and whether any text arrived tells the two apart. Stopping goes
 * through the port registry instead: look up the owner, signal it, then poll its entry.
 */
#include "tools/sim/Background.h"

#include "link/ports/PortLookup.h"
#include "link/ports/PortRegistration.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vantrel::sim {

namespace {

constexpr int kExitFailure = 1;
// A unit ends within milliseconds of SIGTERM; this is for a machine that is
// very busy indeed.
constexpr auto kLongestStop = std::chrono::seconds(30);
constexpr auto kStopPoll = std::chrono::milliseconds(10);

void sendStandardStreamsToNull()
{
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0)
        return;
    for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        ::dup2(null, stream);
    ::close(null);
}

// Called once the pipe has closed without a ready line, so success is not a possible answer: a
// child that exits with 2 gives 2, but one that exits with 0 or is killed by a signal gives 1.
int statusOf(pid_t child)
{
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return kExitFailure;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) != 0 ? WEXITSTATUS(status) : kExitFailure;
}

} // namespace

int serveInBackground(const std::function<int(const std::function<void()> &ready)> &serve)
{
    int readyPipe[2];
    if (::pipe2(readyPipe, O_CLOEXEC) != 0) {
        std::perror("vantrel-sim: cannot make a pipe");
        return kExitFailure;
    }
    // Text still buffered at the fork would exist in both processes, and the child's copy could
    // reach the parent again through the pipe.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        std::perror("vantrel-sim: cannot start in the background");
        return kExitFailure;
    }
    if (child == 0) {
        ::close(readyPipe[0]);
        ::setsid();
        // The ready line goes to the waiting parent, the rest nowhere.
        ::dup2(readyPipe[1], STDOUT_FILENO);
        ::close(readyPipe[1]);
        const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (null >= 0) {
            ::dup2(null, STDIN_FILENO);
            ::close(null);
        }
        // _Exit skips the exit handlers and the stdio flush, so the ready line depends on the
        // callback's own flush, which has to come before stdout moves to /dev/null.
        std::_Exit(serve([] {
            std::fflush(stdout);
            sendStandardStreamsToNull();
        }));
    }
    ::close(readyPipe[1]);
    std::string readyLine;
    char buffer[512];
    // Ends when no process holds the write end: the parent has closed its own, and the child lets
    // go by redirecting its streams or by ending.
    for (;;) {
        const ssize_t length = ::read(readyPipe[0], buffer, sizeof buffer);
        if (length > 0)
            readyLine.append(buffer, static_cast<std::size_t>(length));
        else if (length == 0 || errno != EINTR)
            break;
    }
    ::close(readyPipe[0]);
    if (readyLine.empty())
        return statusOf(child); // it said why on standard error
    std::fputs(readyLine.c_str(), stdout);
    return 0;
}

int stopServing(int port)
{
    const PortLookup lookup = lookUpPort(port);
    // All of these must hold before a signal is sent, so a stale entry or another program's port
    // is refused.
    if (lookup.rule != PortRule::Session || !lookup.owner || !lookup.owner->running ||
        lookup.owner->program != QStringLiteral("vantrel-sim")) {
        std::fprintf(stderr, "vantrel-sim: no simulated unit serves port %d\n", port);
        return kExitFailure;
    }
    const auto pid = static_cast<pid_t>(lookup.owner->pid);
    if (::kill(pid, SIGTERM) != 0) {
        std::fprintf(stderr, "vantrel-sim: cannot stop process %d: %s\n", static_cast<int>(pid), std::strerror(errno));
        return kExitFailure;
    }
    // Its entry goes as it ends; a new claim on the port would be another program's.
    const auto deadline = std::chrono::steady_clock::now() + kLongestStop;
    for (;;) {
        const std::optional<PortOwner> owner = registeredOwner(lookup.entry);
        if (!owner || !owner->running || owner->pid != lookup.owner->pid)
            return 0;
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "vantrel-sim: process %d, serving port %d, has not ended\n", static_cast<int>(pid),
                         port);
            return kExitFailure;
        }
        std::this_thread::sleep_for(kStopPoll);
    }
}

} // namespace vantrel::sim
