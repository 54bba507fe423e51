#include "tools/sim/StopSignals.h"

#include <csignal>

namespace vantrel::sim {

namespace {

volatile std::sig_atomic_t g_stopRequested = 0;

extern "C" void requestStop(int)
{
    g_stopRequested = 1;
}

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

} // namespace

StopSignals::StopSignals()
{
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int signalNumber : kStopSignals)
        sigaddset(&blocked, signalNumber);
    sigprocmask(SIG_BLOCK, &blocked, &m_previousMask);
    m_waitMask = m_previousMask;
    for (const int signalNumber : kStopSignals) {
        sigdelset(&m_waitMask, signalNumber);
        struct sigaction action {};
        action.sa_handler = requestStop;
        sigemptyset(&action.sa_mask);
        sigaction(signalNumber, &action, nullptr);
    }
    // A reader of stdout that has gone away must not kill the sim before it
    // has removed its port entry.
    std::signal(SIGPIPE, SIG_IGN);
}

StopSignals::~StopSignals()
{
    sigprocmask(SIG_SETMASK, &m_previousMask, nullptr);
}

bool StopSignals::received() const
{
    return g_stopRequested != 0;
}

} // namespace vantrel::sim
