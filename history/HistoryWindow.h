#pragma once

// The History window: the chart of the run's frames with its span, Pause
// and Live, the legends that show and hide channels and set each strip's
// axis, the cursor's readout, the picture and data saved on request, and a
// notice line that tells what went wrong and what was saved. Modeless and
// resizable; the main window opens it and it goes with it.

#include "history/FrameStore.h"

#include <QWidget>

#include <array>
#include <functional>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QPushButton;

namespace vantrel {
class ChoiceList;
}

namespace vantrel::history {

class ChartWidget;
class NoticeLabel;
class RunHistory;

class HistoryWindow : public QWidget {
    Q_OBJECT
public:
    explicit HistoryWindow(RunHistory &history, QWidget *parent = nullptr);

    [[nodiscard]] ChartWidget &chart() { return *m_chart; }
    // Puts `row` under the commands, across the window, above the notice.
    void addRow(QWidget *row);
    // The line, under the commands, that tells what went wrong, and what was
    // saved or opened, without a modal box, which would hold a run in progress.
    [[nodiscard]] NoticeLabel &notice() { return *m_notice; }

    // What Save Picture… and Save Data… write once a file is chosen; false
    // (with the reason in `error`) if it could not be written.
    bool savePicture(const QString &path, QString *error = nullptr);
    bool saveData(const QString &path, QString *error = nullptr) const;

private:
    void buildCommandRow();
    QWidget *buildLegends();
    void onSpanChosen(int index);
    void onSpanChanged(Microseconds span);
    void updateLiveButtons();
    void onCursorMoved();
    // Writes the file, and says what it wrote or why it could not.
    QString savePictureTold(const QString &path);
    QString saveDataTold(const QString &path) const;
    // Asks for a file with the standard dialog, then writes it with `save`,
    // whose word on it the notice tells.
    void saveOnRequest(const QString &title, const QString &suffix, const QString &filter,
                       std::function<QString(const QString &path)> save);

    RunHistory &m_history;
    ChartWidget *m_chart = nullptr;
    QHBoxLayout *m_commandRow = nullptr;
    NoticeLabel *m_notice = nullptr;
    ChoiceList *m_span = nullptr;
    QLabel *m_zoomedSpan = nullptr;
    QPushButton *m_pause = nullptr;
    QPushButton *m_live = nullptr;
    QLabel *m_readout = nullptr;
};

} // namespace vantrel::history
