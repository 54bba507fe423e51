/*
 * Runs the unit on one thread: each pass queues the frames that are due, hangs up if it is time,
 * writes what the pacer grants, then sleeps in ppoll until input, room to write or the nearest
 * known time. send() reports through Wait what it is waiting for, and run() adds the times of the
 * next frame and of the hangup check. Record lines are flushed before the bytes they describe are
 * written.
 */
#include "tools/sim/ServeLoop.h"

#include "link/serve/HostWatch.h"
#include "link/serve/PseudoTerminal.h"
#include "tools/sim/RecordFile.h"
#include "tools/sim/RecordFormat.h"
#include "tools/sim/SimulatedImu.h"
#include "tools/sim/StopSignals.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace vantrel::sim {

namespace {

// A flood keeps this much queued so each write moves a good block.
constexpr std::size_t kFloodQueueBytes = 16 * 1024;
// Bounds one write, so that the loop gets back to signals and host input however long the queue
// is.
constexpr std::size_t kMostPerWrite = 64 * 1024;
// Before hanging up, the host is given this long to read what was sent.
constexpr auto kHangupGrace = std::chrono::seconds(1);
// The loop gets no event when the host has read its bytes, so it looks again at this interval.
constexpr auto kHangupCheckInterval = std::chrono::milliseconds(5);

Clock::time_point earliest(std::optional<Clock::time_point> current, Clock::time_point candidate)
{
    return current ? std::min(*current, candidate) : candidate;
}

// A time already past becomes zero, as ppoll refuses a negative timeout. 1.5 s becomes 1 s and
// 500000000 ns.
timespec asTimespec(Clock::duration duration)
{
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::max(duration, Clock::duration::zero()));
    return {static_cast<time_t>(ns.count() / 1'000'000'000), static_cast<long>(ns.count() % 1'000'000'000)};
}

} // namespace

// A target of 1 means that a new frame is taken only when the queue is empty.
ServeLoop::ServeLoop(serve::PseudoTerminal &line, serve::HostWatch &hosts, SimulatedImu &unit, RecordFile &record,
                     const StopSignals &stopSignals, const SimOptions &options)
    : m_line(line), m_hosts(hosts), m_unit(unit), m_record(record), m_signals(stopSignals),
      m_pacer(options.pacing == Pacing::Flood), m_queueTarget(options.pacing == Pacing::Flood ? kFloodQueueBytes : 1),
      m_watchStdin(options.exitOnStdinEof)
{
}

