#pragma once

// The History window: the chart of the run's frames with its span, Pause
// and Live, the legends that show and hide channels and set each strip's
// axis, the cursor's readout, and the picture and data saved on request.
// Modeless and resizable; the main window opens it and it goes with it.

#include "history/FrameStore.h"

#include <QWidget>

#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;

namespace vantrel::history {

class ChartWidget;
class RunHistory;

class HistoryWindow : public QWidget {
    Q_OBJECT
public:
    // Shows a modal message over `parent`, as every message of the program is shown.
    using ShowMessage = std::function<void(QWidget *parent, const QString &text)>;

    HistoryWindow(RunHistory &history, ShowMessage showMessage, QWidget *parent = nullptr);

    [[nodiscard]] ChartWidget &chart() { return *m_chart; }
    // The row of commands above the chart; more can join it at its end.
    [[nodiscard]] QHBoxLayout &commandRow() { return *m_commandRow; }

    // What Save Picture… and Save Data… write once a file is chosen; false
    // (with the reason in `error`) if it could not be written.
    bool savePicture(const QString &path, QString *error = nullptr);
    bool saveData(const QString &path, QString *error = nullptr) const;

private:
    void buildCommandRow();
    QWidget *buildLegends();
    void onSpanChosen(int index);
    void onSpanChanged(Microseconds span);
    void onLiveChanged(bool live);
    void onCursorMoved();
    // Asks for a file with the standard dialog, then writes it with `save`;
    // a failure is told in a message naming `what` and why.
    void saveOnRequest(const QString &title, const QString &suffix, const QString &filter, const QString &what,
                       const std::function<bool(const QString &path, QString *error)> &save);
    [[nodiscard]] QString defaultPath(const QString &suffix) const;

    RunHistory &m_history;
    ShowMessage m_showMessage;
    ChartWidget *m_chart = nullptr;
    QHBoxLayout *m_commandRow = nullptr;
    QComboBox *m_span = nullptr;
    QPushButton *m_pause = nullptr;
    QPushButton *m_live = nullptr;
    QLabel *m_readout = nullptr;
};

} // namespace vantrel::history
