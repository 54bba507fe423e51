#pragma once

// What the main window knows of the run in progress or the last one, apart
// from its widgets: the receiver's counts, the frame rate, how long the line
// has been silent, and the consumers of the run's frames (the history, the
// recording, and whatever else is added to its stream). The window shows it.

#include "history/RecordingSession.h"
#include "history/RunHistory.h"
#include "link/FrameReceiver.h"
#include "link/FrameStream.h"
#include "link/RateMeter.h"

#include <QElapsedTimer>
#include <QString>

namespace vantrel {

class RunState {
public:
    RunState();

    // A run starts on `port`: its counts start from zero, the history empties.
    void start(int port);
    // The run has returned.
    void end() { m_inProgress = false; }
    [[nodiscard]] bool inProgress() const { return m_inProgress; }

    void setReceiverCounts(const ReceiverCounts &counts);
    // The status line's details: the line's counters for the run in progress
    // or the last one, a note when a run has heard nothing for a while, and
    // the recording in progress.
    [[nodiscard]] QString details() const;

    // Every good frame of each run goes here, to the history and the
    // recording first.
    [[nodiscard]] FrameStream &frames() { return m_frames; }
    [[nodiscard]] history::RunHistory &history() { return m_history; }
    [[nodiscard]] const history::RunHistory &history() const { return m_history; }
    [[nodiscard]] history::RecordingSession &recording() { return m_recording; }
    [[nodiscard]] const history::RecordingSession &recording() const { return m_recording; }

private:
    [[nodiscard]] QString lineCounters() const;

    bool m_inProgress = false;
    int m_port = 0;
    ReceiverCounts m_receiverCounts;
    RateMeter m_frameRate;
    QElapsedTimer m_clock;
    qint64 m_lastCountsMs = 0; // when the receiver last counted anything, or the run started
    history::RunHistory m_history;
    history::RecordingSession m_recording;
    FrameStream m_frames;
};

} // namespace vantrel