ServeLoop::Ending ServeLoop::run()
{
    while (!m_signals.received()) {
        const Clock::time_point now = Clock::now();
        produce(now);
        // The queue must be empty first, so that all the unit has produced goes out before the
        // line is closed.
        if (m_unit.hangupDue() && m_queue.empty() && readyToHangUp(now)) {
            m_record.write(recordline::hangup());
            m_record.flush();
            m_line.close();
            return Ending::HungUp;
        }

        Wait wait;
        if (!send(now, wait))
            return Ending::LineFailed;
        m_record.flush();
        // With the queue at its target a due frame could not be taken, and its past due time would
        // make every wait zero and the loop spin.
        if (m_queue.size() < m_queueTarget) {
            if (const auto due = m_unit.nextFrameDue())
                wait.until = earliest(wait.until, *due);
        }
        if (m_unit.hangupDue())
            wait.until = earliest(wait.until, now + kHangupCheckInterval);

        std::array<pollfd, 3> watched{{
            {m_line.masterFd(), static_cast<short>(POLLIN | (wait.forRoomToWrite ? POLLOUT : 0)), 0},
            {m_hosts.descriptor(), POLLIN, 0},
            {STDIN_FILENO, POLLIN, 0},
        }};
        timespec timeout{};
        if (wait.until)
            timeout = asTimespec(*wait.until - now);
        // Stdin comes last in the array, so a count of 2 leaves it out.
        const nfds_t count = m_watchStdin ? 3 : 2;
        // ppoll sets the mask and begins to wait in one step, so a signal that the mask lets in
        // cannot slip in between. Without a known time the wait has no limit.
        if (ppoll(watched.data(), count, wait.until ? &timeout : nullptr, m_signals.waitMask()) < 0) {
            if (errno == EINTR)
                continue; // a stop signal, seen at the top of the loop
            return Ending::LineFailed;
        }
        if ((watched[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !readFromHost())
            return Ending::LineFailed;
        if (watched[1].revents != 0)
            m_hosts.takeNotices(); // for the exclusive use a host left; the unit serves whoever comes
        if (m_watchStdin && watched[2].revents != 0 && stdinClosed())
            return Ending::StdinClosed;
    }
    return Ending::Signal;
}

void ServeLoop::produce(Clock::time_point now)
{
    while (m_queue.size() < m_queueTarget && m_unit.frameDue(now)) {
        for (Transmission &piece : m_unit.takeFrame(now))
            m_queue.push(std::move(piece));
    }
}

bool ServeLoop::send(Clock::time_point now, Wait &wait)
{
    if (m_unit.paused() || m_queue.empty())
        return true;
    const std::size_t granted = std::min(m_pacer.grant(m_queue.size(), now), kMostPerWrite);
    if (granted > 0) {
        // The lines must reach the file before the write, so that whoever has read the bytes finds
        // them recorded.
        m_record.write(m_queue.takeRecordFor(granted));
        m_record.flush();
        const auto bytes = m_queue.front(granted);
        const ssize_t written = write(m_line.masterFd(), bytes.data(), bytes.size());
        if (written < 0) {
            // The host is not reading. Nothing leaves the queue, and the bytes are tried again
            // once poll reports room.
            if (errno == EAGAIN) {
                wait.forRoomToWrite = true;
                return true;
            }
            return errno == EINTR;
        }
        // A write may take fewer bytes than granted; only those taken leave the queue and count
        // for the pacer.
        m_queue.consume(static_cast<std::size_t>(written));
        m_pacer.handOver(static_cast<std::size_t>(written), now);
    }
    // Also reached when nothing was granted, in which case this time is what wakes the loop.
    if (!m_queue.empty())
        wait.until = m_pacer.whenGranted(m_queue.size());
    return true;
}

bool ServeLoop::readFromHost()
{
    std::array<std::uint8_t, 4096> buffer{};
    for (;;) {
        const ssize_t count = read(m_line.masterFd(), buffer.data(), buffer.size());
        if (count < 0)
            return errno == EAGAIN || errno == EINTR;
        if (count == 0)
            return false; // no slave end left: cannot happen while the sim holds one
        // Taken afresh, since ppoll may have slept long after the time the pass began with.
        const Clock::time_point now = Clock::now();
        for (ssize_t i = 0; i < count; ++i)
            m_record.write(m_unit.receive(buffer[static_cast<std::size_t>(i)], now));
        // A full buffer may mean that more is waiting, so only a short read ends the loop here.
        if (static_cast<std::size_t>(count) < buffer.size())
            return true;
    }
}

// The first call starts the grace period and later calls keep its deadline. It ends early once the
// line is idle and the host has read everything.
bool ServeLoop::readyToHangUp(Clock::time_point now)
{
    if (!m_hangupDeadline)
        m_hangupDeadline = now + kHangupGrace;
    if (now >= *m_hangupDeadline)
        return true;
    return m_pacer.lineIdle(now) && m_line.unreadByHost() == 0;
}

bool ServeLoop::stdinClosed() const
{
    // Whatever arrives on stdin is thrown away; only end of file or a lasting error counts as
    // closed.
    std::array<char, 512> buffer{};
    const ssize_t count = read(STDIN_FILENO, buffer.data(), buffer.size());
    return count == 0 || (count < 0 && errno != EAGAIN && errno != EINTR);
}

} // namespace vantrel::sim
