#pragma once

// The main window: settings area, Start and Stop, status line, the ten
// channel rows and the menus. It keeps the user's LinkSettings and the
// BreakRequested flag, is what an acquisition run reports to and is shown
// on, and shows the state of the run (RunState).

#include "app/RunState.h"
#include "app/widgets/ChannelDisplay.h"
#include "link/FrameStream.h"
#include "link/Protocol.h"
#include "link/RunControl.h"
#include "link/RunView.h"
#include "link/SerialComm.h"

#include <QMainWindow>
#include <QPointer>

#include <array>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace vantrel {

class ReadingsList;
class StatusLine;
namespace history {
class HistoryWindow;
class RecordingPanel;
} // namespace history

inline const QString kMessageBadPortNumber = QStringLiteral("Comport number must be a number from 1 to 99.");
// What assistive technology calls the four range options together.
inline const QString kRangeGroupName = QStringLiteral("Range");

class Main : public QMainWindow, public RunControl, public RunView {
    Q_OBJECT
public:
    explicit Main(QWidget *parent = nullptr);
    ~Main() override;

    [[nodiscard]] LinkSettings linkSettings() const override { return m_settings; }
    [[nodiscard]] bool breakRequested() const override { return m_breakRequested; }
    void clearBreakRequest() override { m_breakRequested = false; }
    void couldNotOpen(int port, const PortProblem &problem) override;
    void lost(int port, const PortProblem &problem) override;

    void setRunning(bool running) override;
    void connecting() override;
    void frameReceived() override;
    void showReading(int channel, Reading value) override;
    void stopped() override;
    void setReceiverCounts(const ReceiverCounts &counts) override { m_runState.setReceiverCounts(counts); }

    // The window is waiting for the run to end so that it can close.
    [[nodiscard]] bool closeRequested() const { return m_closeRequested; }
    void setStatus(const QString &text);
    // Modal, one OK button; returns when the user has dismissed it.
    void showMessage(const QString &text);

    [[nodiscard]] ChannelDisplay &channels() { return *m_channels; }
    [[nodiscard]] bool runInProgress() const { return m_runState.inProgress(); }
    [[nodiscard]] const SerialComm &serialComm() const { return MSComm1; }
    [[nodiscard]] SerialComm &serialComm() { return MSComm1; }
    // Every run this window starts delivers each good frame here; a consumer added goes on getting them.
    [[nodiscard]] FrameStream &frameStream() { return m_runState.frames(); }
    // Every good frame of the run in progress or the last one, kept whether or not the History window is open.
    [[nodiscard]] const history::RunHistory &runHistory() const { return m_runState.history(); }
    // What View, History does: opens the History window, or raises it.
    history::HistoryWindow &showHistory();
    // The recording Record… in the History window makes, fed beside the history.
    [[nodiscard]] const history::RecordingSession &recording() const { return m_runState.recording(); }

protected:
    // While a run is in progress the window stays until the run has ended.
    void closeEvent(QCloseEvent *event) override;

private:
    void buildSettingsArea(QWidget *client);
    void buildChannelRows(QWidget *client);
    void buildMenus();
    void setTabOrderOfControls();
    // Centred, or with its top-left on the screen when it does not fit.
    void placeOnScreen();
    // Where a window of the tool's own first opens (look/WindowPlacement.h).
    void placeBesideThisWindow(QWidget &window) const;
    void load();
    void fitStatusLine();
    // A run that could not go on: the status says so, then the message, unless the window is closing.
    void showRunFailed(const QString &message);

    void onPortTextChanged();
    void onFrequencyChosen(int index);
    void onRangeChosen(Range range);
    void onStartClicked();
    void onStopClicked();
    void onAboutChosen();
    void onAboutClosed();
    void onFocusChanged(QWidget *now);

    SerialComm MSComm1;
    LinkSettings m_settings;
    bool m_breakRequested = false;
    bool m_closeRequested = false;
    RunState m_runState;
    history::HistoryWindow *m_historyWindow = nullptr;
    history::RecordingPanel *m_recordingPanel = nullptr;

    QLineEdit *txtComPort = nullptr;
    QComboBox *cboCombo1 = nullptr;
    std::array<QRadioButton *, 4> m_rangeOptions{};
    QPushButton *cmdOpenLink = nullptr;
    QPushButton *cmdBreak = nullptr;
    StatusLine *lblStatus = nullptr;
    // The control that last had the focus: where it goes back to after the
    // About box, rather than to the menu bar that opened it.
    QPointer<QWidget> m_lastControlFocus;
    QMetaObject::Connection m_focusTracking;
    ChannelDisplay *m_channels = nullptr;
    ReadingsList *m_readings = nullptr;
};

} // namespace vantrel
