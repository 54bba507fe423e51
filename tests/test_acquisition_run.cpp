// Runs from Start to Stop in the real window against the real simulated unit
// over a pseudo-terminal: what goes out on the line, what the rows show, and
// how each run ends.

#include "app/MainWindow.h"
#include "app/RunTexts.h"
#include "link/AcquisitionRun.h"
#include "link/SerialComm.h"
#include "link/ports/PortDirectories.h"
#include "tests/support/FrameTap.h"
#include "tests/support/MessageAnswerer.h"
#include "tests/support/PrivateUserDirs.h"
#include "tests/support/RunDriver.h"
#include "tests/support/SimulatedUnit.h"
#include "tests/support/TestLine.h"
#include "tools/sim/RecordFormat.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

using namespace std::chrono_literals;
using namespace vantrel;
using namespace vantrel::test;

namespace {

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (const int value : values)
        result.append(static_cast<char>(value));
    return result;
}

// What the user sees on hovering over the widget.
QString toolTipOf(QWidget *widget)
{
    const QPoint inside = widget->rect().center();
    QHelpEvent hover(QEvent::ToolTip, inside, widget->mapToGlobal(inside));
    QApplication::sendEvent(widget, &hover);
    const QString text = QToolTip::text();
    QToolTip::hideText();
    return text;
}

// The status line's counters, without the rate, which moves with the clock.
QString countsIn(const QString &details)
{
    return details.section(u'\n', 0, 2);
}

QString countsText(std::uint64_t shown, std::uint64_t dropped, std::uint64_t discarded)
{
    return QStringLiteral("Frames shown: %1\nFrames dropped (no end marker): %2\nBytes discarded between frames: %3")
        .arg(shown)
        .arg(dropped)
        .arg(discarded);
}

// A stand-in for the window that notes, at each look the run takes for Stop,
// how far its receiver has got: frames ended (good or spoilt) plus bytes
// discarded between frames. It asks for Stop once `units` of them are done.
class LookCountingControl : public RunControl {
public:
    explicit LookCountingControl(std::uint64_t units) : m_units(units) {}
    void watch(const AcquisitionRun &run) { m_run = &run; }

    // The most units the run got through between two looks.
    [[nodiscard]] std::uint64_t longestStretch() const { return m_longestStretch; }

    [[nodiscard]] LinkSettings linkSettings() const override
    {
        LinkSettings settings;
        settings.ComPort = 2;
        return settings;
    }
    void couldNotOpen(int, const PortProblem &) override {}
    void lost(int, const PortProblem &) override {}
    [[nodiscard]] bool breakRequested() const override
    {
        const FrameReceiver &receiver = m_run->receiver();
        const std::uint64_t done = receiver.framesDelivered() + receiver.framesDropped() + receiver.bytesDiscarded();
        m_longestStretch = std::max(m_longestStretch, done - m_doneAtLastLook);
        m_doneAtLastLook = done;
        return done >= m_units;
    }
    void clearBreakRequest() override {}

private:
    const AcquisitionRun *m_run = nullptr;
    std::uint64_t m_units;
    mutable std::uint64_t m_doneAtLastLook = 0;
    mutable std::uint64_t m_longestStretch = 0;
};

} // namespace

class AcquisitionRunTest : public QObject {
    Q_OBJECT

public:
    static void initMain() { vantrel::test::makePrivateUserDirsForTheProcess(); }

private:
    PrivateUserDirs m_runtime;
    FrameTap m_frames; // added to each window's stream, which it outlives
    std::unique_ptr<Main> m_window;
    std::unique_ptr<MessageAnswerer> m_answerer;
    std::vector<Readings> m_shown;

