/*
 * Builds the window around one chart and keeps its controls in step with it. Commands go to the
 * chart, and its signals come back to set the span list, the buttons and the readout, so the
 * chart's state is the one that counts. Saving goes from a button through a file dialog that does
 * not block to a writer, whose outcome is shown as a notice. The chart has to exist before the
 * legends and the command row are built, since both connect to it.
 */
#include "history/HistoryWindow.h"

#include "history/ChannelLines.h"
#include "history/ChartWidget.h"
#include "history/FileDialogs.h"
#include "history/NoticeLabel.h"
#include "history/PictureLegend.h"
#include "history/RunHistory.h"
#include "history/SavedData.h"
#include "history/Strips.h"
#include "look/AccessibleFactory.h"
#include "look/ChoiceList.h"
#include "look/EnterClicksButton.h"
#include "look/WindowAccessible.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

namespace vantrel::history {

namespace {

const QString kNoCursor = QStringLiteral("Click the chart, or press Left or Right in it, to read a frame.");

// Gives a span in the largest unit that suits it: 120,000,000 µs is "2 min", but 90,000,000 is no
// whole number of minutes and becomes "90 s"; 1,500,000 is "1.5 s" and 12,345 is "12.3 ms". The
// whole history is tested for first, as it is a choice of its own and not a length to print.
QString spanText(Microseconds span)
{
    if (span == ChartWidget::kWholeHistory)
        return QStringLiteral("Whole history");
    if (span >= 60'000'000 && span % 60'000'000 == 0)
        return QStringLiteral("%1 min").arg(span / 60'000'000);
    if (span >= 1'000'000)
        return QStringLiteral("%1 s").arg(static_cast<double>(span) / 1e6);
    return QStringLiteral("%1 ms").arg(static_cast<double>(span) / 1e3, 0, 'g', 3);
}

} // namespace

HistoryWindow::HistoryWindow(RunHistory &history, QWidget *parent) : QWidget(parent, Qt::Window), m_history(history)
{
    installAccessibleFactoryOnce<&accessibleFor<HistoryWindow, WindowAccessible>>();
    setObjectName(QStringLiteral("frmHistory"));
    m_chart = new ChartWidget(history, this);

    auto *layout = new QVBoxLayout(this);
    m_commandRow = new QHBoxLayout;
    // Added while still empty, to hold the top place; buildCommandRow() fills it later.
    layout->addLayout(m_commandRow);
    m_notice = new NoticeLabel(this);
    m_notice->setObjectName(QStringLiteral("Notice"));
    layout->addWidget(m_notice);
    auto *middle = new QHBoxLayout;
    middle->addWidget(m_chart, 1);
    middle->addWidget(buildLegends());
    layout->addLayout(middle, 1);
    m_readout = new QLabel(kNoCursor, this);
    m_readout->setObjectName(QStringLiteral("Readout"));
    m_readout->setTextFormat(Qt::PlainText);
    m_readout->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_readout);
    buildCommandRow();

    connect(m_chart, &ChartWidget::liveChanged, this, &HistoryWindow::updateLiveButtons);
    // Whether Live can be pressed also depends on showsRecording(), which liveChanged does not
    // report. The chart connected to runStarted in its own constructor, and Qt calls slots in the
    // order they were connected, so the chart has already started its new run when the buttons are
    // updated.
    connect(&m_history, &RunHistory::runStarted, this, &HistoryWindow::updateLiveButtons);
    connect(m_chart, &ChartWidget::spanChanged, this, &HistoryWindow::onSpanChanged);
    connect(m_chart, &ChartWidget::cursorMoved, this, &HistoryWindow::onCursorMoved);
    // The signals tell of changes only, so the controls are given their first state by hand.
    onSpanChanged(m_chart->span());
    updateLiveButtons();
    resize(1000, 600);
}

