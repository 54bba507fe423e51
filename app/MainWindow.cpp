#include "app/MainWindow.h"

#include "about/AboutDialog.h"
#include "app/ApplicationIcon.h"
#include "app/ApplicationTitle.h"
#include "app/MainLayout.h"
#include "app/MessageBox.h"
#include "app/PortNumberText.h"
#include "app/RunTexts.h"
#include "app/widgets/NumberList.h"
#include "app/widgets/OptionGroup.h"
#include "app/widgets/ReadingsList.h"
#include "app/widgets/StatusLine.h"
#include "history/HistoryWindow.h"
#include "history/RecordingPanel.h"
#include "link/AcquisitionRun.h"
#include "look/EnterClicksButton.h"
#include "look/Fonts.h"
#include "look/Twips.h"
#include "look/WindowPlacement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace vantrel {

namespace {

constexpr std::int16_t kStartupPortNumber = 2;
constexpr std::int16_t kHighestPortNumber = 99;
// What the field falls back to after a number that does not convert.
constexpr std::int16_t kFallbackPortNumber = 1;

// The range options list the ranges in their own order, each with its written form.
constexpr bool optionsMatchRanges()
{
    for (std::size_t i = 0; i < kRanges.size(); ++i)
        if (std::string_view(layout::kRangeOptions[i].text) != kRanges[i].writtenForm)
            return false;
    return true;
}
static_assert(layout::kRangeOptions.size() == kRanges.size() && optionsMatchRanges());

QRect pixels(const layout::Box &box)
{
    return twipsRect(box.left, box.top, box.width, box.height);
}

template <typename Widget>
Widget *place(QWidget *parent, const layout::Control &control)
{
    auto *widget = new Widget(parent);
    widget->setObjectName(QString::fromLatin1(control.name));
    widget->setGeometry(pixels(control.box));
    return widget;
}

template <typename Label = QLabel>
Label *placeLabel(QWidget *parent, const layout::Control &control, Qt::Alignment alignment)
{
    auto *label = place<Label>(parent, control);
    label->setTextFormat(Qt::PlainText);
    label->setText(QString::fromLatin1(control.text));
    label->setAlignment(alignment | Qt::AlignVCenter);
    return label;
}

// Neither button is the window's default: Enter in the port field must not
// start a run. Enter on a focused button presses that button.
QPushButton *placeButton(QWidget *parent, const layout::Control &control)
{
    auto *button = place<QPushButton>(parent, control);
    button->setText(QString::fromLatin1(control.text));
    button->setAutoDefault(false);
    button->setDefault(false);
    EnterClicksButton::install(button);
    return button;
}

} // namespace

Main::Main(QWidget *parent) : QMainWindow(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kApplicationTitle);
    setWindowIcon(applicationIcon());
    setFont(defaultFont());
    // A fixed single border: minimise and close, no maximise.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    // The layout's client area lies below the menu bar; the window takes whatever size that makes.
    auto *client = new QWidget(this);
    client->setFixedSize(pixels(layout::kClientArea).size());
    setCentralWidget(client);
    buildSettingsArea(client);
    buildChannelRows(client);
    buildMenus();
    setTabOrderOfControls();
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    load();

    m_focusTracking =
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { onFocusChanged(now); });
    cmdOpenLink->setFocus();
    adjustSize();
    placeOnScreen();
}

void Main::placeOnScreen()
{
    // The window's own area is centred; its frame is not known before it is shown.
    const QRect available = screen()->availableGeometry();
    const QRect centred = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), available);
    if (available.contains(centred)) {
        setGeometry(centred);
        return;
    }
    // Larger than the screen (a large scale factor on a small screen):
    // centring would push the title bar and the menus off its top and left,
    // so along a side that does not fit the frame starts at the screen's edge.
    move(size().width() <= available.width() ? centred.left() : available.left(),
         size().height() <= available.height() ? centred.top() : available.top());
}

