/*
 * Replaces the history that charts read, emptied or moved in whole, and then signals them to
 * redraw.
 */
#include "history/RunHistory.h"

namespace vantrel::history {

RunHistory::RunHistory(std::size_t capacity, QObject *parent) : QObject(parent), m_history(capacity) {}

void RunHistory::startRun()
{
    m_recordingShown.clear();
    // Emptied, it makes add() take the next frame's two clock times as the run's origin.
    m_history.clear();
    ++m_runNumber;
    emit runStarted();
}

void RunHistory::showRecording(History &&recording, std::chrono::system_clock::time_point firstFrame,
                               const QString &name)
{
    m_history = std::move(recording);
    m_firstFrameWallClock = firstFrame;
    m_recordingShown = name;
    ++m_runNumber; // a chart draws it afresh
    emit runStarted();
}

} // namespace vantrel::history
