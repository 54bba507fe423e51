#include "history/RecordingPanel.h"

#include "history/ChartWidget.h"
#include "history/FileDialogs.h"
#include "history/History.h"
#include "history/NoticeLabel.h"
#include "history/RunHistory.h"
#include "look/EnterClicksButton.h"
#include "record/RecordingLoad.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>

namespace vantrel::history {

namespace {

const QString kRecordCaption = QStringLiteral("Record…");
const QString kStopRecordingCaption = QStringLiteral("Stop Recording");
const QString kFileFilter = QStringLiteral("Recordings (*.csv);;All files (*)");
// How often the progress bar follows a file being read.
constexpr std::chrono::milliseconds kLoadTick{50};

QString secondsText(Microseconds time)
{
    return QString::number(static_cast<double>(time) / 1e6, 'f', 3);
}

// What a file opened holds: how many frames over which times, and the
// reader's note on it. A file the history holds only the start of is told
// by the note alone, which says how many frames are shown.
QString openedNote(const QString &path, const record::LoadResult &result, const FrameStore &frames)
{
    const QString note = record::loadNote(path, result);
    if (result.rowsKept < result.rowsInFile)
        return note;
    QString opened = QStringLiteral("Opened %1: no frames.").arg(path);
    if (!frames.empty())
        opened = QStringLiteral("Opened %1: %2 %3, %4 s to %5 s.")
                     .arg(path)
                     .arg(frames.held())
                     .arg(frames.held() == 1 ? QStringLiteral("frame") : QStringLiteral("frames"),
                          secondsText(frames.time(frames.first())), secondsText(frames.time(frames.end() - 1)));
    return note.isEmpty() ? opened : opened + QLatin1Char(' ') + note;
}

QPushButton *button(const QString &caption, const QString &objectName, QWidget *parent)
{
    auto *pushButton = new QPushButton(caption, parent);
    pushButton->setObjectName(objectName);
    pushButton->setAccessibleName(caption);
    EnterClicksButton::install(pushButton);
    return pushButton;
}

} // namespace

RecordingPanel::RecordingPanel(RecordingSession &session, RunHistory &history, ChartWidget &chart, NoticeLabel &notice,
                               ShowMessage showMessage, QWidget *parent)
    : QWidget(parent), m_session(session), m_history(history), m_chart(chart), m_notice(notice),
      m_showMessage(std::move(showMessage)), m_status(new QLabel(this)), m_results(m_status)
{
    m_record = button(kRecordCaption, QStringLiteral("Record"), this);
    m_open = button(QStringLiteral("Open…"), QStringLiteral("Open"), this);
    m_cancel = button(QStringLiteral("Cancel"), QStringLiteral("CancelOpen"), this);
    m_status->setObjectName(QStringLiteral("RecordingStatus"));
    // A long path wraps rather than widening the window.
    m_status->setWordWrap(true);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("OpenProgress"));
    m_progress->setAccessibleName(QStringLiteral("Opening"));
    m_progress->setRange(0, 1000);
    m_progress->hide();
    m_cancel->hide();

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_record);
    row->addWidget(m_open);
    row->addWidget(m_status, 1);
    row->addWidget(m_progress);
    row->addWidget(m_cancel);

    connect(m_record, &QPushButton::clicked, this, &RecordingPanel::onRecordClicked);
    connect(m_open, &QPushButton::clicked, this, &RecordingPanel::onOpenClicked);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_load)
            m_load->cancel();
    });
    connect(&m_session, &RecordingSession::recordingChanged, this, [this] {
        updateStatus();
        updateButtons();
    });
    connect(&m_session, &RecordingSession::progressed, this, &RecordingPanel::updateStatus);
    connect(&m_session, &RecordingSession::failed, &m_notice, &NoticeLabel::showNotice);
    connect(&m_session, &RecordingSession::recorded, this, [this](const QString &figures) { m_results.say(figures); });
    connect(&m_history, &RunHistory::runStarted, this, &RecordingPanel::onRunStarted);
    m_loadTimer.setInterval(kLoadTick);
    connect(&m_loadTimer, &QTimer::timeout, this, &RecordingPanel::onLoadTick);
    updateStatus();
    updateButtons();
}

// Defined here, where the types that m_load and m_loaded own are complete, as deleting them
// requires.
RecordingPanel::~RecordingPanel() = default;

void RecordingPanel::setRunInProgress(bool running)
{
    m_runInProgress = running;
    updateButtons();
}

void RecordingPanel::updateButtons()
{
    const bool recording = m_session.recording();
    m_record->setText(recording ? kStopRecordingCaption : kRecordCaption);
    // The name was set explicitly when the button was made, so it would not follow the caption by
    // itself.
    m_record->setAccessibleName(m_record->text());
    // A recording can be stopped even after its run has ended, but one can start only during a run
    // whose own history is on show, not a file's.
    m_record->setEnabled(recording || (m_runInProgress && !m_history.showsRecording()));
    m_open->setEnabled(!m_runInProgress && !recording && !opening());
}

