/*
 * Hands out recorded frames in order, each due at a common origin plus its scaled distance from
 * the first frame. restart() sets the origin, nextDue() reports the time, and take() moves on and
 * shifts the origin when the replay loops or lags.
 */
#include "tools/sim/Replay.h"

#include "tools/sim/FrameSchedule.h"

#include <chrono>

namespace vantrel::sim {

Replay::Replay(std::vector<record::CsvRow> frames, Timing timing, double speed, bool loop)
    : m_frames(std::move(frames)), m_timing(timing), m_speed(speed), m_loop(loop)
{
    m_next = m_frames.size(); // nothing is due before the first start
}

void Replay::restart(Clock::time_point now)
{
    m_next = 0;
    m_origin = now;
}

Clock::duration Replay::scaled(std::int64_t microseconds) const
{
    // At speed 2, 10000 microseconds become 5000. The speed must not be zero.
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double, std::micro>(static_cast<double>(microseconds) / m_speed));
}

std::int64_t Replay::loopInterval() const
{
    // The mean interval of the recording; a recording of one frame repeats
    // it at the line's frame rate.
    constexpr std::int64_t kLineFrameMicroseconds =
        kFrameLength * LinePacer::kBitsPerByte * 1'000'000 / LinePacer::kBitsPerSecond;
    if (m_frames.size() < 2)
        return kLineFrameMicroseconds;
    // Frames at 0, 10 and 30 ms give 30 / 2 = 15 ms.
    const std::int64_t span = m_frames.back().microseconds - m_frames.front().microseconds;
    return span / static_cast<std::int64_t>(m_frames.size() - 1);
}

Clock::time_point Replay::nextDue() const
{
    if (m_timing == Timing::BackToBack || finished())
        return m_origin;
    return m_origin + scaled(m_frames[m_next].microseconds - m_frames.front().microseconds);
}

// Call only while not finished(), as the index is not checked here.
Readings Replay::take(Clock::time_point now)
{
    const Readings readings = m_frames[m_next].readings;
    ++m_next;
    if (finished() && m_loop) {
        m_origin += scaled(m_frames.back().microseconds - m_frames.front().microseconds + loopInterval());
        m_next = 0;
    }
    // Back to back, the next frame is due at once. Otherwise a long lag moves the origin by its
    // full length, which makes the next frame due now.
    if (m_timing == Timing::BackToBack)
        m_origin = now;
    else if (!finished() && now - nextDue() > FrameSchedule::kMostLag)
        m_origin += now - nextDue();
    return readings;
}

} // namespace vantrel::sim
