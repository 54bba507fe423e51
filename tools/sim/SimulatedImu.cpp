/*
 * Turns host bytes into unit state and, while that state lets the unit send, produces frames on
 * demand. receive() updates the command state and restarts the timing when streaming begins.
 * frameDue() and nextFrameDue() both go through sending(), which also checks the frame limit, the
 * end of a replay and the hangup count. takeFrame() makes no such check itself, so the caller asks
 * frameDue() first.
 */
#include "tools/sim/SimulatedImu.h"

#include "tools/sim/RecordFormat.h"

namespace vantrel::sim {

namespace {

// Sample time of a frame sent back to back at line rate.
constexpr double kLineFrameSeconds =
    static_cast<double>(kFrameLength * LinePacer::kBitsPerByte) / LinePacer::kBitsPerSecond;

} // namespace

SimulatedImu::SimulatedImu(const SimOptions &options, std::uint32_t seed)
    : m_pacing(options.pacing), m_frameLimit(options.frameLimit), m_hangupAfter(options.hangupAfter),
      m_readings(seed, options.calibration), m_signals(options.atRest, seed + 2), m_faults(options.faults, seed + 1)
{
}

SimulatedImu::SimulatedImu(const SimOptions &options, std::uint32_t seed, std::vector<record::CsvRow> replayed)
    : SimulatedImu(options, seed)
{
    m_replay.emplace(std::move(replayed),
                     options.pacing == Pacing::Frequency ? Replay::Timing::Recorded : Replay::Timing::BackToBack,
                     options.speed, options.loop);
}

std::string SimulatedImu::receive(std::uint8_t byte, Clock::time_point now)
{
    // Taken before apply() so that only the change from stopped to streaming restarts the timing;
    // a repeated start byte leaves the schedule running.
    const bool wasStreaming = m_commands.streaming();
    const auto command = static_cast<DeviceCommand>(byte);
    if (m_replay && (rangeSetBy(command) || frequencySetBy(command)))
        ++m_settingsIgnored;
    m_commands.apply(byte);
    if (m_commands.streaming() && !wasStreaming) {
        m_schedule.restart(now);
        if (m_replay)
            m_replay->restart(now);
    }
    return recordline::command(byte);
}

bool SimulatedImu::sending() const
{
    if (!m_commands.streaming() || m_commands.paused())
        return false;
    if (m_frameLimit && m_framesProduced >= *m_frameLimit)
        return false;
    if (m_replay && m_replay->finished())
        return false;
    return !hangupDue();
}

bool SimulatedImu::hangupDue() const
{
    return m_hangupAfter && m_framesProduced >= *m_hangupAfter;
}

bool SimulatedImu::frameDue(Clock::time_point now) const
{
    if (!sending())
        return false;
    return m_replay ? now >= m_replay->nextDue() : m_schedule.due(now);
}

std::optional<Clock::time_point> SimulatedImu::nextFrameDue() const
{
    if (!sending())
        return std::nullopt;
    return m_replay ? m_replay->nextDue() : m_schedule.nextDue();
}

Clock::duration SimulatedImu::period() const
{
    // A zero period adds no wait between frames; sample time then comes from the line rate in
    // secondsPerSample().
    if (m_pacing != Pacing::Frequency)
        return Clock::duration::zero();
    return std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / hertz(m_commands.frequency());
}

double SimulatedImu::secondsPerSample() const
{
    if (m_pacing != Pacing::Frequency)
        return kLineFrameSeconds;
    return 1.0 / hertz(m_commands.frequency());
}

std::vector<Transmission> SimulatedImu::takeFrame(Clock::time_point now)
{
    // The first frame is number 0. Replayed frames are counted too, so the frame limit and the
    // hangup apply to both sources.
    const std::uint64_t sequence = m_framesProduced++;
    if (m_replay)
        return m_faults.transmit(sequence, m_replay->take(now));
    Readings readings = m_readings.next(m_commands.range(), secondsPerSample());
    m_signals.play(readings, secondsPerSample());
    // Written after play() so the count replaces whatever stood in reading 0: frame 65535 carries
    // 65535, frame 65536 carries 0.
    readings[0] = static_cast<Reading>(sequence & 0xFFFF); // a 16-bit counter, wrapping
    m_schedule.advance(now, period());
    return m_faults.transmit(sequence, readings);
}

} // namespace vantrel::sim
