#pragma once

// The sim's main loop: waits in ppoll on the pseudo-terminal, the notices of
// hosts coming and going (and stdin if asked), feeds the host's bytes to the
// unit, queues the frames it produces and writes them as fast as the line
// model and the host allow. Never spins: every wait is for input, for room to
// write, or for a known time.

#include "tools/sim/LinePacer.h"
#include "tools/sim/Options.h"
#include "tools/sim/OutputQueue.h"

#include <optional>

namespace vantrel::serve {
class HostWatch;
class PseudoTerminal;
} // namespace vantrel::serve

namespace vantrel::sim {

class RecordFile;
class SimulatedImu;
class StopSignals;

class ServeLoop {
public:
    enum class Ending { Signal, StdinClosed, HungUp, LineFailed };

    ServeLoop(serve::PseudoTerminal &line, serve::HostWatch &hosts, SimulatedImu &unit, RecordFile &record,
              const StopSignals &stopSignals, const SimOptions &options);

    Ending run();

private:
    struct Wait {
        std::optional<Clock::time_point> until;
        bool forRoomToWrite = false;
    };

    void produce(Clock::time_point now);
    // Writes what the pacer allows; returns false when the line failed.
    bool send(Clock::time_point now, Wait &wait);
    bool readFromHost();
    [[nodiscard]] bool readyToHangUp(Clock::time_point now);
    [[nodiscard]] bool stdinClosed() const;

    serve::PseudoTerminal &m_line;
    serve::HostWatch &m_hosts;
    SimulatedImu &m_unit;
    RecordFile &m_record;
    const StopSignals &m_signals;
    LinePacer m_pacer;
    OutputQueue m_queue;
    std::size_t m_queueTarget = 1;
    bool m_watchStdin = false;
    std::optional<Clock::time_point> m_hangupDeadline;
};

} // namespace vantrel::sim
