// The History window: fed by the real main window from the real simulated
// unit, and its chart worked by keys and read as pixels, by assistive
// technology and as saved data.

#include "history/ChartWidget.h"
#include "history/HistoryWindow.h"
#include "history/NoticeLabel.h"
#include "history/RunHistory.h"
#include "history/Strips.h"
#include "look/AccessibleEvents.h"
#include "record/CsvReader.h"
#include "tests/support/CaptureProcess.h"
#include "tests/support/FileDialogs.h"
#include "tests/support/HistoryFrames.h"
#include "tests/support/Notifications.h"
#include "tests/support/PaintCounter.h"
#include "tests/support/ProcessFigures.h"
#include "tests/support/RunDriver.h"
#include "tests/support/ShownWindowTest.h"
#include "tests/support/SimulatedUnit.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <memory>

using namespace std::chrono_literals;
using namespace vantrel;
using namespace vantrel::record;
using namespace vantrel::history;
using namespace vantrel::test;

namespace {

// Tests the History window by two routes. Some tests drive the real main window: a simulated unit
// sends frames, `runThrough` waits on a list of conditions and runs the action given with each,
// and what reaches the history, the chart, the notices and the saved files is compared with what
// was sent or shown. Others fill a RunHistory of their own with frames whose times are made up, so
// that seconds or a whole hour of a run are there at once, and put a bare ChartWidget over it.
// Pixels come either from `grab()`, which paints the chart afresh, or from the screen, where
// leftovers of earlier paints would still show.
constexpr Microseconds kLineFrameInterval = 1910; // about the line's full rate

// Frames a line-rate apart, each made by `readingsOf(i)`.
template <typename ReadingsOf>
void feed(RunHistory &history, FrameIndex count, ReadingsOf readingsOf)
{
    // Frame i is stamped i * 1910 µs after this moment without any waiting, so 5000 frames span
    // 9.55 s but arrive at once. The numbering starts at 0 on each call, so a test that adds
    // frames later needs a loop of its own that carries the number and the time on. The caller
    // starts the run first.
    const auto start = std::chrono::steady_clock::now();
    for (FrameIndex i = 0; i < count; ++i)
        history.receive({readingsOf(i), start + std::chrono::microseconds(i * kLineFrameInterval)});
}

// A chart of its own over `history`, on screen, at the window's usual size.
std::unique_ptr<ChartWidget> shownChart(RunHistory &history, Microseconds span)
{
    // The chart goes on reading `history` as frames come, so the history has to outlive it; the
    // tests declare the history first, which destroys it last. The chart is returned without
    // waiting for it to be on screen, and the callers wait for that before they send keys or read
    // pixels.
    auto chart = std::make_unique<ChartWidget>(history);
    chart->resize(1000, 600);
    chart->setSpan(span);
    chart->show();
    return chart;
}

// Every channel but the count stays at 500, about the middle of a 0 to 1023 scale, so a frame that
// differs stands out from its neighbours. The count wraps as a 16-bit number does: frame 65535
// reads 65535 and frame 65536 reads 0.
Readings steady(FrameIndex i)
{
    Readings readings;
    readings.fill(500);
    readings[0] = static_cast<Reading>(i % 65536);
    return readings;
}

// A live chart of 5 s over 9.5 s of steady frames.
std::unique_ptr<ChartWidget> fiveSecondsOf(RunHistory &history)
{
    // Frame 4999 is the last, at 9.548 s, so the live view starts near 4.5 s. That leaves older
    // frames out of view on the left, which the tests of scrolling, Home and dragging need.
    history.startRun();
    feed(history, 5000, steady);
    return shownChart(history, 5'000'000);
}

} // namespace

// Each test gets a main window of its own through `init` and `cleanup`, and with it an empty
// history and an empty `m_shown`, the list of readings shown. Tests that need exact frame times or
// millions of frames leave that window alone and build a RunHistory and a chart themselves.
class HistoryWindowTest : public ShownWindowTest {
    Q_OBJECT

private:
    ChartWidget &openChart()
    {
        // Asking for the window again gives the one already open, so a test may call this and
        // `showHistory()` in turn and hold the same window. The size set is the window's, and the
        // chart gets what its layout leaves.
        HistoryWindow &window = m_window->showHistory();
        window.resize(1000, 600);
        return window.chart();
    }
    // A reference to the live store, not a copy: while a run goes on, two calls to `end()` can
    // differ. A test that needs a fixed point keeps the number, as `pausedAt` and `mark` do.
    [[nodiscard]] const FrameStore &frames() const { return m_window->runHistory().history().frames(); }
    // The leftmost column of the plot where the History window's backing
    // store holds a channel's trace, as last painted; the plot's width if none.
    static int firstTracedColumn(const ChartWidget &chart)
    {
        // Reads the screen and not `grab()`, since a grab would paint the chart anew and hide any
        // stale pixels this is meant to find. The plot's rectangle is moved into the window's
        // coordinates because the image is of the whole window.
        QWidget *window = chart.window();
        const QRect plot = chart.plotArea().translated(chart.mapTo(window, QPoint(0, 0)));
        const QImage image =
            window->screen()->grabWindow(window->winId()).toImage().copy(plot).convertToFormat(QImage::Format_RGB32);
        // A pixel counts when it has exactly a channel's colour; a blend with the background does
        // not. The image was converted to RGB32 so that its values compare directly with `rgb()`.
        QList<QRgb> traces;
        for (int k = 0; k < kChannelCount; ++k)
            traces << channelColour(k).rgb();
        // Columns are the outer loop, so the first match is in the leftmost traced column,
        // whatever its height in the plot.
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (traces.contains(image.pixel(x, y)))
                    return x;
        // A plot with no trace gives its width, one past the last column, so a caller that needs a
        // trace must also check that the result is below the width.
        return image.width();
    }

private slots:
    // Qt Test calls this before every test function, and again for each row of a function that has
    // a `_data` partner, with `cleanup` after it. No run, history or window is carried from one
    // row to the next.
    void init() { showWindow(); }
    void cleanup() { closeWindow(); }