    void setPortField(const QString &text)
    {
        m_window->findChild<QLineEdit *>(QStringLiteral("txtComPort"))->setText(text);
    }
    void chooseRange(int option)
    {
        m_window->findChild<QRadioButton *>(QStringLiteral("Option%1").arg(option))->click();
    }
    void chooseFrequency(const QString &item)
    {
        auto *list = m_window->findChild<QComboBox *>(QStringLiteral("cboCombo1"));
        const int index = list->findText(item);
        list->setCurrentIndex(index);
        emit list->activated(index); // what a user's choice raises
    }
    bool waitForShown(std::size_t n)
    {
        return waitUntil([&] { return m_shown.size() >= n; });
    }
    void verifyIdleAfterFailure()
    {
        QVERIFY(startEnabled(*m_window));
        QVERIFY(!stopEnabled(*m_window));
        QVERIFY(!m_window->serialComm().portOpen());
        QCOMPARE(statusText(*m_window), kStatusNotConnected);
    }

private slots:
    void init()
    {
        m_window = std::make_unique<Main>();
        m_window->show();
        m_answerer = std::make_unique<MessageAnswerer>(*m_window);
        m_shown.clear();
        m_frames.onFrame([this](const ReceivedFrame &frame) { m_shown.push_back(frame.readings); });
        m_window->frameStream().add(m_frames);
    }
    void cleanup()
    {
        m_answerer.reset();
        m_window.reset();
    }

    void startReceiveShowStop()
    {
        SimulatedUnit unit(
            {QStringLiteral("--frames"), QStringLiteral("25"), QStringLiteral("--seed"), QStringLiteral("7")});
        QVERIFY2(unit.isReady(), qPrintable(unit.errorOutput()));

        QString statusAtFirstFrame;
        m_frames.onFrame([&](const ReceivedFrame &frame) {
            if (m_shown.empty())
                statusAtFirstFrame = statusText(*m_window);
            m_shown.push_back(frame.readings);
        });
        bool runningStateSeen = false;
        QVERIFY(runThrough(*m_window, {{[&] {
            runningStateSeen = !startEnabled(*m_window) && stopEnabled(*m_window);
            return m_shown.size() == 25;
        }}}));

        QVERIFY(runningStateSeen);
        QCOMPARE(statusAtFirstFrame, kStatusConnecting);
        QCOMPARE(m_shown, unit.framesSent());
        QVERIFY(unit.waitForCommand(0x20));

        // "Unit Stopped" comes up while the status still shows the run, then idles.
        QCOMPARE(m_answerer->seen().size(), std::size_t(1));
        QCOMPARE(m_answerer->seen()[0].text, kMessageStopped);
        QCOMPARE(m_answerer->seen()[0].watchedText, kStatusReceiving);
        QCOMPARE(statusText(*m_window), kStatusIdling);
        QVERIFY(startEnabled(*m_window));
        QVERIFY(!stopEnabled(*m_window));
        QVERIFY(!m_window->breakRequested());
        QVERIFY(m_window->serialComm().portOpen()); // left open until the next Start

        // The rows keep the last frame.
        const Readings last = unit.framesSent().back();
        ChannelDisplay &rows = m_window->channels();
        for (int k = 0; k < kChannelCount; ++k) {
            const int value = last[static_cast<std::size_t>(k)];
            QCOMPARE(rows.readingText(k), QString::number(value));
            QCOMPARE(rows.barWidth(k), std::floor(ChannelDisplay::trackWidth() * value / rows.fullScale(k)));
        }

        m_window.reset(); // lets the port go, for the marker
        QCOMPARE(unit.commandsBeforeMarker(), bytes({0x23, 0x20}));
    }

