#pragma once

// The history of the run in progress or the last one, as the run delivers
// it: each good frame with the time its last byte was read. It empties
// at each Start and stays after Stop. A chart asks to be told of the next
// frame rather than of every one, so a frame costs a flag test beyond its copy.

#include "history/History.h"
#include "link/FrameStream.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

namespace vantrel::history {

class RunHistory : public QObject, public FrameSink {
    Q_OBJECT
public:
    explicit RunHistory(std::size_t capacity = FrameStore::kDefaultCapacity, QObject *parent = nullptr);

    // A run starts: every frame is forgotten; the next is its first.
    void startRun();
    // A recording read from the file `name` takes the run's place, for
    // review, until the next Start; `firstFrame` is its wall-clock start.
    void showRecording(History &&recording, std::chrono::system_clock::time_point firstFrame, const QString &name);
    // The name of the file shown instead of a run; empty while a run is.
    [[nodiscard]] const QString &recordingShown() const { return m_recordingShown; }
    [[nodiscard]] bool showsRecording() const { return !m_recordingShown.isEmpty(); }
    void receive(const ReceivedFrame &frame) override
    {
        if (m_history.frames().empty()) {
            m_firstFrameRead = frame.lastByteRead;
            m_firstFrameWallClock = std::chrono::system_clock::now();
        }
        m_history.append(
            storedReadings(frame.readings),
            std::chrono::duration_cast<std::chrono::microseconds>(frame.lastByteRead - m_firstFrameRead).count());
        if (m_nextFrameWanted) {
            m_nextFrameWanted = false;
            m_nextFrame();
        }
    }

    [[nodiscard]] const History &history() const { return m_history; }
    // The wall-clock time of a frame at `time` in the run.
    [[nodiscard]] std::chrono::system_clock::time_point wallClockAt(Microseconds time) const
    {
        return m_firstFrameWallClock + std::chrono::microseconds(time);
    }
    // How many runs have started: a chart that drew an earlier one starts afresh.
    [[nodiscard]] int runNumber() const { return m_runNumber; }

    // `listener` is called once, on the next frame after each callOnNextFrame().
    void setNextFrameListener(std::function<void()> listener)
    {
        m_nextFrame = std::move(listener);
        m_nextFrameWanted = false;
    }
    void callOnNextFrame() { m_nextFrameWanted = static_cast<bool>(m_nextFrame); }

    [[nodiscard]] static StoredReadings storedReadings(const Readings &readings)
    {
        StoredReadings stored;
        for (std::size_t k = 0; k < stored.size(); ++k)
            stored[k] = static_cast<std::uint16_t>(readings[k]);
        return stored;
    }

signals:
    void runStarted();

private:
    History m_history;
    QString m_recordingShown;
    std::chrono::steady_clock::time_point m_firstFrameRead;
    std::chrono::system_clock::time_point m_firstFrameWallClock;
    int m_runNumber = 0;
    std::function<void()> m_nextFrame;
    bool m_nextFrameWanted = false;
};

} // namespace vantrel::history