    void viewMenuOpensOneHistoryWindow()
    {
        const QList<QAction *> bar = m_window->menuBar()->actions();
        QCOMPARE(bar.size(), 3);
        auto *view = m_window->findChild<QMenu *>(QStringLiteral("View_Menu"));
        QVERIFY(view);
        QCOMPARE(bar[1], view->menuAction());
        QCOMPARE(view->title(), QStringLiteral("&View"));
        QCOMPARE(view->actions().size(), 1);
        QAction *item = view->actions().front();
        QCOMPARE(item->objectName(), QStringLiteral("View_History"));
        QCOMPARE(item->text(), QStringLiteral("&History"));
        QCOMPARE(item->shortcut(), QKeySequence(QStringLiteral("Ctrl+H")));

        // Triggered twice on purpose: the second time must bring back the window already there.
        // The search below goes through all top-level widgets, hidden ones too, so a second window
        // would be counted even if it were not visible.
        item->trigger();
        item->trigger();
        QList<QWidget *> histories;
        for (QWidget *window : QApplication::topLevelWidgets())
            if (window->objectName() == QLatin1String("frmHistory"))
                histories << window;
        QCOMPARE(histories.size(), 1);
        // A QPointer turns null when its widget is destroyed, which is how the end of this test
        // sees the History window go.
        QPointer<QWidget> history = histories.front();
        QVERIFY(history->isVisible());
        QCOMPARE(history->windowTitle(), QStringLiteral("History — Vantrel Mixer"));
        QVERIFY(!history->isModal());
        QVERIFY(history->minimumSize() != history->maximumSize()); // resizable
        // To assistive technology a window (a frame), as the main window is, named by its title.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(history);
        QCOMPARE(accessible->role(), QAccessible::Window);
        QCOMPARE(accessible->role(), QAccessible::queryAccessibleInterface(m_window.get())->role());
        QCOMPARE(accessible->text(QAccessible::Name), history->windowTitle());

        // The smart pointer gives up the window before it closes; otherwise both the window itself
        // and the pointer would delete it. The deletion comes through the event loop, hence the
        // retrying check on the next line.
        m_window.release()->close();   // deletes itself on closing
        QTRY_VERIFY(history.isNull()); // it goes with the main window
    }

    // With no window manager to place it, the window opens on the screen
    // and clear of the main window's settings row and its Start and Stop
    // buttons. (Beside the main window where the screen has room:
    // test_window_placement.)
    void opensClearOfTheMainWindowsSettings()
    {
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // Starts as a null rectangle, which leaves a union unchanged, and grows to the box around
        // all eight controls. The gaps between them count as covered too, so the History window
        // may not sit between two of them either.
        QRect settings;
        for (const char *name :
             {"txtComPort", "cboCombo1", "Option1", "Option2", "Option3", "Option4", "cmdOpenLink", "cmdBreak"}) {
            auto *control = m_window->findChild<QWidget *>(QString::fromLatin1(name));
            // Taken in screen coordinates, since the controls may have different parents and the
            // result is compared with another window's frame.
            settings |= QRect(control->mapToGlobal(QPoint(0, 0)), control->size());
        }
        HistoryWindow &history = m_window->showHistory();
        QVERIFY(QTest::qWaitForWindowExposed(&history));
        // The frame and not the client area, so that a title bar over the settings would count as
        // covering them.
        const QRect frame = history.frameGeometry();
        const auto shown = [](const QRect &r) {
            return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        };
        QVERIFY2(!frame.intersects(settings), qPrintable(shown(frame) + QStringLiteral(" over ") + shown(settings)));
        // The screen here (800x600) is shorter than the window can be: its bottom may run past the screen's.
        const QRect screen = m_window->screen()->availableGeometry();
        // The top left corner and the right edge are held to the screen, and the bottom is left
        // out. `right()` is the last column inside a rectangle, so equal values mean the frame
        // just fits.
        QVERIFY2(screen.contains(frame.topLeft()) && frame.right() <= screen.right(), qPrintable(shown(frame)));
    }

    // The Span list, as the main window's Frequency list: named "Span", the
    // span chosen its value and its text; Up and Down on the closed list
    // choose, and each choice is announced.
    void theSpanListSaysItsChoice()
    {
        HistoryWindow &window = m_window->showHistory();
        // Keys go to the focus widget of the active window, so the window has to be active and not
        // merely visible before the list is given the focus.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto *list = window.findChild<QComboBox *>(QStringLiteral("Span"));
        QAccessibleInterface *span = QAccessible::queryAccessibleInterface(list);
        QCOMPARE(span->role(), QAccessible::ComboBox);
        QVERIFY(span->relations(QAccessible::Label).isEmpty()); // a label would be spoken in the choice's place
        QAccessibleTextInterface *shown = span->textInterface();
        QVERIFY(shown);
        list->setFocus();
        QStringList said;
        // Collects what is announced for the list named Span. The lambda refers to the local
        // `said`, so it is taken off again at the end of the test.
        setAccessibleEventObserver([&](QAccessibleEvent &event) {
            if (const QString text = notificationShown(event, QStringLiteral("Span")); !text.isEmpty())
                said << text;
        });
        // Each row starts from the choice the row before left behind, so their order matters: 10 s
        // as the window opens, down to 30 s, down to 1 min, then up to 30 s again.
        const struct {
            Qt::Key key; // 0: none, as the window opens
            const char *choice;
            Microseconds span;
        } steps[] = {{Qt::Key(0), "10 s", 10'000'000},
                     {Qt::Key_Down, "30 s", 30'000'000},
                     {Qt::Key_Down, "1 min", 60'000'000},
                     {Qt::Key_Up, "30 s", 30'000'000}};
        for (const auto &step : steps) {
            // Emptied before the key, so that the comparison below sees this step's announcements
            // alone and fails if the choice is spoken twice.
            said.clear();
            const QString choice = QString::fromLatin1(step.choice);
            // The first row sends no key and so must not wait for an announcement; it checks the
            // state the list opens in.
            if (step.key != Qt::Key(0)) {
                QTest::keyClick(list, step.key);
                // The announcement may come after the key has been handled, so the event loop is
                // run until something is said.
                QVERIFY(waitUntil([&] { return !said.isEmpty(); }));
                QCOMPARE(said, QStringList{choice});
            }
            QCOMPARE(window.chart().span(), step.span);
            QCOMPARE(span->text(QAccessible::Name), QStringLiteral("Span"));
            QCOMPARE(span->text(QAccessible::Value), choice);
            // A screen reader can read the choice as the list's value or through its text
            // interface. Both are checked, as they are separate ways to the same words.
            QCOMPARE(shown->text(0, shown->characterCount()), choice);
        }
        setAccessibleEventObserver({});
    }