    // Each good frame reaches every consumer on the window's stream once,
    // decoded, in order, before the rows show it; its time is taken after
    // the frame was sent and before any consumer has it, and the history
    // keeps that time.
    void everyConsumerOfTheStreamHasEachFrameOnce()
    {
        using Clock = std::chrono::steady_clock;
        TestLine line;
        QVERIFY(line.registerAsPort(2));
        const std::vector<Readings> sent{{11, 2, 3, 4, 5, 6, 7, 8, 9, 10},
                                         {12, 0, 65535, 0x4141, 0x5A5A, 0x1113, 0, 1, 2, 3},
                                         {13, 9, 8, 7, 6, 5, 4, 3, 2, 1}};
        struct Seen {
            ReceivedFrame frame;
            Clock::time_point sentBefore;
            Clock::time_point seenAt;
            QString rowShown; // the count the rows showed as the frame came
        };
        std::vector<Seen> seen;
        Clock::time_point sentBefore;
        m_frames.onFrame([&](const ReceivedFrame &frame) {
            seen.push_back({frame, sentBefore, Clock::now(), m_window->channels().readingText(0)});
        });
        std::vector<Readings> seenLater;
        FrameTap addedLater;
        addedLater.onFrame([&](const ReceivedFrame &frame) { seenLater.push_back(frame.readings); });
        m_window->frameStream().add(addedLater);

        QByteArray fromHost;
        std::vector<Step> steps{{[&] {
            fromHost += line.receive(1, 1ms);
            return fromHost.contains('\x23');
        }}};
        for (std::size_t i = 0; i < sent.size(); ++i)
            steps.push_back({[&, i] { return seen.size() == i; },
                             [&, i] {
                                 const Frame frame = encodeFrame(sent[i]);
                                 sentBefore = Clock::now();
                                 line.send(QByteArray(reinterpret_cast<const char *>(frame.data()), kFrameLength));
                             }});
        steps.push_back({[&] { return seen.size() == sent.size(); }});
        QVERIFY(runThrough(*m_window, steps));

        QCOMPARE(seenLater, sent);
        const history::FrameStore &kept = m_window->runHistory().history().frames();
        QCOMPARE(kept.held(), history::FrameIndex(sent.size()));
        QStringList rowsShown{QStringLiteral("0")};
        for (std::size_t i = 0; i < sent.size(); ++i) {
            const ReceivedFrame &received = seen[i].frame;
            QCOMPARE(received.readings, sent[i]);
            QVERIFY(seen[i].sentBefore <= received.lastByteRead && received.lastByteRead <= seen[i].seenAt);
            const auto sinceFirst = received.lastByteRead - seen.front().frame.lastByteRead;
            QCOMPARE(kept.time(history::FrameIndex(i)),
                     std::chrono::duration_cast<std::chrono::microseconds>(sinceFirst).count());
            QCOMPARE(seen[i].rowShown, rowsShown.back());
            rowsShown.append(QString::number(sent[i][0]));
        }
        QCOMPARE(m_window->channels().readingText(0), rowsShown.back());
    }

    void nextStartReopensThePortItNames()
    {
        SimulatedUnit unitOn2({}, 2);
        SimulatedUnit unitOn3({}, 3);
        QVERIFY(unitOn2.isReady() && unitOn3.isReady());

        QVERIFY(runThrough(*m_window, {{[&] { return unitOn2.commandsReceived().contains('\x23'); }}}));
        setPortField(QStringLiteral("3"));
        QVERIFY(runThrough(*m_window, {{[&] { return unitOn3.commandsReceived().contains('\x23'); }}}));

        QCOMPARE(m_window->serialComm().deviceName(), unitOn3.device());
        QCOMPARE(unitOn2.commandsBeforeMarker(), bytes({0x23, 0x20}));
        m_window.reset(); // lets port 3 go, for the marker
        QCOMPARE(unitOn3.commandsBeforeMarker(), bytes({0x23, 0x20}));
    }

    void settingsReachTheUnitAtTheNextStart()
    {
        SimulatedUnit unit;
        QVERIFY(unit.isReady());
        chooseRange(2); // 2g
        chooseFrequency("150");

        QVERIFY(runThrough(*m_window, {{[&] { return m_shown.size() >= 3; },
                                        [&] {
                                            // Changed during the run: stored now, sent at the next Start.
                                            chooseRange(4); // 6g
                                            chooseFrequency("250");
                                        }},
                                       {[&] { return m_shown.size() >= 6; }}}));
        QVERIFY(unit.waitForCommand(0x20));
        QCOMPARE(unit.commandsReceived(), bytes({0x26, 0x2B, 0x23, 0x20}));

        QVERIFY(runThrough(*m_window, {{[&] { return unit.commandsReceived().count('\x23') == 2; }}}));
        QVERIFY(unit.waitForCommand(0x20, Times{2}));
        m_window.reset(); // lets the port go, for the marker
        QCOMPARE(unit.commandsBeforeMarker(), bytes({0x26, 0x2B, 0x23, 0x20, 0x28, 0x2D, 0x23, 0x20}));
    }

