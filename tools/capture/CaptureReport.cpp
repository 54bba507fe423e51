/*
 * Formats figures as text, keeping no state and doing no output of its own, so its functions can
 * be called in any order. The summary is put together from the counts, an optional clause for rows
 * that did not reach the output, and one closing phrase that is picked from the end flags by fixed
 * priority.
 */
#include "tools/capture/CaptureReport.h"

#include <csignal>

namespace vantrel::capture {

namespace {

QString signalName(int signalNumber)
{
    switch (signalNumber) {
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGTERM:
        return QStringLiteral("SIGTERM");
#ifdef SIGHUP
    case SIGHUP:
        return QStringLiteral("SIGHUP");
#endif
    // Any other number is still reported, for example as "signal 3".
    default:
        return QStringLiteral("signal %1").arg(signalNumber);
    }
}

QString ending(const CaptureEnd &end, std::uint64_t rowsCaptured)
{
    // A signal comes first: a reader that the same Ctrl-C ended makes the
    // output fail, but it is the signal that ended the capture.
    if (end.stopSignal != 0)
        return QStringLiteral("stopped by %1").arg(signalName(end.stopSignal));
    // Comes before the lost unit, the same precedence CaptureSession::status gives the exit status
    // when both happened.
    if (end.outputFailed)
        return QStringLiteral("stopped: the output failed");
    if (end.unitLost)
        return QStringLiteral("the unit was lost");
    if (end.frameLimitReached)
        return QStringLiteral("stopped after %1 frames").arg(rowsCaptured);
    // Reached by elimination, since no flag marks the time limit; 1500 ms reads as "1.5 s".
    return QStringLiteral("stopped after %1 s").arg(static_cast<double>(end.timeLimit.count()) / 1000.0);
}

} // namespace

QString liveStatusLine(const CaptureCounts &counts, double framesPerSecond)
{
    return QStringLiteral("%1 rows written, %2 frames dropped, %3 bytes discarded, %4 frames/s")
        .arg(counts.rowsWritten)
        .arg(counts.framesDropped)
        .arg(counts.bytesDiscarded)
        .arg(framesPerSecond, 0, 'f', 1);
}

QString summaryLine(const CaptureSummary &summary)
{
    const std::uint64_t rows = summary.counts.rowsWritten;
    // The comparison also guards the unsigned subtraction: 120 captured and 100 written give ", 20
    // rows not written", while equal counts leave %6 empty.
    const QString notWritten = rows < summary.rowsCaptured
                                   ? QStringLiteral(", %1 rows not written").arg(summary.rowsCaptured - rows)
                                   : QString();
    return QStringLiteral(
               "vantrel-capture: %1 rows written to %2 in %3 s (%4 frames dropped, %5 bytes discarded%6); %7")
        .arg(rows)
        .arg(summary.outputName)
        .arg(static_cast<double>(summary.elapsed.count()) / 1000.0, 0, 'f', 3)
        .arg(summary.counts.framesDropped)
        .arg(summary.counts.bytesDiscarded)
        .arg(notWritten, ending(summary.end, summary.rowsCaptured));
}

} // namespace vantrel::capture
