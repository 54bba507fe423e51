#pragma once

// The unit's behaviour, free of I/O: it takes the host's bytes, and when a
// frame is due it produces the frame (readings, count, injected faults) with
// its record lines. The serving loop moves the bytes and keeps the time.

#include "link/serve/CommandState.h"
#include "tools/sim/FaultInjector.h"
#include "tools/sim/FrameSchedule.h"
#include "tools/sim/Options.h"
#include "tools/sim/ReadingGenerator.h"
#include "tools/sim/Replay.h"
#include "tools/sim/SignalModel.h"
#include "tools/sim/Transmission.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::sim {

class SimulatedImu {
public:
    SimulatedImu(const SimOptions &options, std::uint32_t seed);
    // Plays `replayed` back instead of generating readings; range and
    // frequency bytes then change nothing.
    SimulatedImu(const SimOptions &options, std::uint32_t seed, std::vector<record::CsvRow> replayed);

    // Acts on one byte from the host; returns its record line.
    std::string receive(std::uint8_t byte, Clock::time_point now);

    [[nodiscard]] bool frameDue(Clock::time_point now) const;
    // When the next frame falls due; none while the unit is not sending.
    [[nodiscard]] std::optional<Clock::time_point> nextFrameDue() const;
    // The due frame as it goes on the line, with what the fault plan adds.
    [[nodiscard]] std::vector<Transmission> takeFrame(Clock::time_point now);

    // XOFF holds all output, including what is already queued.
    [[nodiscard]] bool paused() const { return m_commands.paused(); }
    // The frames before the hangup have all been produced.
    [[nodiscard]] bool hangupDue() const;
    // Range and frequency bytes a replay took no notice of.
    [[nodiscard]] std::uint64_t settingsIgnored() const { return m_settingsIgnored; }

private:
    [[nodiscard]] bool sending() const;
    [[nodiscard]] Clock::duration period() const;
    [[nodiscard]] double secondsPerSample() const;

    Pacing m_pacing;
    std::optional<std::uint64_t> m_frameLimit;
    std::optional<std::uint64_t> m_hangupAfter;
    serve::CommandState m_commands;
    ReadingGenerator m_readings;
    SignalModel m_signals;
    FaultInjector m_faults;
    FrameSchedule m_schedule;
    std::optional<Replay> m_replay;
    std::uint64_t m_framesProduced = 0;
    std::uint64_t m_settingsIgnored = 0;
};

} // namespace vantrel::sim
