/*
 * Hands a stop signal from its handler to the event loop. The handler is a static function and
 * gets no object, so the pipe's write end lives in g_writeEnd, which constructor, handler and
 * destructor share. The pipe exists before the handlers are installed, and the default actions are
 * back before it is closed, so that handle() has an open descriptor to write to while it is
 * installed.
 */
#include "link/TerminationSignals.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vantrel {

namespace {

constexpr std::array kStopSignals{SIGINT, SIGTERM, SIGHUP};

// Read by the handler: it must be lock-free to be async-signal-safe.
std::atomic<int> g_writeEnd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

} // namespace

TerminationSignals::TerminationSignals(std::function<void(int)> onSignal) : m_onSignal(std::move(onSignal))
{
    std::array<int, 2> ends{-1, -1};
    // O_NONBLOCK serves both ends: the handler's write cannot hang on a full pipe, and the read
    // loop in drain() ends once the pipe is empty.
    if (::pipe2(ends.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        m_error = QStringLiteral("cannot make the signal pipe: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    m_readEnd = ends[0];
    g_writeEnd = ends[1];

    struct sigaction action {};
    action.sa_handler = &TerminationSignals::handle;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : kStopSignals)
        ::sigaction(signalNumber, &action, nullptr);

    m_notifier = std::make_unique<QSocketNotifier>(m_readEnd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { drain(); });
}

TerminationSignals::~TerminationSignals()
{
    for (const int signalNumber : kStopSignals)
        std::signal(signalNumber, SIG_DFL);
    m_notifier.reset();
    if (m_readEnd >= 0)
        ::close(m_readEnd);
    const int writeEnd = g_writeEnd.exchange(-1);
    if (writeEnd >= 0)
        ::close(writeEnd);
}

void TerminationSignals::handle(int signalNumber)
{
    // write() may change errno, and the interrupted code may be about to read it.
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds a stop: losing this one changes nothing.
    (void)!::write(g_writeEnd.load(), &byte, 1);
    errno = savedErrno;
}

void TerminationSignals::drain()
{
    unsigned char byte = 0;
    while (::read(m_readEnd, &byte, 1) == 1)
        m_onSignal(byte);
}

} // namespace vantrel