void Main::placeBesideThisWindow(QWidget &window) const
{
    // A window not yet shown has no frame: its frame is taken to be as this one's.
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                           frame.bottom() - client.bottom());
    int settingsBottom = frame.top();
    for (const QWidget *control :
         std::initializer_list<const QWidget *>{txtComPort, cboCombo1, m_rangeOptions[0], m_rangeOptions[1],
                                                m_rangeOptions[2], m_rangeOptions[3], cmdOpenLink, cmdBreak})
        settingsBottom = std::max(settingsBottom, control->mapToGlobal(QPoint(0, control->height() - 1)).y());
    const MainWindowArea area{frame, QRect(frame.left(), frame.top(), frame.width(), settingsBottom - frame.top() + 1)};
    const QRect placed = placeBeside(area, window.size().grownBy(margins), window.minimumSizeHint().grownBy(margins),
                                     screen()->availableGeometry());
    window.resize(placed.size().shrunkBy(margins));
    window.move(placed.topLeft());
}

Main::~Main()
{
    // The focus moves as the widgets go, after this window has ceased to be one.
    disconnect(m_focusTracking);
    // Before the history it draws, which goes with this window's members,
    // ahead of the child widgets.
    delete m_historyWindow;
}

void Main::buildSettingsArea(QWidget *client)
{
    QLabel *portCaption = placeLabel(client, layout::kPortCaption, Qt::AlignHCenter);
    txtComPort = place<QLineEdit>(client, layout::kPortField);
    txtComPort->setText(QString::fromLatin1(layout::kPortField.text));
    portCaption->setBuddy(txtComPort); // names the field for assistive technology

    QLabel *frequencyCaption = placeLabel(client, layout::kFrequencyCaption, Qt::AlignLeft);
    cboCombo1 = place<NumberList>(client, layout::kFrequencyList);
    for (const FrequencyEntry &frequency : kFrequencies)
        cboCombo1->addItem(QString::fromLatin1(frequency.writtenForm));
    cboCombo1->setCurrentIndex(-1);
    // Named by its caption, which stays no buddy: a label would be spoken
    // in place of the current choice, the list's value.
    cboCombo1->setAccessibleName(frequencyCaption->text());

    for (std::size_t i = 0; i < m_rangeOptions.size(); ++i)
        m_rangeOptions[i] = place<QRadioButton>(client, layout::kRangeOptions[i]);
    // Before the options' texts, which may fix how assistive technology sees them.
    new OptionGroup(kRangeGroupName, {m_rangeOptions.begin(), m_rangeOptions.end()}, client);
    for (std::size_t i = 0; i < m_rangeOptions.size(); ++i)
        m_rangeOptions[i]->setText(QString::fromLatin1(layout::kRangeOptions[i].text));

    cmdOpenLink = placeButton(client, layout::kStartButton);
    cmdOpenLink->setCursor(Qt::CrossCursor);
    cmdBreak = placeButton(client, layout::kStopButton);
    cmdBreak->setEnabled(false);

    lblStatus = placeLabel<StatusLine>(client, layout::kStatusLine, Qt::AlignHCenter);
    lblStatus->setFont(statusFont());
    lblStatus->setDetails([this] { return m_runState.details(); });

    connect(txtComPort, &QLineEdit::textChanged, this, &Main::onPortTextChanged);
    connect(cboCombo1, &QComboBox::activated, this, &Main::onFrequencyChosen);
    for (std::size_t i = 0; i < m_rangeOptions.size(); ++i)
        connect(m_rangeOptions[i], &QRadioButton::toggled, this, [this, range = kRanges[i].range](bool checked) {
            if (checked)
                onRangeChosen(range);
        });
    connect(cmdOpenLink, &QPushButton::clicked, this, &Main::onStartClicked);
    connect(cmdBreak, &QPushButton::clicked, this, &Main::onStopClicked);
}

void Main::buildChannelRows(QWidget *client)
{
    std::array<QLabel *, kChannelCount> captions{};
    for (std::size_t k = 0; k < captions.size(); ++k) {
        const layout::ChannelRow &row = layout::kChannelRows[k];
        captions[k] = new QLabel(QString::fromLatin1(row.caption), client);
        captions[k]->setObjectName(QString::fromLatin1(row.captionControl));
        captions[k]->setTextFormat(Qt::PlainText);
        captions[k]->setGeometry(pixels({layout::kCaptionLeft, row.readingTop, row.captionWidth, layout::kRowHeight}));
    }
    m_channels = new ChannelDisplay(client);
    m_channels->setObjectName(QStringLiteral("channels"));
    m_channels->setGeometry(pixels(layout::kChannelDisplay));
    for (std::size_t k = 0; k < captions.size(); ++k)
        m_channels->setCaption(static_cast<int>(k), captions[k]);
    m_readings = new ReadingsList(*m_channels, client); // above the rows, which its frame surrounds
    m_readings->setObjectName(QStringLiteral("readings"));
    m_readings->setGeometry(pixels(layout::kReadingsFrame));
}

