#include "tools/capture/CaptureSession.h"

#include "link/TerminationSignals.h"
#include "record/CsvFormat.h"
#include "record/OutputFile.h"
#include "tools/capture/Console.h"
#include "tools/capture/SharedPort.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <chrono>
#include <unistd.h>

namespace vantrel::capture {

namespace {

// Rows reach the output at least this often, so a crash loses little.
constexpr int kFlushIntervalMs = 200;
// Past this much waiting to be written (a few seconds of rows) the run is held
// until the output takes more: the line's buffers and flow control then hold
// the unit back, as they would for a slow disk, instead of the queue growing.
constexpr std::size_t kMostQueuedBytes = 64 * 1024;

} // namespace

CaptureSession::CaptureSession(SerialComm &port, const CaptureOptions &options, OutputFile &output, Console &console)
    : m_port(port), m_options(options), m_output(output), m_console(console), m_run(port, *this),
      m_liveStatus(console, [this] { return counts(); })
{
    m_run.deliverTo(*this);
    m_flushTimer.setInterval(kFlushIntervalMs);
    QObject::connect(&m_flushTimer, &QTimer::timeout, [this] { flushRows(); });
    m_timeLimit.setSingleShot(true);
    m_timeLimit.setTimerType(Qt::PreciseTimer); // a coarse timer may fire 5 % early
    QObject::connect(&m_timeLimit, &QTimer::timeout, [this] { requestStop(StopReason::TimeLimit); });
}

int CaptureSession::run()
{
    m_sinceStart.start();
    if (m_options.timeLimit)
        m_timeLimit.start(*m_options.timeLimit);
    m_flushTimer.start();
    // Status and rows on one terminal would run into each other.
    if (!m_output.isTerminalOf(STDERR_FILENO))
        m_liveStatus.start();
    const AcquisitionRun::Outcome outcome = m_run.execute();
    // Hands the stop byte to the driver and lets the port go before any
    // wait for the output.
    m_port.setPortOpen(false);
    m_liveStatus.stop();
    m_flushTimer.stop();
    m_timeLimit.stop();
    return finish(outcome);
}

void CaptureSession::stopOnSignal(int signalNumber)
{
    if (m_stopSignal == 0)
        m_stopSignal = signalNumber;
    requestStop(StopReason::Signal);
}

LinkSettings CaptureSession::linkSettings() const
{
    return capture::linkSettings(m_options);
}

void CaptureSession::couldNotOpen(int port, const PortProblem &problem)
{
    m_console.printLine(QStringLiteral("vantrel-capture: ") + cannotOpenMessage(port, problem));
}

void CaptureSession::lost(int port, const PortProblem &problem)
{
    m_console.printLine(QStringLiteral("vantrel-capture: ") + lostMessage(port, problem));
}

void CaptureSession::receive(const ReceivedFrame &frame)
{
    if (m_output.failed())
        return;
    m_row.clear();
    m_rowClock.appendRow(m_row, frame.lastByteRead.time_since_epoch(), frame.readings);
    m_output.append(m_row);
    ++m_rowsCaptured;
    if (m_share)
        m_share->relay(frame.readings);
    // The run looks for a stop after every frame, so this is the last row.
    if (m_options.frameLimit && m_rowsCaptured >= *m_options.frameLimit)
        requestStop(StopReason::FrameLimit);
}

void CaptureSession::flushRows()
{
    m_output.writeQueued();
    if (m_output.queuedBytes() > kMostQueuedBytes)
        waitForOutput(kMostQueuedBytes);
    if (m_output.failed())
        requestStop(StopReason::OutputFailed);
}

void CaptureSession::waitForOutput(std::size_t mostLeft)
{
    const QSocketNotifier canWrite(m_output.descriptor(), QSocketNotifier::Write);
    while (m_output.queuedBytes() > mostLeft && !m_output.failed() && !m_breakRequested) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        m_output.writeQueued();
    }
}

void CaptureSession::requestStop(StopReason reason)
{
    if (m_stopReason == StopReason::None)
        m_stopReason = reason;
    m_breakRequested = true;
}

int CaptureSession::finish(AcquisitionRun::Outcome outcome)
{
    if (outcome == AcquisitionRun::Outcome::OpenFailed) {
        m_output.discard(); // nothing was captured: leave no empty file behind
        return static_cast<int>(ExitStatus::PortNotOpened);
    }
    // An empty capture is worth a file of its own, not the loss of an old one.
    if (m_rowsCaptured == 0 && !m_output.replacing())
        m_output.append(record::csvPreambleWithoutFrames());
    // A stop signal asks to end now: what the output cannot take at once is
    // given up. Otherwise the rows are written out, unless a signal comes.
    if (m_stopSignal == 0)
        waitForOutput(0);
    else
        m_output.writeQueued();
    if (m_output.replacing()) {
        m_output.discard();
        m_console.printLine(
            QStringLiteral("vantrel-capture: no row was written; %1 is left as it was").arg(m_output.displayName()));
    } else {
        m_output.close();
    }
    if (m_output.failed()) {
        // By now the unit has been sent its stop byte.
        const QString report = record::failureReport(m_output.errorText(), m_output.left(), m_output.displayName(),
                                                     rowsKept(), m_rowsCaptured - rowsKept());
        m_console.printLine(QStringLiteral("vantrel-capture: %1; the unit was stopped").arg(report));
    }
    m_console.printLine(summary(outcome));
    if (m_share)
        m_console.printLine(QStringLiteral("vantrel-capture: ") + m_share->summary());
    if (m_stopSignal != 0)
        return kStoppedBySignalBase + m_stopSignal;
    return static_cast<int>(status(outcome));
}

ExitStatus CaptureSession::status(AcquisitionRun::Outcome outcome) const
{
    if (m_output.failed())
        return ExitStatus::OutputFailed;
    if (outcome == AcquisitionRun::Outcome::DeviceLost)
        return ExitStatus::DeviceLost;
    return ExitStatus::Done;
}

QString CaptureSession::summary(AcquisitionRun::Outcome outcome) const
{
    CaptureSummary summary;
    summary.end.stopSignal = m_stopSignal;
    summary.end.outputFailed = m_output.failed();
    summary.end.unitLost = outcome == AcquisitionRun::Outcome::DeviceLost;
    summary.end.frameLimitReached = m_stopReason == StopReason::FrameLimit;
    summary.end.timeLimit = m_options.timeLimit.value_or(std::chrono::milliseconds(0));
    summary.rowsCaptured = m_rowsCaptured;
    summary.counts = counts();
    summary.counts.rowsWritten = rowsKept();
    summary.outputName = m_output.displayName();
    summary.elapsed = std::chrono::milliseconds(m_sinceStart.elapsed());
    return summaryLine(summary);
}

std::uint64_t CaptureSession::rowsKept() const
{
    const std::uint64_t lines = m_output.linesWritten();
    return lines > record::kPreambleLines ? lines - record::kPreambleLines : 0;
}

CaptureCounts CaptureSession::counts() const
{
    return {m_rowsCaptured, m_run.receiver().framesDropped(), m_run.receiver().bytesDiscarded()};
}

} // namespace vantrel::capture
