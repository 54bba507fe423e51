// The least a reader can spend here on one wake-up a frame: a pseudo-terminal
// fed one frame's bytes at a time at the line rate from a second process,
// read with poll and read and nothing else. No program that takes each frame
// when it comes (as the frames' times need) can use less of a core than this
// on the same machine; the capture's and the window's figures sit above it.

#include "link/LineFormat.h"
#include "link/Protocol.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <poll.h>
#include <pty.h>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

double cpuSeconds(const rusage &usage)
{
    const auto seconds = [](const timeval &time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Writes a frame's worth of bytes on every period until `frames` are out.
[[noreturn]] void feed(int master, long frames, long periodNs)
{
    std::array<unsigned char, vantrel::kFrameLength> frame{};
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (long i = 0; i < frames; ++i) {
        next.tv_nsec += periodNs;
        while (next.tv_nsec >= 1'000'000'000) {
            next.tv_nsec -= 1'000'000'000;
            ++next.tv_sec;
        }
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) {
        }
        if (write(master, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size()))
            _exit(2);
    }
    // Closing the master would hang the line up and discard what the reader
    // has not read yet: the reader ends this process once it has it all.
    for (;;)
        pause();
}

} // namespace

int main(int argc, char **argv)
{
    double seconds = 20;
    double framesPerSecond = vantrel::kLineRateFramesPerSecond;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view name = argv[i];
        const double value = std::atof(argv[i + 1]);
        if (name == "--seconds" && value > 0)
            seconds = value;
        else if (name == "--rate" && value > 0)
            framesPerSecond = value;
        else {
            std::fprintf(stderr, "usage: bench_wakeup_floor [--seconds N] [--rate FRAMES_PER_SECOND]\n");
            return 1;
        }
    }
    if (argc % 2 == 0) {
        std::fprintf(stderr, "usage: bench_wakeup_floor [--seconds N] [--rate FRAMES_PER_SECOND]\n");
        return 1;
    }

    int master = -1;
    int reader = -1;
    termios raw{};
    cfmakeraw(&raw);
    if (openpty(&master, &reader, nullptr, &raw, nullptr) != 0) {
        std::perror("bench_wakeup_floor: openpty");
        return 1;
    }
    const long frames = static_cast<long>(seconds * framesPerSecond);
    const pid_t writer = fork();
    if (writer < 0)
        return 1;
    if (writer == 0) {
        close(reader);
        feed(master, frames, static_cast<long>(1e9 / framesPerSecond));
    }
    close(master);

    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    long reads = 0;
    long bytes = 0;
    std::array<unsigned char, 4096> buffer{};
    while (bytes < frames * static_cast<long>(vantrel::kFrameLength)) {
        pollfd wanted{reader, POLLIN, 0};
        if (poll(&wanted, 1, 2000) <= 0)
            break;
        const ssize_t got = read(reader, buffer.data(), buffer.size());
        if (got <= 0)
            break;
        bytes += got;
        ++reads;
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);

    const double cpu = cpuSeconds(after) - cpuSeconds(before);
    std::printf("frames: %ld at %.1f a second, %ld bytes read in %ld reads (%.1f a second)\n", frames, framesPerSecond,
                bytes, reads, reads / elapsed);
    std::printf("reader cpu: %.3f s in %.2f s, %.2f %% of one core\n", cpu, elapsed, 100 * cpu / elapsed);
    return bytes == frames * static_cast<long>(vantrel::kFrameLength) ? 0 : 3;
}