void HistoryWindow::buildCommandRow()
{
    auto *spanCaption = new QLabel(QStringLiteral("&Span"), this);
    m_span = new ChoiceList(this);
    m_span->setObjectName(QStringLiteral("Span"));
    m_span->setAccessibleName(QStringLiteral("Span"));
    // Each entry carries its span as data: onSpanChosen() reads it back and onSpanChanged()
    // searches by it, so the text can change freely.
    for (const Microseconds span : ChartWidget::kSpans)
        m_span->addItem(spanText(span), QVariant::fromValue(span));
    spanCaption->setBuddy(m_span); // for its shortcut
    // activated comes only from the user's choice, not from setCurrentIndex(); onSpanChanged() can
    // therefore set the list without sending the span back to the chart.
    connect(m_span, &QComboBox::activated, this, &HistoryWindow::onSpanChosen);
    m_zoomedSpan = new QLabel(this);
    m_zoomedSpan->setObjectName(QStringLiteral("ZoomedSpan"));
    m_zoomedSpan->hide();

    m_pause = new QPushButton(QStringLiteral("Pause"), this);
    m_pause->setObjectName(QStringLiteral("Pause"));
    m_live = new QPushButton(QStringLiteral("Live"), this);
    m_live->setObjectName(QStringLiteral("Live"));
    auto *savePictureButton = new QPushButton(QStringLiteral("Save Picture…"), this);
    savePictureButton->setObjectName(QStringLiteral("SavePicture"));
    auto *saveDataButton = new QPushButton(QStringLiteral("Save Data…"), this);
    saveDataButton->setObjectName(QStringLiteral("SaveData"));
    for (QPushButton *button : {m_pause, m_live, savePictureButton, saveDataButton}) {
        button->setAutoDefault(false);
        button->setDefault(false);
        EnterClicksButton::install(button);
    }
    // Neither button changes its own state here: the chart reports liveChanged, and
    // updateLiveButtons() follows, as it does when a key pauses the chart.
    connect(m_pause, &QPushButton::clicked, m_chart, &ChartWidget::pause);
    connect(m_live, &QPushButton::clicked, m_chart, &ChartWidget::goLive);
    connect(savePictureButton, &QPushButton::clicked, this, [this] {
        saveOnRequest(QStringLiteral("Save Picture"), QStringLiteral("png"), QStringLiteral("PNG images (*.png)"),
                      [this](const QString &path) { return savePictureTold(path); });
    });
    connect(saveDataButton, &QPushButton::clicked, this, [this] {
        saveOnRequest(QStringLiteral("Save Data"), QStringLiteral("csv"), QStringLiteral("CSV files (*.csv)"),
                      [this](const QString &path) { return saveDataTold(path); });
    });

    m_commandRow->addWidget(spanCaption);
    m_commandRow->addWidget(m_span);
    m_commandRow->addWidget(m_zoomedSpan);
    m_commandRow->addWidget(m_pause);
    m_commandRow->addWidget(m_live);
    m_commandRow->addWidget(savePictureButton);
    m_commandRow->addWidget(saveDataButton);
    m_commandRow->addStretch(1);
    // The commands, then the chart, then the legends.
    const std::array<QWidget *, 6> order{m_span, m_pause, m_live, savePictureButton, saveDataButton, m_chart};
    // Each call puts the second widget right after the first, so the pairs have to be taken from
    // front to back.
    for (std::size_t i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

// Makes one group for each strip, with a box for each of its channels and one for its automatic
// axis. The boxes act on the chart directly, so the window keeps no pointers to them.
QWidget *HistoryWindow::buildLegends()
{
    auto *legends = new QWidget(this);
    auto *column = new QVBoxLayout(legends);
    column->setContentsMargins(0, 0, 0, 0);
    for (int s = 0; s < static_cast<int>(kStrips.size()); ++s) {
        const Strip &strip = kStrips[static_cast<std::size_t>(s)];
        auto *group = new QGroupBox(QString::fromLatin1(strip.title), legends);
        auto *entries = new QVBoxLayout(group);
        for (const int channel : strip.channels()) {
            auto *entry = new QCheckBox(channelName(channel), group);
            entry->setObjectName(QStringLiteral("Show ") + channelName(channel));
            entry->setIcon(QIcon(lineSample(channel)));
            entry->setIconSize(kLineSampleSize);
            // Set before the signal is connected, so that showing the chart's present state does
            // not call back into the chart.
            entry->setChecked(m_chart->channelShown(channel));
            connect(entry, &QCheckBox::toggled, m_chart,
                    [this, channel](bool on) { m_chart->setChannelShown(channel, on); });
            entries->addWidget(entry);
        }
        auto *automatic = new QCheckBox(QStringLiteral("Auto"), group);
        automatic->setObjectName(QStringLiteral("Auto ") + QString::fromLatin1(strip.title));
        automatic->setToolTip(QStringLiteral("Fit the axis to the span in view"));
        connect(automatic, &QCheckBox::toggled, m_chart, [this, s](bool on) { m_chart->setAutoAxis(s, on); });
        entries->addWidget(automatic);
        entries->addStretch(1);
        column->addWidget(group, 1);
    }
    return legends;
}

// Puts a row right above the notice, below rows added earlier. The command row is at 0 and the
// notice at 1, so the first row added takes 1 and the next takes 2. The cast relies on the
// constructor having given the window a QVBoxLayout.
void HistoryWindow::addRow(QWidget *row)
{
    auto *column = static_cast<QVBoxLayout *>(layout());
    column->insertWidget(column->indexOf(m_notice), row);
}

// Only passes the choice on; the list and the label beside it are set when the chart reports
// spanChanged.
void HistoryWindow::onSpanChosen(int index)
{
    m_chart->setSpan(m_span->itemData(index).value<Microseconds>());
}

void HistoryWindow::onSpanChanged(Microseconds span)
{
    // The list offers its spans alone: one reached by zooming shows beside
    // it, and describes it to assistive technology, while none is chosen.
    const int index = m_span->findData(QVariant::fromValue(span));
    // findData() gives -1 for a span that is not in the list, and setting -1 leaves nothing
    // chosen.
    m_span->setCurrentIndex(index);
    const QString zoomed = index < 0 ? QStringLiteral("Zoomed to %1").arg(spanText(span)) : QString();
    m_zoomedSpan->setText(zoomed);
    m_zoomedSpan->setVisible(!zoomed.isEmpty());
    // Written only when it differs, so that assistive technology is not told of a change that is
    // none.
    if (m_span->accessibleDescription() != zoomed)
        m_span->setAccessibleDescription(zoomed);
}

void HistoryWindow::updateLiveButtons()
{
    // While live, only Pause can be pressed; paused on a run, only Live; paused on a recording,
    // neither.
    const bool canPause = m_chart->isLive();
    const bool canGoLive = !canPause && !m_history.showsRecording(); // a file has nothing live to follow
    // The focus goes to the button that can be pressed, as with Start and Stop.
    if (canPause)
        m_pause->setEnabled(true);
    if (canGoLive)
        m_live->setEnabled(true);
    // The other button was enabled above because a disabled widget cannot take the focus.
    if (m_pause->hasFocus() && !canPause && canGoLive)
        m_live->setFocus(Qt::OtherFocusReason);
    if (m_live->hasFocus() && !canGoLive && canPause)
        m_pause->setFocus(Qt::OtherFocusReason);
    // Disabling comes last: Qt moves the focus away from a widget that is disabled while holding
    // it, and it could land on some other control.
    m_pause->setEnabled(canPause);
    m_live->setEnabled(canGoLive);
}

void HistoryWindow::onCursorMoved()
{
    const QString text = m_chart->cursorText();
    // The text is empty without a cursor, and the hint then takes its place.
    m_readout->setText(text.isEmpty() ? kNoCursor : text);
}

// Writes the chart as a PNG. QSaveFile collects the data apart from the target and replaces it
// only in commit(), so a failure at any step leaves a file already there as it was. `error` may be
// null.
bool HistoryWindow::savePicture(const QString &path, QString *error)
{
    QSaveFile file(path);
    const QImage picture = savedPicture(*m_chart);
    if (file.open(QIODevice::WriteOnly) && picture.save(&file, "PNG") && file.commit())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

bool HistoryWindow::saveData(const QString &path, QString *error) const
{
    QSaveFile file(path);
    const std::string text = savedData(m_history, m_chart->visibleFrames());
    // Fewer bytes written than asked, or -1 for an error, ends the chain before commit(), so no
    // partial file takes the target's place.
    if (file.open(QIODevice::WriteOnly) &&
        file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size()) && file.commit())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

QString HistoryWindow::savePictureTold(const QString &path)
{
    QString error;
    if (!savePicture(path, &error))
        return QStringLiteral("Could not save the picture to %1: %2.").arg(path, error);
    return QStringLiteral("Saved the picture to %1.").arg(path);
}

QString HistoryWindow::saveDataTold(const QString &path) const
{
    // saveData() asks for the visible frames again. Both get the same ones, because a run is
    // polled from the event loop, which does not turn between the two calls.
    const FrameSpan saved = m_chart->visibleFrames();
    QString error;
    if (!saveData(path, &error))
        return QStringLiteral("Could not save the data to %1: %2.").arg(path, error);
    const FrameStore &frames = m_history.history().frames();
    // `end` is one past the last frame, so a span from 10 to 14 is 4 rows and lasts from the time
    // of frame 10 to that of frame 13. An empty span has no last frame to ask about and counts as
    // 0; a single row also gives 0.0 s.
    const Microseconds time = saved.empty() ? 0 : frames.time(saved.end - 1) - frames.time(saved.first);
    // As a recording's figures are shown.
    return QStringLiteral("Saved the data to %1: %2 rows, %3 s.")
        .arg(path)
        .arg(saved.size())
        .arg(static_cast<double>(time) / 1e6, 0, 'f', 1);
}

void HistoryWindow::saveOnRequest(const QString &title, const QString &suffix, const QString &filter,
                                  std::function<QString(const QString &)> save)
{
    // ask() returns at once and `save` runs when a file has been chosen, which is why it is moved
    // into the callback. A live chart moves on meanwhile, so what is saved is the view at that
    // moment, not the one when the button was pressed.
    SaveFileDialog::ask(this, title, filter, suffix,
                        [this, save = std::move(save)](const QString &path) { m_notice->showNotice(save(path)); });
}

} // namespace vantrel::history
