#include "history/RecordingSession.h"

namespace vantrel::history {

namespace {

// How often the rows written and time recorded are brought up to date.
constexpr std::chrono::milliseconds kLookInterval{250};

QString figuresText(bool inProgress, const QString &path, std::uint64_t rows, std::chrono::microseconds time)
{
    return QStringLiteral("%1 %2: %3 rows, %4 s")
        .arg(inProgress ? QStringLiteral("Recording to") : QStringLiteral("Recorded to"), path)
        .arg(rows)
        .arg(static_cast<double>(time.count()) / 1e6, 0, 'f', 1);
}

} // namespace

RecordingSession::RecordingSession(QObject *parent) : QObject(parent)
{
    m_lookTimer.setInterval(kLookInterval);
    connect(&m_lookTimer, &QTimer::timeout, this, &RecordingSession::look);
}

RecordingSession::~RecordingSession() = default; // each Recording writes out and closes as it goes

bool RecordingSession::start(const QString &path, QString *error)
{
    stop();
    auto recording = std::make_unique<record::Recording>();
    if (!recording->start(path)) {
        if (error)
            *error = recording->failure();
        return false;
    }
    m_recording = std::move(recording);
    m_path = path;
    m_lastRows = 0;
    m_lastTime = {};
    m_lookTimer.start();
    emit recordingChanged();
    return true;
}

void RecordingSession::stop()
{
    if (!m_recording)
        return;
    m_recording->stop();
    endRecording();
}

void RecordingSession::endRecording()
{
    // The writer finishes in the background; look() follows it until it has.
    m_lastRows = m_recording->rowsWritten();
    m_lastTime = m_recording->timeRecorded();
    m_ending.push_back(std::move(m_recording));
    emit recordingChanged();
}

std::uint64_t RecordingSession::rowsWritten() const
{
    return m_recording ? m_recording->rowsWritten() : m_lastRows;
}

std::chrono::microseconds RecordingSession::timeRecorded() const
{
    return m_recording ? m_recording->timeRecorded() : m_lastTime;
}

QString RecordingSession::progressText() const
{
    return figuresText(recording(), m_path, rowsWritten(), timeRecorded());
}

void RecordingSession::follow(const record::Recording &ending)
{
    // Its rows as they reach the file, while it finishes.
    if (ending.rowsWritten() == m_lastRows)
        return;
    m_lastRows = ending.rowsWritten();
    emit progressed();
}

void RecordingSession::look()
{
    if (m_recording && m_recording->failed())
        endRecording();
    // Writers that have closed their file go, each failure told as it left
    // the file. Whether one has closed is read first: its figures are then final.
    for (auto ending = m_ending.begin(); ending != m_ending.end();) {
        const bool closed = (*ending)->closed();
        if (!m_recording && ending + 1 == m_ending.end())
            follow(**ending);
        if (!closed) {
            ++ending;
            continue;
        }
        const record::Recording &closedRecording = **ending;
        if (closedRecording.failed())
            emit failed(QStringLiteral("Recording stopped: %1.").arg(closedRecording.failureReport()));
        else
            emit recorded(figuresText(false, closedRecording.path(), closedRecording.rowsWritten(),
                                      closedRecording.timeRecorded()));
        ending = m_ending.erase(ending);
    }
    if (!m_recording) {
        if (m_ending.empty())
            m_lookTimer.stop();
        return;
    }
    if (m_recording->rowsWritten() != m_lastRows || m_recording->timeRecorded() != m_lastTime) {
        m_lastRows = m_recording->rowsWritten();
        m_lastTime = m_recording->timeRecorded();
        emit progressed();
    }
}

} // namespace vantrel::history
