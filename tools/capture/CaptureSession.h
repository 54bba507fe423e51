#pragma once

// One capture: drives the window's own acquisition run, shown nowhere, and
// writes each good frame it delivers as a CSV row (and relays it to the
// shared port, if there is one), and stops the run at the frame or time
// limit, on a stop signal or when the output fails. Waiting for a slow output
// goes through the event loop, so a stop signal or the time limit is seen
// however long the output takes.

#include "link/AcquisitionRun.h"
#include "link/FrameStream.h"
#include "link/RunControl.h"
#include "record/RowClock.h"
#include "tools/capture/CaptureOptions.h"
#include "tools/capture/ExitStatus.h"
#include "tools/capture/LiveStatus.h"

#include <QElapsedTimer>
#include <QTimer>

#include <string>

namespace vantrel::record {
class OutputFile;
}

namespace vantrel::capture {

using record::OutputFile;
class Console;
class SharedPort;

class CaptureSession : public RunControl, public FrameSink {
public:
    // `output` is open; the session writes to it and closes it, and closes
    // the port when the run has ended.
    CaptureSession(SerialComm &port, const CaptureOptions &options, OutputFile &output, Console &console);

    // Every row recorded from now on also goes to `share`; the summary says what it relayed.
    void relayTo(SharedPort &share) { m_share = &share; }
    // Returns the process's exit status: an ExitStatus, or 128 plus the
    // number of the stop signal that ended it.
    int run();
    // From the signal pipe: Ctrl-C, SIGTERM or SIGHUP.
    void stopOnSignal(int signalNumber);

    [[nodiscard]] LinkSettings linkSettings() const override;
    [[nodiscard]] bool breakRequested() const override { return m_breakRequested; }
    void clearBreakRequest() override { m_breakRequested = false; }
    // The rows are the capture's record of the run; its summary tells how it ended.
    void couldNotOpen(int port, const PortProblem &problem) override;
    void lost(int port, const PortProblem &problem) override;
    // Writes the frame's row.
    void receive(const ReceivedFrame &frame) override;

private:
    enum class StopReason { None, FrameLimit, TimeLimit, Signal, OutputFailed };

    void flushRows();
    // Answers events until at most `mostLeft` bytes wait to be written, the
    // output fails or a stop is asked for.
    void waitForOutput(std::size_t mostLeft);
    void requestStop(StopReason reason);
    int finish(AcquisitionRun::Outcome outcome);
    [[nodiscard]] ExitStatus status(AcquisitionRun::Outcome outcome) const;
    [[nodiscard]] QString summary(AcquisitionRun::Outcome outcome) const;
    [[nodiscard]] std::uint64_t rowsKept() const;
    [[nodiscard]] CaptureCounts counts() const;

    SerialComm &m_port;
    const CaptureOptions &m_options;
    OutputFile &m_output;
    Console &m_console;
    SharedPort *m_share = nullptr;
    AcquisitionRun m_run;
    LiveStatus m_liveStatus;
    QTimer m_flushTimer;
    QTimer m_timeLimit;
    QElapsedTimer m_sinceStart;
    record::RowClock m_rowClock;
    std::string m_row;
    std::uint64_t m_rowsCaptured = 0;
    bool m_breakRequested = false;
    StopReason m_stopReason = StopReason::None;
    int m_stopSignal = 0; // the first one, whenever it came
};

} // namespace vantrel::capture