void Main::buildMenus()
{
    QMenu *fileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    fileMenu->setObjectName(QStringLiteral("File_Menu"));
    // An ordinary item that does nothing when chosen.
    fileMenu->addAction(QStringLiteral("------"))->setObjectName(QStringLiteral("Spacer"));
    QAction *exit = fileMenu->addAction(QStringLiteral("Exit"));
    exit->setObjectName(QStringLiteral("File_Close"));
    connect(exit, &QAction::triggered, this, &Main::close);

    QMenu *viewMenu = menuBar()->addMenu(QStringLiteral("&View"));
    viewMenu->setObjectName(QStringLiteral("View_Menu"));
    QAction *history = viewMenu->addAction(QStringLiteral("&History"));
    history->setObjectName(QStringLiteral("View_History"));
    history->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    connect(history, &QAction::triggered, this, [this] { (void)showHistory(); });

    // No sub-items: choosing it opens the dialog at once.
    QAction *about = menuBar()->addAction(QStringLiteral("&About"));
    about->setObjectName(QStringLiteral("About_Menu"));
    connect(about, &QAction::triggered, this, &Main::onAboutChosen);
}

void Main::setTabOrderOfControls()
{
    const std::array<QWidget *, 9> order{cmdBreak,          cmdOpenLink,       txtComPort,
                                         cboCombo1,         m_rangeOptions[0], m_rangeOptions[1],
                                         m_rangeOptions[2], m_rangeOptions[3], m_readings};
    for (std::size_t i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void Main::load()
{
    for (int k = 0; k < layout::kHalfFilledRows; ++k)
        m_channels->setBarWidth(k, ChannelDisplay::trackWidth() / 2);
    m_settings.ComPort = kStartupPortNumber;
    txtComPort->setText(QString::number(m_settings.ComPort)); // the change handler reads it back
}

void Main::setStatus(const QString &text)
{
    if (text == lblStatus->text())
        return; // set again on every frame: measuring the text there would be wasted
    lblStatus->setText(text);
    fitStatusLine();
    lblStatus->announce();
}

// A status text wider than the laid-out box widens the label about its own
// centre, so that every status stays readable; everything else keeps its place.
void Main::fitStatusLine()
{
    const QRect laidOut = pixels(layout::kStatusLine.box);
    const int needed = lblStatus->fontMetrics().horizontalAdvance(lblStatus->text());
    if (needed <= laidOut.width()) {
        lblStatus->setGeometry(laidOut);
        return;
    }
    const int clientWidth = centralWidget()->width();
    const int width = std::min(needed, clientWidth);
    const double centre = laidOut.left() + laidOut.width() / 2.0;
    const int left = std::clamp(static_cast<int>(std::lround(centre - width / 2.0)), 0, clientWidth - width);
    lblStatus->setGeometry(left, laidOut.top(), width, laidOut.height());
}

void Main::showReading(int channel, Reading value)
{
    m_channels->setReadingText(channel, QString::number(value));
    m_channels->setBarWidth(channel, std::floor(ChannelDisplay::trackWidth() * value / m_channels->fullScale(channel)));
}

void Main::setRunning(bool running)
{
    // The focus follows the one button that can be pressed, but only from
    // the other button: a user in the settings stays there. It moves before
    // the button that has it is disabled, or the toolkit would pass it on
    // to the port field first.
    if (running) {
        cmdBreak->setEnabled(true);
        if (cmdOpenLink->hasFocus())
            cmdBreak->setFocus(Qt::OtherFocusReason);
        cmdOpenLink->setEnabled(false);
    } else {
        cmdOpenLink->setEnabled(true);
        if (cmdBreak->hasFocus())
            cmdOpenLink->setFocus(Qt::OtherFocusReason);
        cmdBreak->setEnabled(false);
        // However the run ends (Stop, the unit lost, the window closed, a
        // signal), before any message about it.
        m_runState.recording().stop();
    }
    if (m_recordingPanel)
        m_recordingPanel->setRunInProgress(running);
}

void Main::showMessage(const QString &text)
{
    lblStatus->announcePending(); // the status that led to the message, before it
    vantrel::showMessage(this, text);
}

void Main::connecting()
{
    setStatus(kStatusConnecting);
}

void Main::frameReceived()
{
    setStatus(kStatusReceiving);
    m_channels->frameArriving();
}

void Main::stopped()
{
    if (m_closeRequested)
        return; // the window is going away: nothing more to show
    showMessage(kMessageStopped);
    setStatus(kStatusIdling);
}

void Main::couldNotOpen(int port, const PortProblem &problem)
{
    showRunFailed(cannotOpenMessage(port, problem));
}

void Main::lost(int port, const PortProblem &problem)
{
    showRunFailed(lostMessage(port, problem) + u'\n' + kLostNextStep);
}

void Main::showRunFailed(const QString &message)
{
    setStatus(kStatusNotConnected);
    if (!m_closeRequested)
        showMessage(message);
}

void Main::closeEvent(QCloseEvent *event)
{
    if (m_runState.inProgress()) {
        // The run sees the break, sends the stop byte and returns; the Start
        // handler then closes the window again.
        m_closeRequested = true;
        m_breakRequested = true;
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void Main::onPortTextChanged()
{
    const std::optional<std::int16_t> number = parsePortNumber(txtComPort->text());
    if (!number) {
        vantrel::showMessage(this, kMessageBadPortNumber);
        txtComPort->setText(QString::number(kFallbackPortNumber)); // stored by the nested change
        return;
    }
    if (*number > kHighestPortNumber) {
        txtComPort->setText(QString::number(kHighestPortNumber)); // stored by the nested change
        return;
    }
    m_settings.ComPort = *number;
}

void Main::onFrequencyChosen(int index)
{
    // The item's text, converted: one of the five by the way the list is filled.
    if (const std::optional<Frequency> frequency = parseFrequency(cboCombo1->itemText(index).toStdString()))
        m_settings.chooseFrequency(*frequency);
}

void Main::onRangeChosen(Range range)
{
    m_settings.chooseRange(range);
}

void Main::onStartClicked()
{
    m_runState.start(m_settings.ComPort);
    AcquisitionRun run(MSComm1, *this);
    run.showOn(*this);
    run.deliverTo(m_runState.frames());
    run.execute();
    m_runState.end();
    if (m_closeRequested)
        close(); // the close that waited for the run to end
}

void Main::onStopClicked()
{
    m_breakRequested = true;
}

history::HistoryWindow &Main::showHistory()
{
    if (!m_historyWindow) {
        // A window of its own that goes with this one; its geometry is never saved.
        m_historyWindow = new history::HistoryWindow(m_runState.history(), this);
        m_historyWindow->setWindowTitle(QStringLiteral("History — ") + kApplicationTitle);
        m_historyWindow->setWindowIcon(windowIcon());
        m_historyWindow->setFont(defaultFont());
        m_recordingPanel =
            new history::RecordingPanel(m_runState.recording(), m_runState.history(), m_historyWindow->chart(),
                                        m_historyWindow->notice(), &vantrel::showMessage, m_historyWindow);
        // Opened mid-run: Record… is for this run.
        m_recordingPanel->setRunInProgress(cmdBreak->isEnabled());
        m_historyWindow->addRow(m_recordingPanel);
        placeBesideThisWindow(*m_historyWindow);
    }
    m_historyWindow->show();
    m_historyWindow->raise();
    m_historyWindow->activateWindow();
    return *m_historyWindow;
}

void Main::onAboutChosen()
{
    // Brought to the front again, the dialog is already watched.
    connect(showAboutDialog(), &QObject::destroyed, this, &Main::onAboutClosed, Qt::UniqueConnection);
}

void Main::onAboutClosed()
{
    activateWindow();
    if (m_lastControlFocus)
        m_lastControlFocus->setFocus(Qt::OtherFocusReason);
}

void Main::onFocusChanged(QWidget *now)
{
    if (now && centralWidget()->isAncestorOf(now))
        m_lastControlFocus = now;
}

} // namespace vantrel