void RecordingPanel::updateStatus()
{
    // The run's recording, while the history shows the run.
    const QString status =
        m_session.path().isEmpty() || m_history.showsRecording() ? QString() : m_session.progressText();
    m_status->setText(status);
    // Where a screen reader's Where Am I finds it, asked for rather than pushed.
    m_record->setToolTip(status);
}

void RecordingPanel::onRecordClicked()
{
    if (m_session.recording()) {
        m_session.stop();
        return;
    }
    SaveFileDialog::ask(this, QStringLiteral("Record"), kFileFilter, QStringLiteral("csv"),
                        [this](const QString &path) { record(path); })
        ->setObjectName(QStringLiteral("RecordDialog"));
}

void RecordingPanel::record(const QString &path)
{
    // The run may have ended while the dialog was open.
    if (!m_runInProgress || m_history.showsRecording())
        return;
    QString error;
    // Cleared before the attempt, so an old failure does not stand beside a recording that started
    // well.
    m_notice.showNotice(QString());
    if (!m_session.start(path, &error))
        m_notice.showNotice(QStringLiteral("Cannot record: %1.").arg(error));
}

void RecordingPanel::onOpenClicked()
{
    askForFileToOpen(this, QStringLiteral("Open Recording"), kFileFilter, [this](const QString &path) {
        open(path);
    })->setObjectName(QStringLiteral("OpenDialog"));
}

void RecordingPanel::open(const QString &path)
{
    if (m_runInProgress || opening())
        return;
    m_notice.showNotice(QString());
    m_openPath = path;
    // Read beside the history shown, which stays as it is unless the whole
    // file is good.
    m_loaded = std::make_unique<History>(m_history.history().frames().capacity());
    const record::Room room{m_loaded->frames().capacity(), FrameStore::kLatestTime};
    m_load = std::make_unique<record::RecordingLoad>(
        path, room, [history = m_loaded.get()](std::span<const record::CsvRow> rows) {
            // The reader has checked each reading lies in 0 to 65535.
            StoredReadings stored;
            for (const record::CsvRow &row : rows) {
                std::copy(row.readings.begin(), row.readings.end(), stored.begin());
                history->append(stored, row.microseconds);
            }
        });
    m_progress->setValue(0);
    m_progress->show();
    m_cancel->show();
    // The focus goes from Open… to Cancel while the file is read, and back
    // after, as with Start and Stop.
    if (window()->focusWidget() == m_open)
        m_cancel->setFocus(Qt::OtherFocusReason);
    m_loadTimer.start();
    updateButtons();
}

void RecordingPanel::onLoadTick()
{
    // The bar runs to 1000, so a quarter of the file read sets it to 250.
    m_progress->setValue(static_cast<int>(m_load->fractionRead() * m_progress->maximum()));
    if (m_load->finished())
        finishOpening();
}

std::unique_ptr<History> RecordingPanel::endOpening()
{
    m_loadTimer.stop();
    m_load.reset(); // the load's thread is over before what it filled is handed on
    updateButtons();
    if (window()->focusWidget() == m_cancel && m_open->isEnabled())
        m_open->setFocus(Qt::OtherFocusReason);
    m_progress->hide();
    m_cancel->hide();
    return std::move(m_loaded);
}

void RecordingPanel::finishOpening()
{
    const record::LoadResult result = m_load->result();
    std::unique_ptr<History> loaded = endOpening();
    switch (result.outcome) {
    case record::LoadResult::Outcome::Cancelled:
        break;
    case record::LoadResult::Outcome::Refused:
        m_showMessage(window(), result.error);
        break;
    case record::LoadResult::Outcome::Loaded: {
        if (!m_history.showsRecording())
            m_liveTitle = window()->windowTitle();
        const QString name = QFileInfo(m_openPath).fileName();
        m_history.showRecording(std::move(*loaded), result.firstFrame.value_or(std::chrono::system_clock::time_point{}),
                                name);
        m_chart.pause();
        m_chart.setSpan(ChartWidget::kWholeHistory);
        window()->setWindowTitle(QStringLiteral("%1 — %2").arg(name, m_liveTitle));
        m_notice.showNotice(openedNote(m_openPath, result, m_history.history().frames()));
        updateStatus();
        updateButtons();
        break;
    }
    }
    emit openEnded();
}

void RecordingPanel::onRunStarted()
{
    // Start returns the history to the live run, from a file still being
    // read too: what it held would otherwise take the run's place.
    if (opening()) {
        endOpening();
        emit openEnded();
    }
    if (m_history.showsRecording())
        return;
    if (!m_liveTitle.isEmpty())
        window()->setWindowTitle(m_liveTitle);
    m_liveTitle.clear();
    m_notice.showNotice(QString());
    updateStatus();
}

} // namespace vantrel::history
