#include "history/RecordingPanel.h"

#include "history/ChartWidget.h"
#include "history/History.h"
#include "history/NoticeLabel.h"
#include "look/EnterClicksButton.h"
#include "history/RunHistory.h"
#include "record/RecordingLoad.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <algorithm>

namespace vantrel::history {

namespace {

const QString kRecordCaption = QStringLiteral("Record…");
const QString kStopRecordingCaption = QStringLiteral("Stop Recording");
const QString kFileFilter = QStringLiteral("Recordings (*.csv);;All files (*)");
// How often the progress bar follows a file being read.
constexpr std::chrono::milliseconds kLoadTick{50};

QPushButton *button(const QString &caption, const QString &objectName, QWidget *parent)
{
    auto *pushButton = new QPushButton(caption, parent);
    pushButton->setObjectName(objectName);
    pushButton->setAccessibleName(caption);
    EnterClicksButton::install(pushButton);
    return pushButton;
}

QString documentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() || !QDir(documents).exists() ? QDir::homePath() : documents;
}

} // namespace

RecordingPanel::RecordingPanel(RecordingSession &session, RunHistory &history, ChartWidget &chart,
                               ShowMessage showMessage, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_history(history)
    , m_chart(chart)
    , m_showMessage(std::move(showMessage))
{
    m_record = button(kRecordCaption, QStringLiteral("Record"), this);
    m_open = button(QStringLiteral("Open…"), QStringLiteral("Open"), this);
    m_cancel = button(QStringLiteral("Cancel"), QStringLiteral("CancelOpen"), this);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("RecordingStatus"));
    m_notice = new NoticeLabel(this);
    m_notice->setObjectName(QStringLiteral("RecordingNotice"));
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("OpenProgress"));
    m_progress->setAccessibleName(QStringLiteral("Opening"));
    m_progress->setRange(0, 1000);
    m_progress->hide();
    m_cancel->hide();

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_record);
    row->addWidget(m_open);
    row->addWidget(m_status, 1);
    row->addWidget(m_progress);
    row->addWidget(m_cancel);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addLayout(row);
    column->addWidget(m_notice);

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
    connect(&m_session, &RecordingSession::failed, m_notice, &NoticeLabel::showNotice);
    connect(&m_history, &RunHistory::runStarted, this, &RecordingPanel::onRunStarted);
    m_loadTimer.setInterval(kLoadTick);
    connect(&m_loadTimer, &QTimer::timeout, this, &RecordingPanel::onLoadTick);
    updateStatus();
    updateButtons();
}

RecordingPanel::~RecordingPanel() = default;

QString RecordingPanel::defaultRecordingPath()
{
    const QString name = QDateTime::currentDateTime().toString(QStringLiteral("'vantrel-'yyyyMMdd-HHmmss'.csv'"));
    return QDir(documentsFolder()).filePath(name);
}

void RecordingPanel::setRunInProgress(bool running)
{
    m_runInProgress = running;
    updateButtons();
}

void RecordingPanel::updateButtons()
{
    const bool recording = m_session.recording();
    m_record->setText(recording ? kStopRecordingCaption : kRecordCaption);
    m_record->setAccessibleName(m_record->text());
    m_record->setEnabled(recording || (m_runInProgress && !m_history.showsRecording()));
    m_open->setEnabled(!m_runInProgress && !recording && !opening());
}

void RecordingPanel::updateStatus()
{
    m_status->setText(m_session.path().isEmpty() ? QString() : m_session.progressText());
}

void RecordingPanel::onRecordClicked()
{
    if (m_session.recording()) {
        m_session.stop();
        return;
    }
    // Opened without a loop of its own, so the run goes on meanwhile; the
    // dialog asks before replacing a file.
    auto *dialog = new QFileDialog(this, QStringLiteral("Record"), documentsFolder(), kFileFilter);
    dialog->selectFile(QFileInfo(defaultRecordingPath()).fileName());
    dialog->setObjectName(QStringLiteral("RecordDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this, &RecordingPanel::record);
    dialog->open();
}

void RecordingPanel::record(const QString &path)
{
    // The run may have ended while the dialog was open.
    if (!m_runInProgress || m_history.showsRecording())
        return;
    QString error;
    m_notice->showNotice(QString());
    if (!m_session.start(path, &error))
        m_notice->showNotice(QStringLiteral("Cannot record: %1.").arg(error));
}

void RecordingPanel::onOpenClicked()
{
    auto *dialog = new QFileDialog(this, QStringLiteral("Open Recording"), documentsFolder(), kFileFilter);
    dialog->setObjectName(QStringLiteral("OpenDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this, &RecordingPanel::open);
    dialog->open();
}

void RecordingPanel::open(const QString &path)
{
    if (m_runInProgress || opening())
        return;
    m_notice->showNotice(QString());
    m_openPath = path;
    // Read beside the history shown, which stays as it is unless the whole
    // file is good.
    m_loaded = std::make_unique<History>(m_history.history().frames().capacity());
    m_load = std::make_unique<record::RecordingLoad>(
        path, m_loaded->frames().capacity(), [history = m_loaded.get()](std::span<const CsvRow> rows) {
            // The reader has checked each reading lies in 0 to 65535.
            StoredReadings stored;
            for (const CsvRow &row : rows) {
                std::copy(row.readings.begin(), row.readings.end(), stored.begin());
                history->append(stored, row.microseconds);
            }
        });
    m_progress->setValue(0);
    m_progress->show();
    m_cancel->show();
    m_loadTimer.start();
    updateButtons();
}

void RecordingPanel::onLoadTick()
{
    m_progress->setValue(static_cast<int>(m_load->fractionRead() * m_progress->maximum()));
    if (m_load->finished())
        finishOpening();
}

void RecordingPanel::finishOpening()
{
    m_loadTimer.stop();
    m_progress->hide();
    m_cancel->hide();
    const record::LoadResult result = m_load->result();
    m_load.reset();
    std::unique_ptr<History> loaded = std::move(m_loaded);
    updateButtons();
    switch (result.outcome) {
    case record::LoadResult::Outcome::Cancelled: break;
    case record::LoadResult::Outcome::Refused: m_showMessage(window(), result.error); break;
    case record::LoadResult::Outcome::Loaded: {
        if (!m_history.showsRecording())
            m_liveTitle = window()->windowTitle();
        const QString name = QFileInfo(m_openPath).fileName();
        m_history.showRecording(std::move(*loaded), result.firstFrame.value_or(std::chrono::system_clock::time_point{}),
                                name);
        m_chart.pause();
        m_chart.setSpan(ChartWidget::kWholeHistory);
        window()->setWindowTitle(QStringLiteral("%1 — %2").arg(name, m_liveTitle));
        m_notice->showNotice(record::loadNote(m_openPath, result));
        updateButtons();
        break;
    }
    }
    emit openEnded();
}

void RecordingPanel::onRunStarted()
{
    // Start returns the history to the live run.
    if (m_history.showsRecording())
        return;
    if (!m_liveTitle.isEmpty())
        window()->setWindowTitle(m_liveTitle);
    m_liveTitle.clear();
    m_notice->showNotice(QString());
}

} // namespace vantrel::history