    void stopWhileTheUnitIsSilent()
    {
        SimulatedUnit unit({QStringLiteral("--frames"), QStringLiteral("0")});
        QVERIFY(unit.isReady());
        QElapsedTimer sinceStart;
        QVERIFY(runThrough(*m_window,
                           {{[&] { return unit.commandsReceived().contains('\x23'); }, [&] { sinceStart.start(); }},
                            // long enough for the run to be asleep in its wait
                            {[&] { return sinceStart.elapsed() > 250; }}}));
        QVERIFY(unit.waitForCommand(0x20));
        QVERIFY(m_shown.empty());
        QCOMPARE(m_answerer->texts(), QStringList{kMessageStopped});
        QCOMPARE(m_answerer->seen()[0].watchedText, kStatusConnecting);
        QCOMPARE(statusText(*m_window), kStatusIdling);
    }

    void stopMidFrameDropsThePartialFrame()
    {
        TestLine line;
        QVERIFY(line.registerAsPort(2));
        const Frame frame = encodeFrame({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
        const QByteArray goodFrame(reinterpret_cast<const char *>(frame.data()), kFrameLength);

        QByteArray fromHost;
        const auto hostSent = [&](char byte) {
            fromHost += line.receive(1, 1ms);
            return fromHost.contains(byte);
        };
        QVERIFY(runThrough(*m_window, {{[&] { return hostSent('\x23'); },
                                        [&] {
                                            line.send(goodFrame.left(11)); // start marker and ten payload bytes
                                        }},
                                       // the run is now waiting for the frame's next byte
                                       {[&] { return !m_window->serialComm().inputWaiting(); }}}));
        QVERIFY(m_shown.empty());
        QVERIFY(waitUntil([&] { return hostSent('\x20'); }));

        // The rest of the abandoned frame is noise to the next run, and the
        // frame after it is shown whole.
        fromHost.clear();
        QVERIFY(runThrough(*m_window,
                           {{[&] { return hostSent('\x23'); }, [&] { line.send(goodFrame.mid(11) + goodFrame); }},
                            {[&] { return !m_shown.empty(); }}}));
        QCOMPARE(m_shown.size(), std::size_t(1));
        QCOMPARE(m_shown[0], (Readings{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    }

    void stopIsSeenUnderALineRateStream()
    {
        SimulatedUnit unit({QStringLiteral("--line-rate")});
        QVERIFY(unit.isReady());
        QVERIFY(runThrough(*m_window, {{[&] { return m_shown.size() >= 300; }}}));

        QVERIFY(unit.waitForCommand(0x20));
        const std::vector<Readings> sent = unit.framesSent();
        QVERIFY(sent.size() >= m_shown.size());
        QCOMPARE(m_shown, std::vector<Readings>(sent.begin(), sent.begin() + std::ptrdiff_t(m_shown.size())));
        QCOMPARE(m_answerer->texts(), QStringList{kMessageStopped});
    }

    void spoiltFramesAreDroppedAndEveryIntactOneShown_data()
    {
        QTest::addColumn<QStringList>("faults");
        QTest::newRow("wrong end markers") << QStringList{"--bad-end-every", "3"};
        QTest::newRow("stray bytes between frames") << QStringList{"--stray-every", "2"};
        QTest::newRow("garbage bursts") << QStringList{"--garbage-every", "10", "--garbage-size", "3000"};
        QTest::newRow("0x11 0x13 0x41 0x5A in payloads") << QStringList{"--flow-bytes-every", "2"};
    }
    void spoiltFramesAreDroppedAndEveryIntactOneShown()
    {
        QFETCH(QStringList, faults);
        SimulatedUnit unit(QStringList{"--line-rate", "--frames", "60", "--seed", "3"} + faults);
        QVERIFY(unit.isReady());
        const auto lastFrameSent = [&] {
            return !unit.recordLines().filter(QRegularExpression("^(frame|fault (bad-end|drop-byte)) 59 ")).isEmpty();
        };
        QVERIFY(runThrough(*m_window, {{lastFrameSent}, {[&] { return m_shown.size() >= unit.framesSent().size(); }}}));
        QCOMPARE(m_shown, unit.framesSent());
    }

    // The status line's tool tip and accessible description: the receiver's
    // counts for the run in progress or the last one, reset at each Start,
    // made when asked and never pushed into the label's properties.
    void statusLineDetailsGiveTheReceiversCounts()
    {
        // Stray bytes, wrong end markers and garbage bursts; frame 62, the last, is clean.
        SimulatedUnit unit({"--line-rate", "--frames", "62", "--seed", "5", "--stray-every", "5", "--bad-end-every",
                            "7", "--garbage-every", "20", "--garbage-size", "300"});
        QVERIFY(unit.isReady());
        auto *status = m_window->findChild<QLabel *>(QStringLiteral("lblStatus"));
        const auto description = [&] {
            return QAccessible::queryAccessibleInterface(status)->text(QAccessible::Description);
        };
        QCOMPARE(countsIn(toolTipOf(status)), countsText(0, 0, 0));

        QString midRun;
        QVERIFY(runThrough(*m_window,
                           {{[&] { return m_shown.size() >= 10; }, [&] { midRun = toolTipOf(status); }},
                            {[&] { return !unit.recordLines().filter(QRegularExpression("^frame 61 ")).isEmpty(); }},
                            {[&] { return m_shown.size() >= unit.framesSent().size(); }}}));
        QCOMPARE(m_shown, unit.framesSent());

        // What a receiver makes of these faults: every stray and garbage byte
        // is discarded (none is a start marker) and every wrong end drops its frame.
        std::uint64_t dropped = 0;
        std::uint64_t discarded = 0;
        using Kind = sim::recordline::Entry::Kind;
        for (const sim::recordline::Entry &entry : unit.recordEntries()) {
            if (entry.kind == Kind::BadEnd)
                ++dropped;
            else if (entry.kind == Kind::Stray)
                discarded += entry.bytes.size();
            else if (entry.kind == Kind::Garbage)
                discarded += entry.count;
        }
        QCOMPARE(dropped, 8u);
        const QString lastRun = toolTipOf(status);
        QCOMPARE(countsIn(lastRun), countsText(m_shown.size(), dropped, discarded));
        QVERIFY2(lastRun.section(u'\n', 3).contains(
                     QRegularExpression("^Frames a second, over the last second: [0-9]+\\.[0-9]$")),
                 qPrintable(lastRun));
        QCOMPARE(countsIn(description()), countsIn(lastRun));
        QVERIFY2(midRun.contains(QRegularExpression("^Frames shown: ([1-9][0-9]+)\n")), qPrintable(midRun));
        QVERIFY(status->toolTip().isEmpty());
        QVERIFY(status->accessibleDescription().isEmpty());

        // The unit has sent all it will: the next run counts from zero.
        QString nextRun;
        QVERIFY(runThrough(*m_window, {{[&] { return unit.commandsReceived().count('\x23') == 2; },
                                        [&] { nextRun = description(); }}}));
        QCOMPARE(countsIn(nextRun), countsText(0, 0, 0));
    }

    // A tool tip left on the screen follows the run, and a port that sends
    // nothing gets a note saying so and what to check, in the tool tip and the
    // accessible description alike, while the status stays as it is.
    void statusLineDetailsFollowTheRunWhileShown_data()
    {
        QTest::addColumn<bool>("unitSends");
        QTest::addColumn<QString>("awaited"); // in the tool tip shown at the first step, without another hover
        QTest::newRow("frames coming") << true << "^Frames shown: [1-9][0-9]*\\n";
        QTest::newRow("a silent port") << false << "\\nNothing has arrived from port 2 for [0-9]+ s\\. ";
    }
    void statusLineDetailsFollowTheRunWhileShown()
    {
        QFETCH(bool, unitSends);
        QFETCH(QString, awaited);
        std::optional<SimulatedUnit> unit;
        std::optional<TestLine> silent;
        if (unitSends) {
            unit.emplace();
            QVERIFY(unit->isReady());
        } else {
            silent.emplace();
            QVERIFY(silent->registerAsPort(2));
        }
        auto *status = m_window->findChild<QLabel *>(QStringLiteral("lblStatus"));
        const QRegularExpression note(awaited);
        const auto hover = [status] {
            const QPoint inside = status->rect().center();
            QHelpEvent event(QEvent::ToolTip, inside, status->mapToGlobal(inside));
            QApplication::sendEvent(status, &event);
        };
        // A tool tip goes when the window's activation comes, as it may, late, on a busy machine.
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QString statusWhenNoted;
        QString description;
        QVERIFY(runThrough(*m_window,
                           {{[] { return true; }, hover},
                            {[&] { return QToolTip::isVisible() && note.match(QToolTip::text()).hasMatch(); },
                             [&] {
                                 statusWhenNoted = statusText(*m_window);
                                 description =
                                     QAccessible::queryAccessibleInterface(status)->text(QAccessible::Description);
                             }}}));
        QToolTip::hideText();
        if (!unitSends) {
            QCOMPARE(statusWhenNoted, kStatusConnecting);
            QVERIFY2(description.contains(QStringLiteral("Check that the unit is plugged in and switched on, and that "
                                                         "port 2 is the unit's")),
                     qPrintable(description));
        }
    }

    // Bytes that arrive faster than they are handled never let the buffer run
    // empty, so Stop must also be looked for after every frame that ends,
    // delivered or dropped, and after every byte discarded between frames.
    void looksForStopAfterEveryFrameThatEnds_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<int>("units"); // frames ended plus bytes discarded, once all is read

        constexpr int kFrames = 200;
        const QByteArray wrongEnd = QByteArray(1, 'A') + QByteArray(kPayloadLength, '\0') + 'Y';
        const Frame good = encodeFrame({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
        const QByteArray goodThenNoise =
            QByteArray(reinterpret_cast<const char *>(good.data()), kFrameLength) + QByteArray(3, '\x55');
        QTest::newRow("only 0x41") << QByteArray(kFrames * kFrameLength, 'A') << kFrames;
        QTest::newRow("every frame with a wrong end marker") << wrongEnd.repeated(kFrames) << kFrames;
        QTest::newRow("good frames between noise") << goodThenNoise.repeated(kFrames) << kFrames * 4;
    }
    void looksForStopAfterEveryFrameThatEnds()
    {
        QFETCH(QByteArray, stream);
        QFETCH(int, units);
        m_window.reset(); // the run reports to the stand-in instead

        TestLine line;
        QVERIFY(line.registerAsPort(2));
        SerialComm port;
        LookCountingControl control(static_cast<std::uint64_t>(units));
        AcquisitionRun run(port, control);
        control.watch(run);
        // At the run's first pump, with the port open: the whole stream at once.
        qsizetype sent = 0;
        QTimer::singleShot(0, [&] { sent = line.send(stream); });

        QCOMPARE(run.execute(), AcquisitionRun::Outcome::Stopped);
        QCOMPARE(sent, stream.size());
        QCOMPARE(control.longestStretch(), std::uint64_t(1));
    }

    void portNumberMessageHoldsTheRunWithoutLosingBytes()
    {
        SimulatedUnit unit({QStringLiteral("--frames"), QStringLiteral("40"), QStringLiteral("--line-rate")});
        QVERIFY(unit.isReady());
        std::size_t shownWhileHeld = 0;
        QVERIFY(runThrough(*m_window, {{[&] { return m_shown.size() >= 5; },
                                        [&] {
                                            // Up until frames wait unread behind it: two whole
                                            // ones sent, whatever part of a third.
                                            m_answerer->holdNextUntil(
                                                [&] { return unit.framesSent().size() >= m_shown.size() + 3; });
                                            const std::size_t before = m_shown.size();
                                            setPortField(QStringLiteral("x")); // returns once the message is dismissed
                                            shownWhileHeld = m_shown.size() - before;
                                        }},
                                       {[&] { return m_shown.size() >= 40; }}}));
        QCOMPARE(shownWhileHeld, std::size_t(0)); // the run was held inside the message, frames waiting
        QCOMPARE(m_answerer->texts(), (QStringList{kMessageBadPortNumber, kMessageStopped}));
        QCOMPARE(m_window->linkSettings().ComPort, std::int16_t(1));
        QCOMPARE(m_shown, unit.framesSent());
    }

    void lostDeviceEndsTheRun()
    {
        {
            SimulatedUnit unit({QStringLiteral("--line-rate"), QStringLiteral("--hangup-after"), QStringLiteral("30")});
            QVERIFY(unit.isReady());
            QVERIFY(!runThrough(*m_window, {{[] { return false; }}})); // ends by itself, before any Stop
            QVERIFY(unit.waitForExit());
            QCOMPARE(m_shown, unit.framesSent());
            QCOMPARE(m_shown.size(), std::size_t(30));
        }
        QCOMPARE(m_answerer->texts().size(), 1);
        QVERIFY2(m_answerer->texts()[0].startsWith(QStringLiteral("Lost the connection to the unit on port 2: ")),
                 qPrintable(m_answerer->texts()[0]));
        verifyIdleAfterFailure();

        // The next Start tries again.
        SimulatedUnit unit;
        QVERIFY(unit.isReady());
        QVERIFY(runThrough(*m_window, {{[&] { return m_shown.size() >= 32; }}}));
        QVERIFY(unit.waitForCommand(0x20));
        QCOMPARE(statusText(*m_window), kStatusIdling);
    }

    void portThatCannotBeOpened_data()
    {
        QTest::addColumn<QString>("portField");
        QTest::addColumn<QString>("setUp");
        QTest::addColumn<QString>("reasonContains");
        QTest::newRow("port 0") << "0"
                                << ""
                                << "port numbers start at 1";
        QTest::newRow("negative port") << "-3"
                                       << ""
                                       << "port numbers start at 1";
        QTest::newRow("names a missing device") << "7"
                                                << "dangling"
                                                << "does not exist";
        QTest::newRow("held by another program") << "2"
                                                 << "busy"
                                                 << "in use";
    }
    void portThatCannotBeOpened()
    {
        QFETCH(QString, portField);
        QFETCH(QString, setUp);
        QFETCH(QString, reasonContains);

        SimulatedUnit unit;
        QVERIFY(unit.isReady());
        SerialComm otherProgram;
        if (setUp == "dangling") {
            QDir().mkpath(makeSessionPortDirectory());
            QFile::link(makeSessionPortDirectory() + "/nothing-here", makeSessionPortDirectory() + "/com7");
        } else if (setUp == "busy") {
            otherProgram.setCommPort(2);
            otherProgram.setSettings(kLineSettings);
            QVERIFY(otherProgram.setPortOpen(true));
        }
        setPortField(portField);
        QVERIFY(!runThrough(*m_window, {{[] { return false; }}})); // ends at once
        QFile::remove(makeSessionPortDirectory() + "/com7");

        QCOMPARE(m_answerer->texts().size(), 1);
        const QString message = m_answerer->texts()[0];
        QVERIFY2(message.startsWith(QStringLiteral("Cannot open port %1: ").arg(portField)), qPrintable(message));
        QVERIFY2(message.contains(reasonContains), qPrintable(message));
        verifyIdleAfterFailure();
        otherProgram.setPortOpen(false);
        QCOMPARE(unit.commandsBeforeMarker(), QByteArray()); // nothing, not even a stop byte
    }
};

QTEST_MAIN(AcquisitionRunTest)
#include "test_acquisition_run.moc"