    // Zoomed past the spans it offers, the Span list keeps them and shows
    // none; the span zoomed to shows beside it, and describes it.
    void aZoomedSpanShowsBesideTheSpanList()
    {
        HistoryWindow &window = m_window->showHistory();
        auto *list = window.findChild<QComboBox *>(QStringLiteral("Span"));
        auto *zoomed = window.findChild<QLabel *>(QStringLiteral("ZoomedSpan"));
        QVERIFY(zoomed);
        // The items are noted before any zoom and compared after each step, so a zoomed span
        // slipped into the list as an extra item would fail the test.
        QStringList offered;
        for (int i = 0; i < list->count(); ++i)
            offered << list->itemText(i);
        const auto choose = [&](const QString &item) {
            list->setCurrentIndex(list->findText(item));
            // `setCurrentIndex` does not raise `activated`, which Qt keeps for a choice made by
            // the user. Without this line the list would show the new item and the chart would
            // keep its old span.
            emit list->activated(list->currentIndex()); // what a user's choice raises
        };
        // From 5 s each press of + halves the span, to 2.5 s and then 1.25 s. Neither is in the
        // list, so the label beside it has to tell them.
        choose(QStringLiteral("5 s"));
        QCOMPARE(window.chart().span(), 5'000'000);

        const struct {
            Qt::Key key;    // 0: 10 s chosen from the list
            QString beside; // empty: hidden
            QString chosen;
        } steps[] = {{Qt::Key_Plus, QStringLiteral("Zoomed to 2.5 s"), QString()},
                     {Qt::Key_Plus, QStringLiteral("Zoomed to 1.25 s"), QString()},
                     {Qt::Key(0), QString(), QStringLiteral("10 s")}};
        for (const auto &step : steps) {
            if (step.key == Qt::Key(0))
                choose(QStringLiteral("10 s"));
            else
                QTest::keyClick(&window.chart(), step.key);
            QStringList items;
            for (int i = 0; i < list->count(); ++i)
                items << list->itemText(i);
            QCOMPARE(items, offered);
            // With no item chosen the list's text is empty, and that compares equal to the null
            // QString in the two zoomed rows.
            QCOMPARE(list->currentText(), step.chosen);
            // `isVisibleTo` asks whether the label would show if the window did, so the check does
            // not depend on whether the window is on screen yet.
            QCOMPARE(zoomed->isVisibleTo(&window), !step.beside.isEmpty());
            if (!step.beside.isEmpty())
                QCOMPARE(zoomed->text(), step.beside);
            // The description has to be emptied as well as set: after 10 s is chosen in the last
            // row, a leftover "Zoomed to 1.25 s" would still be read out.
            QCOMPARE(QAccessible::queryAccessibleInterface(list)->text(QAccessible::Description), step.beside);
        }
        QCOMPARE(window.chart().span(), 10'000'000);
    }

