/*
 * Moves the due time on by whole periods, dropping the old grid once it lags too far.
 */
#include "tools/sim/FrameSchedule.h"

namespace vantrel::sim {

void FrameSchedule::restart(Clock::time_point now)
{
    m_next = now;
}

void FrameSchedule::advance(Clock::time_point now, Clock::duration period)
{
    m_next += period;
    if (now - m_next > kMostLag)
        m_next = now + period;
}

} // namespace vantrel::sim
