#pragma once

// SIGINT, SIGTERM and SIGHUP end the sim cleanly. They are blocked except
// while the serving loop waits in ppoll, so one arriving at any other moment
// is taken at the next wait instead of being lost between a check and a wait.

#include <signal.h>

namespace vantrel::sim {

class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

    // The mask to wait with: the stop signals let through.
    [[nodiscard]] const sigset_t *waitMask() const { return &m_waitMask; }
    [[nodiscard]] bool received() const;

private:
    sigset_t m_previousMask{};
    sigset_t m_waitMask{};
};

} // namespace vantrel::sim
