#pragma once

// Record… and Open… in the History window, with what they show: the
// recording's file, rows written and time recorded, which a screen reader
// hears once the file is closed; a progress bar and Cancel while a file
// opens; and, in the window's notice, what went wrong or what a file opened
// holds.
//
// Record… records while a run is in progress and the history shows it;
// Open… reads a recording into the history, for review, while no run is.

#include "history/RecordingSession.h"
#include "look/Announcements.h"

#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

namespace vantrel::record {
class RecordingLoad;
}

namespace vantrel::history {

class ChartWidget;
class History;
class NoticeLabel;
class RunHistory;

class RecordingPanel : public QWidget {
    Q_OBJECT
public:
    // Shows a modal message over `parent`, as the program shows its messages.
    using ShowMessage = std::function<void(QWidget *parent, const QString &text)>;

    // What goes wrong, and what a file opened holds, is told in `notice`.
    RecordingPanel(RecordingSession &session, RunHistory &history, ChartWidget &chart, NoticeLabel &notice,
                   ShowMessage showMessage, QWidget *parent = nullptr);
    ~RecordingPanel() override;

    void setRunInProgress(bool running);

    // What Record… and Open… do once a file is chosen.
    void record(const QString &path);
    void open(const QString &path);
    [[nodiscard]] bool opening() const { return m_load != nullptr; }

signals:
    // A file chosen with Open… has been read, refused or cancelled (by
    // Cancel or by Start).
    void openEnded();

private:
    void onRecordClicked();
    void onOpenClicked();
    void onLoadTick();
    void onRunStarted();
    void finishOpening();
    // Stops a load, cancelled or finished; returns what it read.
    std::unique_ptr<History> endOpening();
    void updateStatus();
    void updateButtons();

    RecordingSession &m_session;
    RunHistory &m_history;
    ChartWidget &m_chart;
    NoticeLabel &m_notice;
    ShowMessage m_showMessage;
    bool m_runInProgress = false;
    QLabel *m_status;
    // What each recording holds once its file is closed, told from the status.
    Announcements m_results;
    QPushButton *m_record = nullptr;
    QPushButton *m_open = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_cancel = nullptr;

    // While a file opens: where its rows go, and the load itself.
    QString m_openPath;
    std::unique_ptr<History> m_loaded;
    std::unique_ptr<record::RecordingLoad> m_load;
    QTimer m_loadTimer;
    QString m_liveTitle;
};

} // namespace vantrel::history
