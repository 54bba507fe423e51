/*
 * Turns the receiver's running counts into the text of the status details. One clock, started with
 * the object, times both the frame rate and the silence on the line, and the text is worked out
 * afresh on each request.
 */
#include "app/RunState.h"

#include "app/RunTexts.h"
#include "link/CompanionCommand.h"

namespace vantrel {

RunState::RunState()
{
    // Runs from construction, since details may be asked for before any run starts.
    m_clock.start();
    m_frames.add(m_history);
    m_frames.add(m_recording);
}

void RunState::start(int port)
{
    m_inProgress = true;
    m_port = port;
    m_receiverCounts = {};
    m_lastCountsMs = m_clock.elapsed();
    m_frameRate.restart();
    // A sample of zero frames gives the rate a starting point for the new run.
    m_frameRate.addSample(m_clock.elapsed(), 0);
    m_history.startRun();
}

void RunState::setReceiverCounts(const ReceiverCounts &counts)
{
    // Compared before the new counts are stored; any count that moves, discarded bytes included,
    // ends the silence.
    if (counts != m_receiverCounts)
        m_lastCountsMs = m_clock.elapsed();
    m_receiverCounts = counts;
    m_frameRate.addSample(m_clock.elapsed(), counts.framesDelivered);
}

QString RunState::details() const
{
    if (!m_recording.recording())
        return lineCounters();
    return lineCounters() + QStringLiteral("\nRecording to ") + m_recording.path();
}

QString RunState::lineCounters() const
{
    QString silence;
    // At 2999 ms nothing is said; at 3400 ms the note reads 3 s, as the division drops the rest.
    if (const qint64 silentMs = m_clock.elapsed() - m_lastCountsMs; m_inProgress && silentMs >= kSilenceNotedAfterMs)
        silence = QStringLiteral("\nNothing has arrived from port %1 for %2 s. Check that the unit is plugged in and "
                                 "switched on, and that port %1 is the unit's (%3 which %1 says what it names).")
                      .arg(m_port)
                      .arg(silentMs / 1000)
                      .arg(companionCommand(QStringLiteral("vantrel-ports")));
    return QStringLiteral("Frames shown: %1\n"
                          "Frames dropped (no end marker): %2\n"
                          "Bytes discarded between frames: %3\n"
                          "Frames a second, over the last second: %4")
               .arg(m_receiverCounts.framesDelivered)
               .arg(m_receiverCounts.framesDropped)
               .arg(m_receiverCounts.bytesDiscarded)
               .arg(m_frameRate.perSecond(m_clock.elapsed()), 0, 'f', 1) +
           silence;
}

} // namespace vantrel
