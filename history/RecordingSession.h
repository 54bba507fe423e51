#pragma once

// The window's recording: started and stopped from the History window, fed
// with every frame the main window shows, and ended with the run (Stop, the
// unit lost, the window closed, a signal), always with whole rows and the
// file closed. Closing the History window leaves it running. While it runs
// it says a few times a second how far it has come, and once its file is
// closed what it holds; if the file cannot be written it stops, says why
// once, and the run goes on.

#include "link/FrameStream.h"
#include "record/Recording.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace vantrel::history {

class RecordingSession : public QObject, public FrameSink {
    Q_OBJECT
public:
    explicit RecordingSession(QObject *parent = nullptr);
    ~RecordingSession() override; // a recording in progress ends, written out

    // False, with the reason in `error`, if `path` cannot be opened.
    bool start(const QString &path, QString *error = nullptr);
    void stop();
    [[nodiscard]] bool recording() const { return m_recording != nullptr; }

    // The next frame shown; never waits.
    void receive(const ReceivedFrame &frame) override
    {
        if (m_recording)
            m_recording->add(frame);
    }

    // Of the recording in progress, or the last one.
    [[nodiscard]] QString path() const { return m_path; }
    [[nodiscard]] std::uint64_t rowsWritten() const;
    [[nodiscard]] std::chrono::microseconds timeRecorded() const;
    // "Recording to /home/me/Documents/imu.csv: 1234 rows, 2.4 s"
    [[nodiscard]] QString progressText() const;

signals:
    // Started or ended.
    void recordingChanged();
    // Rows written or time recorded moved on.
    void progressed();
    // It stopped because the file could not be written, told once the file
    // is closed and what it holds is known: "Recording stopped: cannot write
    // /x.csv: No space left on device; 1234 rows written to /x.csv, 5 lost."
    void failed(const QString &message);
    // It ended and its file is closed, holding what `figures` says:
    // "Recorded to /home/me/Documents/imu.csv: 1234 rows, 2.4 s".
    void recorded(const QString &figures);

private:
    void look();
    // Moves the recording in progress to those ending.
    void endRecording();
    void follow(const record::Recording &ending);

    std::unique_ptr<record::Recording> m_recording;
    // Recordings that have ended whose writer is still closing the file.
    std::vector<std::unique_ptr<record::Recording>> m_ending;
    QString m_path;
    std::uint64_t m_lastRows = 0;
    std::chrono::microseconds m_lastTime{};
    QTimer m_lookTimer;
};

} // namespace vantrel::history
