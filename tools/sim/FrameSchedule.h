#pragma once

// When the unit takes its next sample: one every period, on a fixed grid so
// the rate does not drift. A unit held back (by XOFF, or a host that does not
// read) sends what it owes at line speed if it is behind by a little, and
// starts a fresh grid if it is behind by more, as a unit with a small sample
// buffer would. Pure: the caller passes the time.

#include "tools/sim/LinePacer.h"

namespace vantrel::sim {

class FrameSchedule {
public:
    static constexpr Clock::duration kMostLag = std::chrono::milliseconds(100);

    // The first sample is due at once.
    void restart(Clock::time_point now);
    [[nodiscard]] bool due(Clock::time_point now) const { return now >= m_next; }
    [[nodiscard]] Clock::time_point nextDue() const { return m_next; }
    // A sample was taken at `now`; the next is one `period` on (a zero period
    // makes every sample due at once).
    void advance(Clock::time_point now, Clock::duration period);

private:
    Clock::time_point m_next{};
};

} // namespace vantrel::sim