    // A notice is spoken once, as it appears: not again when the window
    // that shows it opens again.
    void aNoticeIsSpokenOnce()
    {
        HistoryWindow &window = m_window->showHistory();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QStringList said;
        setAccessibleEventObserver([&](QAccessibleEvent &event) {
            if (const QString text = notificationShown(event, QStringLiteral("Notice")); !text.isEmpty())
                said << text;
        });
        const QString text = QStringLiteral("Could not save the picture to /gone/x.png: No such file or directory.");
        window.notice().showNotice(text);
        // Taken off straight after `showNotice`, so the announcement has to be made within that
        // call. The second opening is looked at separately, by `notificationsShownWith` at the
        // end.
        setAccessibleEventObserver({});
        QCOMPARE(said, QStringList{text});
        // Closing hides this window and does not destroy it: `window` is still used afterwards,
        // and the same label must still hold its text when it is shown again.
        window.close();
        QVERIFY(QTest::qWaitFor([&] { return !window.isVisible(); }));
        m_window->showHistory();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.findChild<QLabel *>(QStringLiteral("Notice"))->text(), text); // still shown
        QCOMPARE(notificationsShownWith(window), QStringList());
    }

    // Collected from Start whether or not the window is open, in the order
    // shown, with times from the run's first frame; kept after Stop.
    void historyHoldsTheFramesShown()
    {
        SimulatedUnit unit({QStringLiteral("--frames"), QStringLiteral("300"), QStringLiteral("--seed"),
                            QStringLiteral("11"), QStringLiteral("--line-rate")});
        QVERIFY2(unit.isReady(), qPrintable(unit.errorOutput()));
        ChartWidget *chart = nullptr;
        // The window is opened once 100 frames have been shown, and the run then goes on to 300.
        // `chart` is null until that step has run; if the run fails, this check leaves the test
        // before the pointer is used.
        QVERIFY(runThrough(*m_window, {{[&] { return m_shown.size() >= 100; }, [&] { chart = &openChart(); }},
                                       {[&] { return m_shown.size() == 300; }}}));

        QCOMPARE(historyReadings(m_window->runHistory()), m_shown);
        // Opened mid-run, the window shows the run from its first frame.
        QCOMPARE(chart->visibleFrames().first, 0);
        // The end is one past the last frame, so 300 means that frame 299 is in view. The 300
        // frames take about 0.57 s, well within the 10 s the window opens with, so the first one
        // is still in view too.
        QCOMPARE(chart->visibleFrames().end, 300);
        QCOMPARE(m_shown, unit.framesSent());
        QCOMPARE(frames().time(0), 0);
        // Times may be equal but must not go back: the chart and the saved data both place frames
        // by them.
        for (FrameIndex f = 1; f < frames().end(); ++f)
            QVERIFY(frames().time(f) >= frames().time(f - 1));
        // 300 frames at 523.6 a second take more than half a second.
        QVERIFY(frames().time(299) > 500'000);
    }

    void historyEmptiesAtEachStart()
    {
        SimulatedUnit unit({QStringLiteral("--line-rate")});
        QVERIFY2(unit.isReady(), qPrintable(unit.errorOutput()));
        QVERIFY(runThrough(*m_window, {{[&] { return m_shown.size() >= 40; }}}));
        QCOMPARE(historyReadings(m_window->runHistory()), m_shown);

        // The list of shown readings is the test's own and is emptied by hand; the history has to
        // empty itself at Start. Had it kept the first run, it would hold at least 40 readings
        // more than `m_shown` and the comparison would fail.
        m_shown.clear();
        QVERIFY(runThrough(*m_window, {{[&] { return m_shown.size() >= 20; }}}));
        QCOMPARE(historyReadings(m_window->runHistory()), m_shown);
        // The clock starts anew with the run as well; otherwise the second run's first frame would
        // carry the time passed since the first run began.
        QCOMPARE(frames().time(0), 0);
    }

    // Paused, the picture holds while frames come; Live follows them again.
    void pauseHoldsTheViewLiveFollows()
    {
        SimulatedUnit unit({QStringLiteral("--line-rate")});
        QVERIFY2(unit.isReady(), qPrintable(unit.errorOutput()));
        ChartWidget &chart = openChart();
        QVERIFY(QTest::qWaitForWindowExposed(chart.window()));
        PaintCounter paints(&chart);

        auto *pause = chart.window()->findChild<QPushButton *>(QStringLiteral("Pause"));
        auto *live = chart.window()->findChild<QPushButton *>(QStringLiteral("Live"));
        ColumnGrid pausedView;
        FrameSpan pausedFrames;
        QImage pausedPicture;
        FrameIndex pausedAt = 0;
        int paintsAtLive = 0;
        // Three steps: pause at 300 frames and note the view, let 300 more come and compare, then
        // go live and wait for paints. All are taken within one run, since the point is that
        // frames keep arriving while the view stands still.
        QVERIFY(runThrough(*m_window, {{[&] { return frames().end() >= 300; },
                                        [&] {
                                            pause->click();
                                            // Noted right after the click, as the mark for the
                                            // next step. Waiting for 300 frames past it proves
                                            // that the run went on during the pause; an unchanged
                                            // picture would prove nothing if no frame had come.
                                            pausedAt = frames().end();
                                            pausedView = chart.view();
                                            pausedFrames = chart.visibleFrames();
                                            pausedPicture = chart.grab().toImage();
                                        }},
                                       {[&] { return frames().end() >= pausedAt + 300; },
                                        [&] {
                                            QVERIFY(!chart.isLive());
                                            QCOMPARE(chart.view().firstColumn, pausedView.firstColumn);
                                            // Early in a run the view may have no need to scroll,
                                            // so an unchanged first column is not enough. The last
                                            // frame in view shows whether newer frames were let
                                            // in.
                                            QCOMPARE(chart.visibleFrames().end, pausedFrames.end);
                                            QCOMPARE(chart.grab().toImage(), pausedPicture);
                                            QVERIFY(live->isEnabled() && !pause->isEnabled());
                                            live->click();
                                            // Counted from the click, so that paints made before
                                            // or during the pause, the grabs among them, do not
                                            // satisfy the last step.
                                            paintsAtLive = paints.count;
                                        }},
                                       {[&] { return paints.count >= paintsAtLive + 3; }}}));
        QVERIFY(chart.isLive());
        // At least `pausedAt + 300` frames were held when Live was clicked, so an end beyond that
        // shows the view caught up with the pause and took in frames that came later.
        QVERIFY(chart.visibleFrames().end > pausedAt + 300);
        QVERIFY(chart.grab().toImage() != pausedPicture);
    }

    // What a screen reader reads of the chart is the span's summary, made
    // from the frames in view; Save Data writes exactly those frames.
    void summaryAndSavedDataAreTheFramesInView()
    {
        SimulatedUnit unit({QStringLiteral("--frames"), QStringLiteral("3400"), QStringLiteral("--seed"),
                            QStringLiteral("5"), QStringLiteral("--line-rate")});
        QVERIFY2(unit.isReady(), qPrintable(unit.errorOutput()));
        ChartWidget &chart = openChart();
        chart.setSpan(5'000'000);
        // 3400 frames at the line's rate take about 6.5 s, and the limit of 30 s leaves room for a
        // slow machine.
        QVERIFY(runThrough(*m_window, {{[&] { return m_shown.size() == 3400; }}}, 30s));
        const std::vector<Readings> sent = unit.framesSent();
        QCOMPARE(m_shown, sent);

        const FrameSpan span = chart.visibleFrames();
        // The first frames must have scrolled out. If the view held the whole run, a summary or a
        // file made from all frames would pass as one made from the frames in view.
        QVERIFY(span.first > 0 && span.end == 3400); // 6.5 s of frames, 5 s in view
        QStringList expected;
        for (int k = 0; k < kChannelCount; ++k) {
            // The lowest value starts at the top of the 16-bit range and the highest at 0, so the
            // first frame replaces both. The range has to be that wide for the count, which goes
            // past the 1023 of the other channels' scale.
            int low = 65535;
            int high = 0;
            double sum = 0;
            for (FrameIndex f = span.first; f < span.end; ++f) {
                const int value = sent[static_cast<std::size_t>(f)][static_cast<std::size_t>(k)];
                low = std::min(low, value);
                high = std::max(high, value);
                sum += value;
            }
            // Worked out from what the unit sent and not from the history, so a frame lost or
            // altered on the way in would show here as well. The mean has one decimal, so a sum of
            // 1001 over 2 frames reads 500.5.
            expected << QStringLiteral("%1: last %2, min %3, max %4, mean %5")
                            .arg(channelName(k))
                            .arg(sent[static_cast<std::size_t>(span.end - 1)][static_cast<std::size_t>(k)])
                            .arg(low)
                            .arg(high)
                            .arg(sum / static_cast<double>(span.size()), 0, 'f', 1);
        }
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&chart);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::Chart);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Chart"));
        QCOMPARE(accessible->text(QAccessible::Description), expected.join(QLatin1Char('\n')));

        chart.window()->findChild<QCheckBox *>(QStringLiteral("Show Acc Y"))->click();
        // Lines stand in channel order, from Count at 0 through Mag X, Mag Y, MagZ and Acc X,
        // which puts Acc Y at 5. A hidden channel leaves the summary, and the other lines stay as
        // they were.
        expected.removeAt(5);
        QCOMPARE(accessible->text(QAccessible::Description), expected.join(QLatin1Char('\n')));

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("span.csv"));
        QVERIFY(static_cast<HistoryWindow *>(chart.window())->saveData(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // Read back strictly, as a recording of vantrel-capture's: the same
        // frames, times from 0 at the span's first, which the comment dates.
        CsvReader reader;
        // `read` takes the text and `finish` says whether it ended well, so both are needed before
        // the file counts as good.
        const std::span<const CsvRow> rows =
            reader.read(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
        // A span owns no rows; the copy gives the test its own to go through.
        const std::vector<CsvRow> saved(rows.begin(), rows.end());
        const std::optional<CsvFault> fault = reader.finish();
        QVERIFY2(!fault, fault ? fault->describe().c_str() : "");
        QCOMPARE(static_cast<FrameIndex>(saved.size()), span.size());
        // Saved times are counted from the first frame in view. If that frame came 1,490,000 µs
        // into the run, its row says 0 and a frame at 1,500,000 µs says 10,000.
        const Microseconds start = frames().time(span.first);
        for (FrameIndex f = span.first; f < span.end; ++f) {
            const CsvRow &row = saved[static_cast<std::size_t>(f - span.first)];
            QCOMPARE(row.microseconds, frames().time(f) - start);
            // All ten readings are compared although Acc Y is hidden by now: hiding a channel
            // changes the chart and its summary, not the data saved.
            QCOMPARE(row.readings, sent[static_cast<std::size_t>(f)]);
        }
        QCOMPARE(saved.front().microseconds, 0);
        using std::chrono::microseconds;
        QVERIFY(reader.firstFrame());
        // Both times are cut down to whole microseconds, so that a difference in finer digits
        // between the clock and the file does not count.
        QCOMPARE(std::chrono::floor<microseconds>(*reader.firstFrame()),
                 std::chrono::floor<microseconds>(m_window->runHistory().wallClockAt(start)));
        QVERIFY(text.startsWith("# first frame at "));

        // The picture is the chart as shown, with its legend under it.
        const QString picture = dir.filePath(QStringLiteral("chart.png"));
        QVERIFY(static_cast<HistoryWindow *>(chart.window())->savePicture(picture));
        const QImage shown = chart.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // `copy` with the chart's rectangle takes the top left part of the picture and so leaves
        // the legend below out of the comparison.
        QCOMPARE(QImage(picture, "PNG").convertToFormat(QImage::Format_RGB32).copy(shown.rect()), shown);
    }

    // Save Picture… and Save Data… during a run, through the real dialogs:
    // neither the dialog, nor the question before replacing a file, nor a
    // failure's notice holds the run, frames keep coming into the history
    // while each is up; then the file holds the span in view.
    void savingDuringARunHoldsNothing_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("target"); // "new", "existing" or "folder gone"
        QTest::newRow("Save Data, a new file")
            << QStringLiteral("SaveData") << QStringLiteral("csv") << QStringLiteral("new");
        QTest::newRow("Save Picture, replacing a file")
            << QStringLiteral("SavePicture") << QStringLiteral("png") << QStringLiteral("existing");
        QTest::newRow("Save Data, replacing a file")
            << QStringLiteral("SaveData") << QStringLiteral("csv") << QStringLiteral("existing");
        QTest::newRow("Save Picture, its folder gone")
            << QStringLiteral("SavePicture") << QStringLiteral("png") << QStringLiteral("folder gone");
    }
    void savingDuringARunHoldsNothing()
    {
        QFETCH(QString, button);
        QFETCH(QString, suffix);
        QFETCH(QString, target);
        // The proposed file name must lie in the Documents folder, so that folder has to exist
        // before the dialog opens.
        QVERIFY(QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)));
        SimulatedUnit unit({QStringLiteral("--seed"), QStringLiteral("3"), QStringLiteral("--line-rate")});
        QVERIFY2(unit.isReady(), qPrintable(unit.errorOutput()));
        const QTemporaryDir dir;
        // The file goes into a folder inside the temporary one, so that the "folder gone" row can
        // delete it while the dialog is open and leave the temporary folder itself in place.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("folder")));
        const QString path = dir.filePath(QStringLiteral("folder/saved.") + suffix);
        const QByteArray before("not yet saved");
        if (target == QLatin1String("existing")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(before) == before.size());
        }
        ChartWidget &chart = openChart();
        HistoryWindow &window = m_window->showHistory();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The QPointers turn null when the boxes are destroyed, which lets a later step wait for
        // the dialog's end without touching a dead object.
        QPointer<QFileDialog> dialog;
        QPointer<QMessageBox> question;
        bool answered = false;
        // The question is this test's to answer.
        m_answerer->holdNextUntil(
            [&] { return answered || !window.findChild<QMessageBox *>(QStringLiteral("ReplaceQuestion")); });
        QStringList shownNotices;
        setAccessibleEventObserver([&](QAccessibleEvent &event) {
            if (const QString text = notificationShown(event, QStringLiteral("Notice")); !text.isEmpty())
                shownNotices << text;
        });
        FrameIndex mark = 0;
        FrameSpan saved;
        // Makes a condition for a step. `mark` is read through a reference when the condition is
        // tried, so it has the value an earlier step's action gave it; `count` is copied, since
        // the parameter is gone once this lambda returns.
        const auto framesPassed = [&](FrameIndex count) {
            return [&, count] { return frames().end() >= mark + count; };
        };
        std::vector<Step> steps{
            {[&] { return frames().end() >= 100; }, [&] { window.findChild<QPushButton *>(button)->click(); }},
            {[&] { return (dialog = window.findChild<QFileDialog *>()) != nullptr && dialog->isVisible(); },
             [&] {
                 // The name offered is built from a date and a time, so its form is checked and
                 // not its value: eight digits, a hyphen, six digits and the suffix.
                 const QString proposed = dialog->selectedFiles().value(0);
                 QVERIFY2(QFileInfo(proposed).fileName().contains(QRegularExpression(
                              QStringLiteral("^vantrel-[0-9]{8}-[0-9]{6}\\.") + suffix + QLatin1Char('$'))),
                          qPrintable(proposed));
                 QCOMPARE(QFileInfo(proposed).absolutePath(),
                          QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
                 mark = frames().end();
             }},
            {framesPassed(300), [&] {
                 // The folder is removed with the dialog already open, so the failure comes from
                 // the writing of the file and has to be told by a notice.
                 if (target == QLatin1String("folder gone"))
                     QVERIFY(QDir(dir.filePath(QStringLiteral("folder"))).removeRecursively());
                 chooseFile(*dialog, path);
                 // Taken in the same action as the choice, because the run goes on and the view
                 // moves with it; a span read in a later step could hold frames the file lacks.
                 saved = chart.visibleFrames();
             }}};
        // The question comes up in the "existing" rows alone, so its two steps are put in for them
        // and the other rows go straight on to wait for the dialog's end.
        if (target == QLatin1String("existing")) {
            steps.push_back(
                {[&] { return (question = window.findChild<QMessageBox *>()) != nullptr && question->isVisible(); },
                 [&] {
                     QCOMPARE(question->text(),
                              QStringLiteral("saved.%1 already exists.\nDo you want to replace it?").arg(suffix));
                     QCOMPARE(readFile(path), before); // not before the answer
                     // The mark is set anew with the question up, so the 300 frames waited for
                     // next are ones that came while it stood unanswered.
                     mark = frames().end();
                 }});
            steps.push_back({framesPassed(300), [&] {
                                 question->button(QMessageBox::Yes)->click();
                                 answered = true;
                                 // Replaces the span noted when the file was chosen: the data is
                                 // written after the answer, and by then at least 300 more frames
                                 // have come.
                                 saved = chart.visibleFrames();
                             }});
        }
        // Once the dialog is gone the notice is what remains, and 300 frames more show that it
        // does not hold the run either.
        steps.push_back({[&] { return dialog.isNull(); }, [&] { mark = frames().end(); }});
        steps.push_back({framesPassed(300)});
        QVERIFY(runThrough(*m_window, steps));
        setAccessibleEventObserver({});
        QCOMPARE(m_answerer->texts(), QStringList{QStringLiteral("Unit Stopped")}); // and no other box

        const QString notice = window.findChild<QLabel *>(QStringLiteral("Notice"))->text();
        if (target == QLatin1String("folder gone")) {
            QVERIFY(!QFile::exists(path));
            QVERIFY2(notice.startsWith(QStringLiteral("Could not save the picture to %1: ").arg(path)),
                     qPrintable(notice));
            // One announcement with the same words as the label, so a notice that is shown
            // silently, or spoken twice, fails.
            QCOMPARE(shownNotices, QStringList{notice});
            return;
        }
        // What was written is told, as a failure is.
        QCOMPARE(shownNotices, QStringList{notice});
        if (suffix == QLatin1String("png")) {
            QCOMPARE(notice, QStringLiteral("Saved the picture to %1.").arg(path));
            const QImage picture(path, "PNG");
            // The chart, with its legend under it.
            QCOMPARE(picture.width(), chart.width() * chart.devicePixelRatio());
            QVERIFY(picture.height() > chart.height() * chart.devicePixelRatio());
            return;
        }
        const FrameStore &held = frames();
        // The seconds run from the first saved frame to the last, which is `end - 1`, since `end`
        // lies one past it. 524 rows at 1910 µs are 523 steps, 0.999 s, told as 1.0.
        QCOMPARE(notice,
                 QStringLiteral("Saved the data to %1: %2 rows, %3 s.")
                     .arg(path)
                     .arg(saved.size())
                     .arg(static_cast<double>(held.time(saved.end - 1) - held.time(saved.first)) / 1e6, 0, 'f', 1));
        const QByteArray text = readFile(path);
        CsvReader reader;
        const std::span<const CsvRow> rows =
            reader.read(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
        const std::optional<CsvFault> fault = reader.finish();
        QVERIFY2(!fault, fault ? fault->describe().c_str() : "");
        QVERIFY(saved.size() > 0);
        QCOMPARE(static_cast<FrameIndex>(rows.size()), saved.size());
        // `m_shown` holds the run from its first frame, so a frame's number is also its place in
        // that list, and row r is frame `saved.first + r`.
        for (std::size_t r = 0; r < rows.size(); ++r)
            QCOMPARE(rows[r].readings, m_shown[static_cast<std::size_t>(saved.first) + r]);
    }

    // At the whole history's span a single frame out of an hour's still
    // shows in its pixel column.
    void oneFrameSpikeShowsAtTheWholeSpan_data()
    {
        QTest::addColumn<FrameIndex>("spikeAt");
        QTest::addColumn<int>("value");
        // The rows put the spike above the steady 500, below it at the very bottom of the strip,
        // and on the last frame, 1,884,999, where an unfinished column could miss it.
        QTest::newRow("up, mid-hour") << FrameIndex{942'001} << 1000;
        QTest::newRow("down to 0, early") << FrameIndex{17} << 0;
        QTest::newRow("up, the newest frame") << FrameIndex{1'884'999} << 900;
    }
    void oneFrameSpikeShowsAtTheWholeSpan()
    {
        QFETCH(FrameIndex, spikeAt);
        QFETCH(int, value);
        RunHistory history;
        history.startRun();
        // 1,885,000 frames at 1910 µs are just over an hour and fit within the store's 2,097,152,
        // so none is dropped. The chart is 1000 pixels wide, so at least 1885 frames share a
        // column; drawing a sample or a mean of them would lose the spike.
        feed(history, 1'885'000, [&](FrameIndex i) {
            Readings readings = steady(i);
            if (i == spikeAt)
                readings[1] = value; // Mag X
            return readings;
        });
        const std::unique_ptr<ChartWidget> shown = shownChart(history, ChartWidget::kWholeHistory);
        ChartWidget &chart = *shown;
        QVERIFY(QTest::qWaitForWindowExposed(&chart));

        const QImage picture = chart.grab().toImage();
        const ColumnGrid grid = chart.view();
        const QRect strip = chart.stripArea(1);
        // The grid counts columns from the start of the run, not from the plot's left edge, so the
        // view's first column is taken off and the plot's left edge added.
        const auto xOf = [&](FrameIndex frame) {
            return chart.plotArea().left() +
                   static_cast<int>(grid.columnOf(history.history().frames().time(frame)) - grid.firstColumn);
        };
        const double fraction = value / 1023.0;
        // A reading of 0 lies on the strip's bottom row and 1023 on its top one. In a strip 101
        // rows high, 1000 lies 98 rows above the bottom and the steady 500 about 49, so the two
        // are far apart.
        const int y = static_cast<int>(std::lround(strip.bottom() - fraction * (strip.height() - 1)));
        const QRgb magX = channelColour(1).rgb();
        QCOMPARE(QColor(picture.pixel(xOf(spikeAt), y)).rgb(), magX);
        // A column half a million frames off, on the side where there is room: frame 942,001 is
        // checked against 442,001 and frame 17 against 500,017. It must lack the colour at that
        // height, or the first check could pass on something drawn all along the strip.
        const FrameIndex elsewhere = spikeAt > 900'000 ? spikeAt - 500'000 : spikeAt + 500'000;
        QVERIFY(QColor(picture.pixel(xOf(elsewhere), y)).rgb() != magX);
    }

    // Past 2,097,152 frames the oldest go, and memory stays as it was.
    void theCapDropsTheOldestAndMemoryStaysFlat()
    {
        RunHistory history;
        history.startRun();
        const auto capacity = static_cast<FrameIndex>(FrameStore::kDefaultCapacity);
        // Splits the frame's number over two readings, as the count alone repeats after 65,536
        // frames. The highest number used here is about 4.2 million, which gives 64 in the second
        // reading.
        const auto numbered = [](FrameIndex i) {
            Readings readings = steady(i);
            readings[1] = static_cast<Reading>(i / 65536); // with the count, the frame's number
            return readings;
        };
        feed(history, capacity, numbered);
        // Measured with the store just filled, so that memory first touched during the filling is
        // not taken for growth.
        const qint64 full = ownMemory().residentKiB;
        const auto start = std::chrono::steady_clock::now();
        // A loop of its own, because `feed` would start again at frame 0. It replaces the whole
        // content once and 12,345 frames more, so the oldest frame lies inside the store's second
        // round and not at its edge.
        for (FrameIndex i = capacity; i < 2 * capacity + 12'345; ++i)
            history.receive({numbered(i), start + std::chrono::microseconds(i * kLineFrameInterval)});
        const qint64 after = ownMemory().residentKiB;

        const FrameStore &frames = history.history().frames();
        QCOMPARE(frames.held(), capacity);
        QCOMPARE(frames.first(), capacity + 12'345);
        const StoredReadings &oldest = frames.readings(frames.first());
        // Shows that the oldest number and the readings kept under it belong together. Here that
        // is frame 2,109,497, which reads 12,345 and 32, and 12,345 + 65,536 * 32 gives the number
        // back.
        QCOMPARE(oldest[0] + 65536 * oldest[1], static_cast<int>(frames.first()));
        // 2048 KiB is about one byte for each frame added, far too little to hold ten readings, so
        // a store that went on growing would fail while small changes elsewhere in the process
        // pass.
        QVERIFY2(after - full < 2048, qPrintable(QStringLiteral("grew by %1 KiB").arg(after - full)));
    }

    // Flooded, the history holds less than the span: once the flood is
    // over the live chart draws nothing left of the oldest frame it holds,
    // where the frames it has let go were drawn.
    void floodedChartDrawsOnlyWhatIsHeld()
    {
        const auto capacity = static_cast<FrameIndex>(FrameStore::kDefaultCapacity);
        // A quarter more than the store holds: 2,621,440 frames sent, of which the first 524,288
        // must be gone by the end.
        const FrameIndex sent = capacity + capacity / 4;
        SimulatedUnit unit({QStringLiteral("--flood"), QStringLiteral("--frames"), QString::number(sent)});
        QVERIFY2(unit.isReady(), qPrintable(unit.errorOutput()));
        ChartWidget &chart = openChart();
        chart.setSpan(60'000'000); // more than the history holds at any flood's rate
        QVERIFY(QTest::qWaitForWindowExposed(chart.window()));
        // The column of the oldest frame held, counted from the left of the plot. It is worked out
        // at each call, since both the view and the oldest frame move during the flood.
        const auto heldFrom = [&] {
            const ColumnGrid view = chart.view();
            return static_cast<int>(view.columnOf(frames().time(frames().first())) - view.firstColumn);
        };
        // The run goes on: nothing but the chart's own paints changes what is on screen.
        QVERIFY(runThrough(*m_window, {{[&] {
            // Until the last frame is in, frames are still being dropped and the picture may
            // rightly lag behind them, so nothing is judged before that.
            if (frames().end() != sent)
                return false;
            const int traced = firstTracedColumn(chart);
            // The second half rules out an empty plot, for which `firstTracedColumn` gives the
            // width and the first half alone would hold.
            return traced >= heldFrom() && traced < chart.plotArea().width();
        }}},
                           120s));
        QCOMPARE(frames().first(), sent - capacity);
        // The oldest frame must lie inside the view with room to its left; at column 0 or before
        // it there would be no place for stale lines, and the test would show nothing.
        QVERIFY(heldFrom() > 0);
    }

    // Holding less than it has seen, the live chart moves what it drew and
    // draws the oldest frame held anew as frames come: when more came before
    // that paint, the pixels kept still line up with those drawn, and the
    // plot on screen ends as a paint of the whole chart draws it.
    void keptPixelsLineUpWhenFramesComeBeforeThePaint()
    {
        // A small store, so that 5000 frames already push out the first 904. What is left spans
        // about 7.8 s, more than the 5 s in view.
        RunHistory history(4096);
        history.startRun();
        const auto start = std::chrono::steady_clock::now();
        // Kept outside the lambda, so that each call goes on with the next number and time as one
        // unbroken run.
        FrameIndex next = 0;
        const auto add = [&](FrameIndex count) {
            for (const FrameIndex end = next + count; next < end; ++next)
                history.receive({steady(next), start + std::chrono::microseconds(next * kLineFrameInterval)});
        };
        add(5000);
        const std::unique_ptr<ChartWidget> shown = shownChart(history, 5'000'000);
        ChartWidget &chart = *shown;
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        QTest::qWait(150); // past the live view's pace: the next frame moves it at once
        // Twenty frames are 38 ms, a few columns at this span. No events are handled between the
        // two calls, so the paint asked for by the first cannot happen until the frames of the
        // second are in.
        add(20);           // the view moves, and its paint is due
        add(20);           // more before that paint
        // Taken from the screen, because the pixels moved along from the earlier paint are what is
        // tested; `grab()` on this chart would draw them all anew.
        const auto plotOnScreen = [&] {
            return chart.screen()
                ->grabWindow(chart.winId())
                .toImage()
                .copy(chart.plotArea())
                .convertToFormat(QImage::Format_RGB32);
        };
        // A second chart over the same history, with the same size and span and no earlier picture
        // to reuse, gives the plot as it ought to look.
        ChartWidget whole(history); // drawn afresh, once the frames are all in
        whole.resize(chart.size());
        whole.setSpan(chart.span());
        const QImage drawnWhole = whole.grab().toImage().copy(chart.plotArea()).convertToFormat(QImage::Format_RGB32);
        // The paint is still to come when this is first tried, so the comparison is repeated until
        // the screen matches or the time allowed runs out.
        QTRY_VERIFY(plotOnScreen() == drawnWhole);
    }

    // The chart's keys, from a live view of 5 s over 9.5 s of frames.
    void chartKeys_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<bool>("live");
        QTest::addColumn<FrameIndex>("cursor");      // -1: none
        QTest::addColumn<int>("tenthsMoved");        // of the span, from the live view; kAny: not looked at
        QTest::addColumn<Microseconds>("spanShown"); // 0: not looked at
        // Marks a row whose scrolling is not looked at. The test function tests for the same
        // number written out, so the two have to be changed together.
        constexpr int kAny = 1 << 30;
        const FrameIndex newest = 4999;
        QTest::newRow("Space pauses") << QList<int>{Qt::Key_Space} << false << FrameIndex{-1} << 0 << Microseconds{0};
        QTest::newRow("Space again goes live")
            << QList<int>{Qt::Key_Space, Qt::Key_Space} << true << FrameIndex{-1} << kAny << Microseconds{0};
        QTest::newRow("Left pauses on the newest frame")
            << QList<int>{Qt::Key_Left} << false << newest << 0 << Microseconds{0};
        // The first Left puts the cursor on frame 4999 and the next two take it to 4997; Right
        // brings it to 4998, which is `newest - 1`.
        QTest::newRow("Left three times, then Right")
            << QList<int>{Qt::Key_Left, Qt::Key_Left, Qt::Key_Left, Qt::Key_Right} << false << newest - 1 << 0
            << Microseconds{0};
        QTest::newRow("Page Up: a tenth back")
            << QList<int>{Qt::Key_PageUp} << false << FrameIndex{-1} << -1 << Microseconds{0};
        QTest::newRow("Page Up, Page Down: back again")
            << QList<int>{Qt::Key_PageUp, Qt::Key_PageDown} << false << FrameIndex{-1} << 0 << Microseconds{0};
        QTest::newRow("Home: the oldest frame")
            << QList<int>{Qt::Key_Home} << false << FrameIndex{0} << kAny << Microseconds{0};
        // End returns to the live view but leaves the cursor where Home put it, on frame 0, which
        // is then out of view.
        QTest::newRow("End goes live") << QList<int>{Qt::Key_Home, Qt::Key_End} << true << FrameIndex{0} << kAny
                                       << Microseconds{0};
        QTest::newRow("+ zooms in around the cursor")
            << QList<int>{Qt::Key_Left, Qt::Key_Plus} << false << newest << kAny << Microseconds{2'500'000};
        QTest::newRow("- zooms out, live")
            << QList<int>{Qt::Key_Minus} << true << FrameIndex{-1} << kAny << Microseconds{10'000'000};
    }
    void chartKeys()
    {
        QFETCH(QList<int>, keys);
        QFETCH(bool, live);
        QFETCH(FrameIndex, cursor);
        QFETCH(int, tenthsMoved);
        QFETCH(Microseconds, spanShown);

        RunHistory history;
        const std::unique_ptr<ChartWidget> shown = fiveSecondsOf(history);
        ChartWidget &chart = *shown;
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        const ColumnGrid before = chart.view();

        for (const int key : keys)
            QTest::keyClick(&chart, static_cast<Qt::Key>(key));

        QCOMPARE(chart.isLive(), live);
        // The cursor is optional; with none, -1 stands in for it, which is no frame's number and
        // matches the rows without a cursor.
        QCOMPARE(chart.cursor().value_or(-1), cursor);
        if (tenthsMoved != (1 << 30)) {
            const double moved = static_cast<double>(chart.view().firstColumn - before.firstColumn);
            // A tenth of the plot need not be a whole number of columns: in a plot 905 wide it is
            // 90.5, and the view moves by whole ones. A difference below one column is therefore
            // let pass.
            QVERIFY2(std::abs(moved - tenthsMoved * chart.plotArea().width() / 10.0) < 1,
                     qPrintable(QString::number(moved)));
        }
        if (spanShown != 0)
            QCOMPARE(std::llround(chart.view().microsecondsPerColumn * chart.view().columnCount), spanShown);
        // A cursor in a paused view has to be on screen, in a column from the first up to but not
        // including the end. A live view is left out, since it follows the newest frames and may
        // leave the cursor behind.
        if (chart.cursor() && !live) {
            const std::int64_t column = chart.view().columnOf(history.history().frames().time(*chart.cursor()));
            QVERIFY(column >= chart.view().firstColumn && column < chart.view().endColumn());
        }
    }

    // The mouse: the wheel scrolls, Ctrl+wheel zooms, a drag scrolls, a click
    // places the cursor on the frame under it.
    void chartMouse_data()
    {
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<double>("tenthsMoved"); // of the span, from the live view
        QTest::addColumn<Microseconds>("spanShown");
        QTest::newRow("wheel away: back a tenth") << QStringLiteral("wheel") << -1.0 << Microseconds{5'000'000};
        // The 0.0 is not compared for this row: zooming changes the time per column, so column
        // numbers before and after it do not measure the same thing.
        QTest::newRow("Ctrl+wheel away: zoomed in") << QStringLiteral("ctrl+wheel") << 0.0 << Microseconds{2'500'000};
        QTest::newRow("drag right by 100 pixels: back") << QStringLiteral("drag") << -1.0 << Microseconds{5'000'000};
        QTest::newRow("click: the cursor") << QStringLiteral("click") << 0.0 << Microseconds{5'000'000};
    }
    void chartMouse()
    {
        QFETCH(QString, gesture);
        QFETCH(double, tenthsMoved);
        QFETCH(Microseconds, spanShown);
        RunHistory history;
        const std::unique_ptr<ChartWidget> shown = fiveSecondsOf(history);
        ChartWidget &chart = *shown;
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        const ColumnGrid before = chart.view();
        const int tenth = chart.plotArea().width() / 10;
        const QPoint middle = chart.plotArea().center();

        if (gesture.endsWith(QLatin1String("wheel"))) {
            const Qt::KeyboardModifiers modifiers =
                gesture.startsWith(QLatin1String("ctrl")) ? Qt::ControlModifier : Qt::NoModifier;
            // An angle of 120 is one notch of an ordinary wheel, here away from the user.
            // `sendEvent` handles it before returning, so the view can be read straight after.
            QWheelEvent wheel(middle, chart.mapToGlobal(middle), {}, {0, 120}, Qt::NoButton, modifiers,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(&chart, &wheel);
        } else if (gesture == QLatin1String("drag")) {
            QTest::mousePress(&chart, Qt::LeftButton, {}, middle);
            // Moved in small steps as a hand would, then to the exact end: with a tenth of 93
            // pixels the loop stops at 90 and the move after it makes up the rest. Dragging to the
            // right pulls earlier frames into view, so the first column goes down.
            for (int dx = 10; dx <= tenth; dx += 10)
                QTest::mouseMove(&chart, middle + QPoint(dx, 0));
            QTest::mouseMove(&chart, middle + QPoint(tenth, 0));
            QTest::mouseRelease(&chart, Qt::LeftButton, {}, middle + QPoint(tenth, 0));
        } else {
            QTest::mouseClick(&chart, Qt::LeftButton, {}, middle);
        }

        const double moved = static_cast<double>(chart.view().firstColumn - before.firstColumn);
        if (gesture != QLatin1String("ctrl+wheel"))
            QVERIFY2(std::abs(moved - tenthsMoved * tenth) <= 1, qPrintable(QString::number(moved)));
        QCOMPARE(std::llround(chart.view().microsecondsPerColumn * chart.view().columnCount), spanShown);
        if (gesture == QLatin1String("click")) {
            QVERIFY(chart.cursor());
            // The way back from a pixel to a time: its distance from the plot's left edge, plus
            // the view's first column, times the microseconds per column. The view from before the
            // click serves, as a click must not scroll.
            const Microseconds under = static_cast<Microseconds>(
                (middle.x() - chart.plotArea().left() + static_cast<double>(before.firstColumn)) *
                before.microsecondsPerColumn);
            // The cursor lands on a frame and not on the exact time clicked, so it may be off by
            // up to the 1910 µs between two frames.
            QVERIFY(std::abs(history.history().frames().time(*chart.cursor()) - under) <= 1910);
        }
    }

    // A screen reader hears each cursor move by key as the frame's time and
    // its ten readings, and each change of the view as what it now shows.
    void keysAreSpoken()
    {
        RunHistory history;
        const std::unique_ptr<ChartWidget> shown = fiveSecondsOf(history);
        ChartWidget &chart = *shown;
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        QStringList said;
        setAccessibleEventObserver([&](QAccessibleEvent &event) {
            // Announcements of the chart arrive here as ObjectShow events whose words are the name
            // of the interface that raised them, so other kinds of event are passed over.
            if (event.type() == QAccessible::ObjectShow)
                said << event.accessibleInterface()->text(QAccessible::Name);
        });

        // The first Left also pauses the view, so the Space at the end makes it live again, and
        // that is what the third announcement has to say.
        for (const Qt::Key key : {Qt::Key_Left, Qt::Key_Left, Qt::Key_Space})
            QTest::keyClick(&chart, key);
        setAccessibleEventObserver({});

        const FrameStore &frames = history.history().frames();
        const auto spoken = [&](FrameIndex frame) {
            QStringList readings;
            for (int k = 0; k < kChannelCount; ++k)
                readings << QStringLiteral("%1 %2")
                                .arg(channelName(k))
                                .arg(frames.readings(frame)[static_cast<std::size_t>(k)]);
            return QStringLiteral("%1 s: %2")
                .arg(static_cast<double>(frames.time(frame)) / 1e6, 0, 'f', 3)
                .arg(readings.join(QStringLiteral(", ")));
        };
        // Exactly one announcement for each key; the pause that comes with the first Left must not
        // be spoken as a second one.
        QCOMPARE(said.size(), 3);
        QCOMPARE(said[0], spoken(4999));
        QCOMPARE(said[1], spoken(4998));
        // The same sentence once more, written out in full, so that the wording is pinned down
        // apart from the helper above. Frame 4999 lies at 4999 * 1910 = 9,548,090 µs, which is
        // told as 9.548 s.
        QCOMPARE(said[0], QStringLiteral("9.548 s: Count 4999, Mag X 500, Mag Y 500, MagZ 500, Acc X 500, Acc Y 500, "
                                         "Acc Z 500, Roll 500, Pitch 500, Yaw 500"));
        QVERIFY2(said[2].startsWith(QStringLiteral("Live, ")), qPrintable(said[2]));
    }
};

QTEST_MAIN(HistoryWindowTest)
#include "test_history_window.moc"
