#include "tools/capture/CaptureSession.h"

#include "tools/capture/Console.h"
#include "tools/capture/CsvFormat.h"
#include "tools/capture/OutputFile.h"
#include "tools/capture/SharedPort.h"

#include <chrono>
#include <csignal>

namespace vantrel::capture {

namespace {

// Rows reach the output at least this often, so a crash loses little.
constexpr int kFlushIntervalMs = 200;

QString signalName(int signalNumber)
{
    switch (signalNumber) {
    case SIGINT: return QStringLiteral("SIGINT");
    case SIGTERM: return QStringLiteral("SIGTERM");
    case SIGHUP: return QStringLiteral("SIGHUP");
    default: return QStringLiteral("signal %1").arg(signalNumber);
    }
}

} // namespace

CaptureSession::CaptureSession(SerialComm &port, const CaptureOptions &options, OutputFile &output, Console &console)
    : m_options(options), m_output(output), m_console(console), m_run(port, *this),
      m_liveStatus(console, [this] { return counts(); })
{
    m_run.setFrameObserver([this](const FrameBytes &payload) { writeRow(payload); });
    m_flushTimer.setInterval(kFlushIntervalMs);
    QObject::connect(&m_flushTimer, &QTimer::timeout, [this] { flushRows(); });
    m_timeLimit.setSingleShot(true);
    m_timeLimit.setTimerType(Qt::PreciseTimer); // a coarse timer may fire 5 % early
    QObject::connect(&m_timeLimit, &QTimer::timeout, [this] { requestStop(StopReason::TimeLimit); });
}

ExitStatus CaptureSession::run()
{
    m_sinceStart.start();
    if (m_options.timeLimit)
        m_timeLimit.start(*m_options.timeLimit);
    m_flushTimer.start();
    m_liveStatus.start();
    const AcquisitionRun::Outcome outcome = m_run.execute();
    m_liveStatus.stop();
    m_flushTimer.stop();
    m_timeLimit.stop();
    return finish(outcome);
}

void CaptureSession::stopOnSignal(int signalNumber)
{
    if (m_stopReason == StopReason::None)
        m_stopSignal = signalNumber;
    requestStop(StopReason::Signal);
}

LinkSettings CaptureSession::linkSettings() const
{
    return capture::linkSettings(m_options);
}

void CaptureSession::showMessage(const QString &text)
{
    // The end of a normal stop; the summary line tells it better.
    if (text == kMessageStopped)
        return;
    m_console.printLine(QStringLiteral("vantrel-capture: ") + text);
}

void CaptureSession::writeRow(const FrameBytes &payload)
{
    if (m_output.failed())
        return;
    std::int64_t microseconds = 0; // the first frame is time zero
    if (m_rowsWritten == 0) {
        m_sinceFirstFrame.start();
        m_output.append(csvPreamble(std::chrono::system_clock::now()));
    } else {
        microseconds = m_sinceFirstFrame.nsecsElapsed() / 1000;
    }
    m_row.clear();
    appendCsvRow(m_row, microseconds, decodeReadings(payload));
    m_output.append(m_row);
    ++m_rowsWritten;
    if (m_share)
        m_share->relay(payload);
    // The run looks for a stop after every frame, so this is the last row.
    if (m_options.frameLimit && m_rowsWritten >= *m_options.frameLimit)
        requestStop(StopReason::FrameLimit);
}

void CaptureSession::flushRows()
{
    if (!m_output.flush())
        requestStop(StopReason::OutputFailed);
}

void CaptureSession::requestStop(StopReason reason)
{
    if (m_stopReason == StopReason::None)
        m_stopReason = reason;
    m_breakRequested = true;
}

ExitStatus CaptureSession::finish(AcquisitionRun::Outcome outcome)
{
    if (outcome == AcquisitionRun::Outcome::OpenFailed) {
        m_output.discard(); // nothing was captured: leave no empty file behind
        return ExitStatus::PortNotOpened;
    }
    if (m_rowsWritten == 0)
        m_output.append(csvPreambleWithoutFrames());
    if (!m_output.close()) {
        // By now the run has sent the unit its stop byte.
        m_console.printLine(QStringLiteral("vantrel-capture: %1; the unit was stopped").arg(m_output.errorText()));
    }
    m_console.printLine(summary(outcome));
    if (m_share)
        m_console.printLine(QStringLiteral("vantrel-capture: ") + m_share->summary());
    if (m_output.failed())
        return ExitStatus::OutputFailed;
    if (outcome == AcquisitionRun::Outcome::DeviceLost)
        return ExitStatus::DeviceLost;
    return ExitStatus::Done;
}

QString CaptureSession::summary(AcquisitionRun::Outcome outcome) const
{
    QString ending;
    if (m_output.failed())
        ending = QStringLiteral("stopped: the output failed");
    else if (outcome == AcquisitionRun::Outcome::DeviceLost)
        ending = QStringLiteral("the unit was lost");
    else if (m_stopReason == StopReason::FrameLimit)
        ending = QStringLiteral("stopped after %1 frames").arg(m_rowsWritten);
    else if (m_stopReason == StopReason::TimeLimit)
        ending = QStringLiteral("stopped after %1 s").arg(static_cast<double>(m_options.timeLimit->count()) / 1000.0);
    else
        ending = QStringLiteral("stopped by %1").arg(signalName(m_stopSignal));

    // After a failed write, fewer rows reached the output than were captured.
    const std::uint64_t lines = m_output.linesWritten();
    const std::uint64_t rowsKept = lines > kPreambleLines ? lines - kPreambleLines : 0;
    const std::uint64_t rows = m_output.failed() ? rowsKept : m_rowsWritten;
    const CaptureCounts figures = counts();
    return QStringLiteral("vantrel-capture: %1 rows written to %2 in %3 s (%4 frames dropped, %5 bytes discarded); %6")
        .arg(rows)
        .arg(m_output.displayName())
        .arg(static_cast<double>(m_sinceStart.elapsed()) / 1000.0, 0, 'f', 3)
        .arg(figures.framesDropped)
        .arg(figures.bytesDiscarded)
        .arg(ending);
}

CaptureCounts CaptureSession::counts() const
{
    return {m_rowsWritten, m_run.receiver().framesDropped(), m_run.receiver().bytesDiscarded()};
}

} // namespace vantrel::capture
