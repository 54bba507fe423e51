// Faults on the line and in the user's hands, one row each, in the real window
// against the real simulated unit (or a line played by hand) over a
// pseudo-terminal. Every row checks the same things: the window kept answering
// events and the run ended soon after it was told to; the user saw the
// messages the fault calls for and the window was left in the state its
// ending defines; the port was let go and no descriptor stayed open; and
// every frame that reached the line intact was shown, in order.

#include "about/AboutDialog.h"
#include "app/MainWindow.h"
#include "app/RunTexts.h"
#include "link/AcquisitionRun.h"
#include "link/CompanionCommand.h"
#include "link/SerialComm.h"
#include "link/ports/PortDirectories.h"
#include "link/ports/PortRegistration.h"
#include "link/ports/SerialLockFiles.h"
#include "tests/support/DeviceTable.h"
#include "tests/support/FrameTap.h"
#include "tests/support/MessageAnswerer.h"
#include "tests/support/PortRegistrant.h"
#include "tests/support/PrivateUserDirs.h"
#include "tests/support/ProcessFigures.h"
#include "tests/support/RunDriver.h"
#include "tests/support/SimulatedUnit.h"
#include "tests/support/TestLine.h"
#include "tests/support/UnprivilegedChild.h"
#include "tools/sim/RecordFormat.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;
using namespace vantrel;
using namespace vantrel::test;

namespace {

// Hang detectors, not speed goals. On two cores loaded by a parallel build,
// release or sanitizer build, no row left the window unanswering for 100 ms
// or took 0.5 s to end once told (the unit's own hang-up grace included):
// the limits are ten times that.
constexpr qint64 kLongestUnansweredMs = 1000;
constexpr qint64 kLongestEndMs = 5000;
constexpr qint64 kMostResidentGrowthKiB = 5 * 1024;
// AddressSanitizer holds freed memory in quarantine, so there the resident
// size says nothing of leaks; its leak checker reports them at exit instead.
#ifdef __SANITIZE_ADDRESS__
constexpr bool kResidentSizeShowsLeaks = false;
#else
constexpr bool kResidentSizeShowsLeaks = true;
#endif

constexpr int kPort = 2; // the window's port after start-up

enum class Line { SimulatedUnit, HandPlayed };
// How the run ends, and so what the window must look like afterwards.
enum class Ending { Stopped, DeviceLost, OpenFailed, WindowClosed };
enum class FrameMatch { All, Prefix };

const Step kNever{[] { return false; }};

QByteArray frameBytes(const Readings &readings)
{
    const Frame frame = encodeFrame(readings);
    return QByteArray(reinterpret_cast<const char *>(frame.data()), kFrameLength);
}

// Flow-control bytes the host's driver sends of its own accord are no commands.
QByteArray withoutFlowControl(QByteArray bytes)
{
    bytes.removeIf([](char byte) { return byte == '\x11' || byte == '\x13'; });
    return bytes;
}

// What a receiver can show of what the unit sent: every intact frame in the
// record, less the frame after each one that lost a byte (its start marker is
// taken for the spoilt frame's end marker).
std::vector<Readings> showableFrames(const std::vector<sim::recordline::Entry> &record)
{
    using Kind = sim::recordline::Entry::Kind;
    std::set<std::uint64_t> lost;
    for (const sim::recordline::Entry &entry : record)
        if (entry.kind == Kind::DroppedByte)
            lost.insert(entry.number + 1);
    std::vector<Readings> frames;
    for (const sim::recordline::Entry &entry : record)
        if (entry.kind == Kind::Frame && !lost.count(entry.number))
            frames.push_back(entry.readings);
    return frames;
}

frmAbout *openAboutDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<frmAbout *>(widget))
            return dialog;
    return nullptr;
}

// Whether another program could take the port now; the reason if not.
QString portRefusedBy(int port)
{
    SerialComm other;
    other.setCommPort(static_cast<std::int16_t>(port));
    other.setSettings(kLineSettings);
    return other.setPortOpen(true) ? QString() : other.failureReason();
}

} // namespace

class FaultMatrixTest : public QObject {
    Q_OBJECT

public:
    static void initMain() { vantrel::test::makePrivateUserDirsForTheProcess(); }

private:
    using Scenario = void (FaultMatrixTest::*)();
    struct FaultRow {
        const char *name;
        Line line;
        QStringList unitArguments;
        Scenario scenario;
        Ending ending;
        QStringList
            messagesEachRun; // {device} stands for the line's device, other {names} for what the scenario fills in
        QString faultInRecord = {}; // the fault the unit must have injected
    };

    // What the window showed the user and the state it was left in.
    struct Observed {
        QStringList messages;
        QString status;
        bool startEnabled = false;
        bool stopEnabled = false;
        bool breakRequested = false;
        bool portOpen = false;
        qint64 longestUnansweredMs = 0;
    };

    PrivateUserDirs m_runtime;
    DeviceTable m_devicesFound{someDevices(2)};
    FrameTap m_frames; // added to each window's stream, which it outlives
    QPointer<Main> m_window;
    std::unique_ptr<MessageAnswerer> m_answerer;
    std::unique_ptr<SimulatedUnit> m_unit;
    std::unique_ptr<TestLine> m_line;
    QStringList m_unitArguments;
    QString m_device;
    QHash<QString, QString> m_fills; // what the scenario found for the {names} in its messages
    QByteArray m_fromHost;           // what the hand-played line has received
    std::vector<Readings> m_shown;

    // What a scenario leaves for the checks every row makes.
    std::vector<Readings> m_expected;
    FrameMatch m_match = FrameMatch::All;
    int m_runs = 1;
    QElapsedTimer m_toldToEnd; // since the row told the run to end (Stop, a pulled cable, a failing open)
    qint64 m_longestEndMs = 0;
    QString m_endedUntold; // how a run ended that the row had not told to end

    Observed m_observed;
    bool m_observedElsewhere = false; // the window ran in a child process

    static const std::vector<FaultRow> &rows();

    // Scenarios: each drives its runs and says what must have been shown.
    void streamToTheEndThenStop();
    void streamWithXonXoffToTheEndThenStop();
    void pullCableWhileSilent();
    void pullCableMidFrame();
    void unitPullsCableUnderLineRate();
    void portHeldByAnotherProgram();
    void portWithoutPermission();
    void portLockedByAProgramThatEnded();
    void portOfAProgramThatEnded();
    void portNumberNamingNothing();
    void stopPressedInABurst();
    void stopPressedUnderAFloodOfSpoiltFrames();
    void startStopAlternated();
    void windowClosedMidRun();
    void aboutDialogMidRun();
    void aboutDialogAndPortNumberMessageMidRun();

    // Drives one run; keeps how long it took to end once told, and how one
    // ended that was not told: by itself, or stopped by the driver because a
    // step's condition never held.
    bool run(const std::vector<Step> &steps)
    {
        std::size_t taken = 0;
        std::vector<Step> counted;
        for (const Step &step : steps)
            counted.push_back({step.when, [&taken, then = step.then] {
                                   ++taken;
                                   if (then)
                                       then();
                               }});
        bool stopClicked = false;
        const QMetaObject::Connection watch = connect(m_window->findChild<QPushButton *>(QStringLiteral("cmdBreak")),
                                                      &QPushButton::clicked, this, [&] { stopClicked = true; });
        const QStringList messagesBefore = m_answerer->texts();
        const bool completed = runThrough(*m_window, counted);
        disconnect(watch);
        if (m_toldToEnd.isValid())
            m_longestEndMs = std::max(m_longestEndMs, m_toldToEnd.elapsed());
        else if (stopClicked)
            m_endedUntold = QStringLiteral("step %1 of %2 never came about, and the run was stopped for it")
                                .arg(taken + 1)
                                .arg(steps.size());
        else
            m_endedUntold = QStringLiteral("a run ended before the row told it to, with the messages: ") +
                            m_answerer->texts().mid(messagesBefore.size()).join(QStringLiteral(" | "));
        m_toldToEnd.invalidate();
        return completed;
    }
    void tellToEnd() { m_toldToEnd.start(); }
    Step tellingToEnd(std::function<bool()> when, std::function<void()> action = {})
    {
        return {std::move(when), [this, action = std::move(action)] {
                    tellToEnd();
                    if (action)
                        action();
                }};
    }
    [[nodiscard]] std::size_t frameLimit() const
    {
        const qsizetype at = m_unitArguments.indexOf(QStringLiteral("--frames"));
        return at < 0 ? 0 : m_unitArguments.value(at + 1).toULongLong();
    }
    // The unit has sent (or spoilt) its last frame and every one a receiver can show has been shown.
    [[nodiscard]] bool everyFrameShown() const
    {
        using Kind = sim::recordline::Entry::Kind;
        const std::vector<sim::recordline::Entry> record = m_unit->recordEntries();
        const bool lastFrameSent =
            std::any_of(record.begin(), record.end(), [this](const sim::recordline::Entry &entry) {
                return entry.number == frameLimit() - 1 &&
                       (entry.kind == Kind::Frame || entry.kind == Kind::BadEnd || entry.kind == Kind::DroppedByte);
            });
        return lastFrameSent && m_shown.size() >= showableFrames(record).size();
    }
    [[nodiscard]] QString shownOfExpected() const
    {
        return QStringLiteral("%1 frames shown, %2 expected").arg(m_shown.size()).arg(m_expected.size());
    }
    std::function<bool()> hostSent(char byte)
    {
        return [this, byte] {
            m_fromHost += m_line->receive(1, 1ms);
            return m_fromHost.contains(byte);
        };
    }
    // What the host sent up to the pull is taken first: the line carries nothing after it.
    void pullTheCable()
    {
        m_fromHost += m_line->receive(64, 0ms);
        m_line->hangUp();
    }
    void setPortField(const QString &text)
    {
        m_window->findChild<QLineEdit *>(QStringLiteral("txtComPort"))->setText(text);
    }
    void observeWindow(qint64 longestUnansweredMs)
    {
        m_observed = {m_answerer->texts(),    statusText(*m_window),      startEnabled(*m_window),
                      stopEnabled(*m_window), m_window->breakRequested(), m_window->serialComm().portOpen(),
                      longestUnansweredMs};
    }
    // The window in a child process that has given up root, with a runtime
    // directory of its own naming the line's device as the port.
    void runWindowWithoutRoot();
    void verifyEnding(const FaultRow &row);
    void verifyMessages(const FaultRow &row);
    void verifyCommandsAtTheUnit(const FaultRow &row);
    void verifyFramesShown(const FaultRow &row);
    void verifyPortReleased(const FaultRow &row);

private slots:
    void initTestCase()
    {
        // Whatever Qt opens once for good (at the first window, process or
        // port) is opened here, before any row counts descriptors.
        SimulatedUnit unit;
        QVERIFY2(unit.isReady(), qPrintable(unit.errorOutput()));
        Main window;
        window.show();
        MessageAnswerer answerer(window);
        QVERIFY(runThrough(window, {{[&] { return unit.commandsReceived().contains('\x23'); }}}));
        QTest::qWait(20);
    }

    void cleanup()
    {
        m_answerer.reset();
        delete m_window;
        m_unit.reset();
        m_line.reset();
        m_fills.clear();
        m_fromHost.clear();
        m_shown.clear();
        m_expected.clear();
        m_match = FrameMatch::All;
        m_runs = 1;
        m_toldToEnd.invalidate();
        m_longestEndMs = 0;
        m_endedUntold.clear();
        m_observed = {};
        m_observedElsewhere = false;
    }

    void faultMatrix_data()
    {
        QTest::addColumn<int>("index");
        for (std::size_t i = 0; i < rows().size(); ++i)
            QTest::newRow(rows()[i].name) << int(i);
    }
    void faultMatrix()
    {
        QFETCH(int, index);
        const FaultRow &row = rows()[static_cast<std::size_t>(index)];
        if (row.scenario == &FaultMatrixTest::portNumberNamingNothing &&
            QFileInfo::exists(QStringLiteral("/dev/ttyS98")))
            QSKIP("/dev/ttyS98 exists here, so port 99 names something");
        const qint64 descriptorsBefore = test::openDescriptors();

        m_unitArguments = row.unitArguments;
        if (row.line == Line::SimulatedUnit) {
            m_unit = std::make_unique<SimulatedUnit>(row.unitArguments, kPort);
            QVERIFY2(m_unit->isReady(), qPrintable(m_unit->errorOutput()));
            m_device = m_unit->device();
        } else {
            m_line = std::make_unique<TestLine>();
            QVERIFY2(m_line->isValid(), qPrintable(m_line->errorString()));
            QVERIFY(m_line->registerAsPort(kPort));
            m_device = m_line->slaveName();
        }
        m_window = new Main;
        m_window->serialComm().setDeviceSource(m_devicesFound);
        m_window->show();
        m_frames.onFrame([this](const ReceivedFrame &frame) { m_shown.push_back(frame.readings); });
        m_window->frameStream().add(m_frames);
        m_answerer = std::make_unique<MessageAnswerer>(*m_window);

        {
            const ResponsivenessProbe probe;
            (this->*row.scenario)();
            if (QTest::currentTestFailed())
                return;
            // A window in a child process has said what it showed.
            if (!m_observedElsewhere && m_window)
                observeWindow(probe.longestGapMs());
            else if (!m_observedElsewhere)
                m_observed = {m_answerer->texts(), {}, false, false, false, false, probe.longestGapMs()};
        }

        QVERIFY2(
            m_observed.longestUnansweredMs < kLongestUnansweredMs,
            qPrintable(QStringLiteral("the window answered no event for %1 ms").arg(m_observed.longestUnansweredMs)));
        QVERIFY2(m_endedUntold.isEmpty(), qPrintable(m_endedUntold));
        QVERIFY2(m_longestEndMs < kLongestEndMs,
                 qPrintable(QStringLiteral("a run took %1 ms to end once told").arg(m_longestEndMs)));
        for (const auto &verify :
             {&FaultMatrixTest::verifyMessages, &FaultMatrixTest::verifyEnding, &FaultMatrixTest::verifyFramesShown,
              &FaultMatrixTest::verifyPortReleased, &FaultMatrixTest::verifyCommandsAtTheUnit}) {
            (this->*verify)(row);
            if (QTest::currentTestFailed())
                return;
        }

        cleanup();
        QCOMPARE(test::openDescriptors(), descriptorsBefore);
    }
};

const std::vector<FaultMatrixTest::FaultRow> &FaultMatrixTest::rows()
{
    const QStringList stopped{kMessageStopped};
    const QStringList lost{
        QStringLiteral("Lost the connection to the unit on port 2: {device} was disconnected or failed.\n") +
        kLostNextStep};
    const auto cannotOpen = [](const char *rest) {
        return QStringList{QStringLiteral("Cannot open port ") + QLatin1String(rest)};
    };
    const QStringList paced{"--line-rate", "--seed", "11"};
    // Sequence numbers stay below 65, so no frame's count holds a start marker.
    const QStringList sixty = paced + QStringList{"--frames", "60"};

    static const std::vector<FaultRow> table{
        {"stray bytes between frames", Line::SimulatedUnit, sixty + QStringList{"--stray-every", "2"},
         &FaultMatrixTest::streamToTheEndThenStop, Ending::Stopped, stopped, "stray"},
        {"dropped payload bytes", Line::SimulatedUnit, sixty + QStringList{"--drop-byte-every", "4"},
         &FaultMatrixTest::streamToTheEndThenStop, Ending::Stopped, stopped, "drop-byte"},
        {"wrong end markers", Line::SimulatedUnit, sixty + QStringList{"--bad-end-every", "3"},
         &FaultMatrixTest::streamToTheEndThenStop, Ending::Stopped, stopped, "bad-end"},
        {"0x11 and 0x13 in payloads with XON/XOFF on", Line::SimulatedUnit,
         sixty + QStringList{"--flow-bytes-every", "2"}, &FaultMatrixTest::streamWithXonXoffToTheEndThenStop,
         Ending::Stopped, stopped, "flow-bytes"},
        // Unpaced, so each burst arrives at once and the host's flow control holds the unit back.
        {"garbage bursts of 8 KiB",
         Line::SimulatedUnit,
         {"--flood", "--seed", "12", "--frames", "40", "--garbage-every", "10", "--garbage-size", "8192"},
         &FaultMatrixTest::streamToTheEndThenStop,
         Ending::Stopped,
         stopped,
         "garbage"},
        {"cable pulled while silent",
         Line::HandPlayed,
         {},
         &FaultMatrixTest::pullCableWhileSilent,
         Ending::DeviceLost,
         lost},
        {"cable pulled mid-frame", Line::HandPlayed, {}, &FaultMatrixTest::pullCableMidFrame, Ending::DeviceLost, lost},
        {"cable pulled under a line-rate stream", Line::SimulatedUnit, paced + QStringList{"--hangup-after", "200"},
         &FaultMatrixTest::unitPullsCableUnderLineRate, Ending::DeviceLost, lost, "hangup"},
        {"port held by another program",
         Line::SimulatedUnit,
         {},
         &FaultMatrixTest::portHeldByAnotherProgram,
         Ending::OpenFailed,
         cannotOpen("2: {device} is in use by process {holder} (child_port_holder).")},
        {"port without permission",
         Line::SimulatedUnit,
         {},
         &FaultMatrixTest::portWithoutPermission,
         Ending::OpenFailed,
         cannotOpen("2: permission denied for {device}.\n{device} is a terminal of user root.")},
        // Qt's lock file, which only root may remove: no program holds the port.
        {"port locked by a program killed as root",
         Line::SimulatedUnit,
         {},
         &FaultMatrixTest::portLockedByAProgramThatEnded,
         Ending::OpenFailed,
         cannotOpen("2: {device} is locked by {lock}, left by process {holder} (child_port_holder), which has "
                    "ended.\nRemove that file as root: rm {lock}")},
        // Its entry names a terminal of the test's own, as one of another
        // program's would once the system reused the ended program's number.
        {"port of a program that has ended",
         Line::HandPlayed,
         {},
         &FaultMatrixTest::portOfAProgramThatEnded,
         Ending::OpenFailed,
         cannotOpen("2: the program that served port 2, child_port_registrant (process {registrant}), has ended."
                    "\nStart it again, or remove its entry: {ports} unmap --session 2")},
        {"port number naming nothing",
         Line::SimulatedUnit,
         {},
         &FaultMatrixTest::portNumberNamingNothing,
         Ending::OpenFailed,
         cannotOpen("99: /dev/ttyS98 does not exist.\nNo program serves port 99 for this session. A simulated unit "
                    "started with \"{sim} --port 99 --background\" serves it by the time that command returns.\n"
                    "Serial devices found: /dev/ttyUSB0 (FT232R USB UART), /dev/ttyACM0 (Arduino LLC).\n"
                    "To make port 99 name one of them: {ports} map 99 /dev/ttyUSB0")},
        {"Stop pressed 5000 times at once",
         Line::SimulatedUnit,
         {"--seed", "13"},
         &FaultMatrixTest::stopPressedInABurst,
         Ending::Stopped,
         stopped},
        {"Stop pressed under a flood of 0x41",
         Line::HandPlayed,
         {},
         &FaultMatrixTest::stopPressedUnderAFloodOfSpoiltFrames,
         Ending::Stopped,
         stopped},
        {"Start and Stop alternated 300 times",
         Line::SimulatedUnit,
         {"--frames", "0"},
         &FaultMatrixTest::startStopAlternated,
         Ending::Stopped,
         stopped},
        {"window closed mid-run",
         Line::SimulatedUnit,
         paced,
         &FaultMatrixTest::windowClosedMidRun,
         Ending::WindowClosed,
         {}},
        {"About dialog mid-run", Line::SimulatedUnit, paced + QStringList{"--frames", "200"},
         &FaultMatrixTest::aboutDialogMidRun, Ending::Stopped, stopped},
        {"port-number message over the About dialog mid-run", Line::SimulatedUnit,
         paced + QStringList{"--frames", "200"}, &FaultMatrixTest::aboutDialogAndPortNumberMessageMidRun,
         Ending::Stopped, QStringList{kMessageBadPortNumber} + stopped},
    };
    return table;
}

void FaultMatrixTest::streamToTheEndThenStop()
{
    const bool completed = run({tellingToEnd([this] { return everyFrameShown(); })});
    m_expected = showableFrames(m_unit->recordEntries());
    QVERIFY2(completed, qPrintable(shownOfExpected()));
}

void FaultMatrixTest::streamWithXonXoffToTheEndThenStop()
{
    streamToTheEndThenStop();
    if (QTest::currentTestFailed())
        return;
    // The row means nothing unless the run asked for XON/XOFF.
    QCOMPARE(m_window->serialComm().handshaking(), SerialComm::Handshaking::XonXoff);
    const auto holdsFlowBytes = [](const Readings &frame) { return frame[3] == 0x1313 && frame[4] == 0x1111; };
    QVERIFY(std::count_if(m_expected.begin(), m_expected.end(), holdsFlowBytes) >= 10);
}

void FaultMatrixTest::pullCableWhileSilent()
{
    const Readings only{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    QElapsedTimer silent;
    QVERIFY(
        !run({{hostSent('\x23'), [&] { m_line->send(frameBytes(only)); }},
              {[&] { return m_shown.size() == 1 && !m_window->serialComm().inputWaiting(); }, [&] { silent.start(); }},
              // long enough for the run to be asleep in its wait
              tellingToEnd([&] { return silent.elapsed() > 300; }, [&] { pullTheCable(); }),
              kNever}));
    m_expected = {only};
}

void FaultMatrixTest::pullCableMidFrame()
{
    const Readings first{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    QElapsedTimer sincePartial;
    QVERIFY(!run({{hostSent('\x23'), [&] { m_line->send(frameBytes(first)); }},
                  {[&] { return m_shown.size() == 1 && !m_window->serialComm().inputWaiting(); },
                   [&] {
                       m_line->send(frameBytes({11, 12, 13, 14, 15, 16, 17, 18, 19, 20}).left(11));
                       sincePartial.start();
                   }},
                  // the run has taken the ten payload bytes and waits for the eleventh
                  tellingToEnd([&] { return sincePartial.elapsed() > 100 && !m_window->serialComm().inputWaiting(); },
                               [&] { pullTheCable(); }),
                  kNever}));
    m_expected = {first};
}

void FaultMatrixTest::unitPullsCableUnderLineRate()
{
    tellToEnd(); // the unit pulls it when it has sent its frames
    QVERIFY(!run({kNever}));
    QVERIFY(m_unit->waitForExit());
    m_expected = showableFrames(m_unit->recordEntries());
    QCOMPARE(m_expected.size(), std::size_t(200));
}

void FaultMatrixTest::portHeldByAnotherProgram()
{
    QProcess holder;
    holder.start(QStringLiteral(VANTREL_PORT_HOLDER_PATH), {QString::number(kPort)});
    QVERIFY(waitUntil([&] { return holder.canReadLine() || holder.state() == QProcess::NotRunning; }));
    QCOMPARE(holder.readLine().trimmed(), QByteArray("holding " + QFile::encodeName(m_device)));
    m_fills[QStringLiteral("holder")] = QString::number(holder.processId());

    tellToEnd(); // the open fails: the run ends at once
    QVERIFY(!run({kNever}));

    holder.closeWriteChannel();
    QVERIFY(waitUntil([&] { return holder.state() == QProcess::NotRunning; }));
    QCOMPARE(holder.exitCode(), 0);
}

void FaultMatrixTest::portWithoutPermission()
{
    runWindowWithoutRoot();
}

void FaultMatrixTest::portLockedByAProgramThatEnded()
{
    if (::geteuid() != 0)
        QSKIP("a lock only root may remove needs root to leave it");
    const QByteArray device = QFile::encodeName(m_device);
    struct stat before {};
    QVERIFY(::stat(device.constData(), &before) == 0);
    QVERIFY(::chmod(device.constData(), 0666) == 0); // nothing but the lock stands in the way
    QProcess holder;
    holder.start(QStringLiteral(VANTREL_PORT_HOLDER_PATH), {QString::number(kPort)});
    QVERIFY(waitUntil([&] { return holder.canReadLine() || holder.state() == QProcess::NotRunning; }));
    QCOMPARE(holder.readLine().trimmed(), QByteArray("holding " + device));
    m_fills[QStringLiteral("holder")] = QString::number(holder.processId());
    const QString lock = existingSerialLockFile(m_device);
    QVERIFY(!lock.isEmpty());
    // However the row ends, nothing of it is left for the next: the lock
    // names a terminal number the system will hand out again.
    const auto removeLeftovers = qScopeGuard([&] {
        QFile::remove(lock);
        ::chmod(device.constData(), before.st_mode & 07777);
    });
    holder.kill();
    QVERIFY(holder.waitForFinished(10000));
    QVERIFY(QFileInfo::exists(lock));
    m_fills[QStringLiteral("lock")] = lock;

    runWindowWithoutRoot();
}

void FaultMatrixTest::portOfAProgramThatEnded()
{
    const QString entry = test::portEntry(makeSessionPortDirectory(), kPort);
    QVERIFY(QFile::remove(entry)); // the line is the port by the program's entry alone
    PortRegistrant registrant(kPort, m_device);
    QVERIFY2(registrant.isRegistered(), qPrintable(registrant.output()));
    m_fills[QStringLiteral("registrant")] = QString::number(registrant.processId());
    QVERIFY(registrant.kill());
    const termios before = m_line->lineSettings();

    tellToEnd(); // the open fails: the run ends at once
    QVERIFY(!run({kNever}));

    const termios after = m_line->lineSettings();
    QVERIFY(std::memcmp(&before, &after, sizeof before) == 0);
    // The port names the line again, for the checks every row makes.
    QVERIFY(removeStaleEntry(entry));
    QVERIFY(m_line->registerAsPort(kPort));
}

void FaultMatrixTest::runWindowWithoutRoot()
{
    // Root opens every device, so the window runs in a child run as nobody,
    // with a runtime directory of its own naming the unit's device.
    NobodysHome home(kPort, m_device);
    QVERIFY2(home.isValid(), qPrintable(home.errorString()));

    QProcess child;
    QVERIFY2(home.start(child, QStringLiteral(VANTREL_UNPRIVILEGED_WINDOW_PATH)), qPrintable(home.errorString()));
    QVERIFY(waitUntil([&] { return child.state() == QProcess::NotRunning; }, 3 * kHangGuard)); // a whole window's life
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             child.readAllStandardError().constData());

    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const qsizetype tab = line.indexOf('\t');
        const QByteArray key = line.left(tab);
        const QString value = QString::fromUtf8(line.mid(tab + 1));
        if (key == "message")
            m_observed.messages << QString(value).replace(QStringLiteral("\\n"), QStringLiteral("\n"));
        else if (key == "status")
            m_observed.status = value;
        else if (key == "startEnabled")
            m_observed.startEnabled = value == u"1";
        else if (key == "stopEnabled")
            m_observed.stopEnabled = value == u"1";
        else if (key == "breakRequested")
            m_observed.breakRequested = value == u"1";
        else if (key == "portOpen")
            m_observed.portOpen = value == u"1";
        else if (key == "longestGapMs")
            m_observed.longestUnansweredMs = value.toLongLong();
        else if (key == "runMs")
            m_longestEndMs = value.toLongLong();
    }
    m_observedElsewhere = true;
}

void FaultMatrixTest::portNumberNamingNothing()
{
    setPortField(QStringLiteral("99"));
    tellToEnd(); // the open fails: the run ends at once
    QVERIFY(!run({kNever}));
}

void FaultMatrixTest::stopPressedInABurst()
{
    QVERIFY(!run({tellingToEnd([this] { return m_shown.size() >= 5; },
                               [this] {
                                   for (int i = 0; i < 5000; ++i)
                                       clickStop(*m_window);
                               }),
                  kNever}));
    m_expected = showableFrames(m_unit->recordEntries());
    m_match = FrameMatch::Prefix; // frames in flight at Stop are left unread
}

void FaultMatrixTest::stopPressedUnderAFloodOfSpoiltFrames()
{
    // Topped up from inside the run's pumps; every frame fails at its end
    // marker, so none is ever delivered. The flood is larger than the line
    // holds, so a top-up that the line takes only in part leaves bytes
    // waiting for the run.
    const QByteArray flood(64 * 1024, 'A');
    qsizetype taken = 0;
    const auto keepFull = [&] {
        const qsizetype took = m_line->send(flood);
        taken += took;
        return took < flood.size();
    };
    QVERIFY(!run({{hostSent('\x23'), [&] { (void)keepFull(); }},
                  // Stop once the run has read well into the flood, at a
                  // moment when more of it waits on the line.
                  tellingToEnd(
                      [&] {
                          const bool bytesWait = keepFull();
                          return bytesWait && taken > 2 * flood.size();
                      },
                      [this] { clickStop(*m_window); }),
                  {[&] {
                      (void)keepFull();
                      return false;
                  }}}));
}

void FaultMatrixTest::startStopAlternated()
{
    const Step stopAtOnce = tellingToEnd([] { return true; });
    QVERIFY(run({stopAtOnce})); // leaves the port open, as every later run will
    const qint64 descriptors = test::openDescriptors();
    const qint64 resident = test::ownMemory().residentKiB;

    constexpr int kRuns = 300;
    for (int i = 0; i < kRuns; ++i)
        QVERIFY(run({stopAtOnce}));

    QCOMPARE(test::openDescriptors(), descriptors);
    const qint64 grownKiB = test::ownMemory().residentKiB - resident;
    if (kResidentSizeShowsLeaks)
        QVERIFY2(grownKiB < kMostResidentGrowthKiB, qPrintable(QStringLiteral("grew by %1 KiB").arg(grownKiB)));
    m_runs = 1 + kRuns;
}

void FaultMatrixTest::windowClosedMidRun()
{
    QVERIFY(!run({tellingToEnd([this] { return m_shown.size() >= 20; }, [this] { m_window->close(); }), kNever}));
    QTRY_VERIFY_WITH_TIMEOUT(m_window.isNull(), int(kLongestEndMs));
    m_expected = showableFrames(m_unit->recordEntries());
    m_match = FrameMatch::Prefix;
}

void FaultMatrixTest::aboutDialogMidRun()
{
    std::size_t shownAtOpen = 0;
    bool shownWhileOpen = false;
    const bool completed = run({{[this] { return m_shown.size() >= 10; },
                                 [&] {
                                     showAboutDialog();
                                     shownAtOpen = m_shown.size();
                                 }},
                                {[&] { return m_shown.size() >= shownAtOpen + 30; },
                                 [&] {
                                     frmAbout *dialog = openAboutDialog();
                                     shownWhileOpen = dialog && dialog->isVisible();
                                     if (dialog)
                                         dialog->close();
                                 }},
                                tellingToEnd([this] { return everyFrameShown(); })});
    m_expected = showableFrames(m_unit->recordEntries());
    QVERIFY2(completed, qPrintable(shownOfExpected()));
    QVERIFY(shownWhileOpen);
    QTRY_VERIFY(!openAboutDialog());
}

void FaultMatrixTest::aboutDialogAndPortNumberMessageMidRun()
{
    std::size_t shownWhileHeld = 1;
    bool dialogOpenMeanwhile = false;
    const bool completed =
        run({{[this] { return m_shown.size() >= 10; }, [] { showAboutDialog(); }},
             {[this] { return m_shown.size() >= 20; },
              [&] {
                  // Up until frames wait unread behind it: two whole
                  // ones sent, whatever part of a third.
                  m_answerer->holdNextUntil([this] { return m_unit->framesSent().size() >= m_shown.size() + 3; });
                  const std::size_t before = m_shown.size();
                  setPortField(QStringLiteral("x")); // returns once the message is dismissed
                  shownWhileHeld = m_shown.size() - before;
                  const frmAbout *dialog = openAboutDialog();
                  dialogOpenMeanwhile = dialog && dialog->isVisible();
              }},
             {[this] { return m_shown.size() >= 40; },
              [] {
                  if (frmAbout *dialog = openAboutDialog())
                      dialog->close();
              }},
             tellingToEnd([this] { return everyFrameShown(); })});
    m_expected = showableFrames(m_unit->recordEntries());
    QVERIFY2(completed, qPrintable(shownOfExpected()));
    QCOMPARE(shownWhileHeld, std::size_t(0)); // the run is held inside the message, frames waiting
    QVERIFY(dialogOpenMeanwhile);
    QCOMPARE(m_window->linkSettings().ComPort, std::int16_t(1)); // the field's fallback, for the next Start
    QTRY_VERIFY(!openAboutDialog());
}

void FaultMatrixTest::verifyMessages(const FaultRow &row)
{
    QStringList expected;
    for (int i = 0; i < m_runs; ++i)
        for (QString text : row.messagesEachRun) {
            text.replace(QStringLiteral("{device}"), m_device)
                .replace(QStringLiteral("{ports}"), companionCommand(QStringLiteral("vantrel-ports")))
                .replace(QStringLiteral("{sim}"), companionCommand(QStringLiteral("vantrel-sim")));
            for (auto fill = m_fills.cbegin(); fill != m_fills.cend(); ++fill)
                text.replace(u'{' + fill.key() + u'}', fill.value());
            expected << text;
        }
    QCOMPARE(m_observed.messages, expected);
}

void FaultMatrixTest::verifyEnding(const FaultRow &row)
{
    if (row.ending == Ending::WindowClosed) {
        QVERIFY(m_window.isNull());
        return;
    }
    QVERIFY(m_observed.startEnabled);
    QVERIFY(!m_observed.stopEnabled);
    QVERIFY(!m_observed.breakRequested);
    if (row.ending == Ending::Stopped) {
        QCOMPARE(m_observed.status, kStatusIdling);
        QVERIFY(m_observed.portOpen); // until the next Start
    } else {
        QCOMPARE(m_observed.status, kStatusNotConnected);
        QVERIFY(!m_observed.portOpen);
    }
}

// Made once the window has let the port go: every byte it sent is then ahead
// of the marker, or lost with the line.
void FaultMatrixTest::verifyCommandsAtTheUnit(const FaultRow &row)
{
    QByteArray expected;
    switch (row.ending) {
    case Ending::Stopped:
    case Ending::WindowClosed:
        expected = QByteArray("\x23\x20").repeated(m_runs);
        break;
    case Ending::DeviceLost:
        expected = QByteArray("\x23");
        break; // a pulled cable takes no stop byte
    case Ending::OpenFailed:
        break;
    }
    if (m_unit && m_unit->isRunning()) {
        const std::optional<QByteArray> received = m_unit->commandsBeforeMarker();
        QVERIFY2(received, "the marker did not reach the unit");
        QCOMPARE(withoutFlowControl(*received), expected);
    } else if (m_unit) {
        // The unit pulled the cable and ended: its record is complete.
        QCOMPARE(withoutFlowControl(m_unit->commandsReceived()), expected);
    } else if (row.ending == Ending::DeviceLost) {
        QCOMPARE(withoutFlowControl(m_fromHost), expected); // taken up to the pull
    } else {
        const std::optional<QByteArray> rest = m_line->receiveBeforeMarker();
        QVERIFY2(rest, "the marker did not come through the line");
        QCOMPARE(withoutFlowControl(m_fromHost + *rest), expected);
    }
}

void FaultMatrixTest::verifyFramesShown(const FaultRow &row)
{
    if (!row.faultInRecord.isEmpty()) {
        const QRegularExpression injected(QStringLiteral("^(fault )?%1\\b").arg(row.faultInRecord));
        QVERIFY2(!m_unit->recordLines().filter(injected).isEmpty(), "the unit never injected the fault");
    }
    if (m_match == FrameMatch::All) {
        QVERIFY2(m_shown.size() == m_expected.size(), qPrintable(shownOfExpected()));
        QCOMPARE(m_shown, m_expected);
        return;
    }
    QVERIFY(!m_shown.empty());
    QVERIFY(m_shown.size() <= m_expected.size());
    QCOMPARE(m_shown, std::vector<Readings>(m_expected.begin(), m_expected.begin() + std::ptrdiff_t(m_shown.size())));
}

void FaultMatrixTest::verifyPortReleased(const FaultRow &row)
{
    const Ending ending = row.ending;
    const bool lineStillThere = m_unit ? m_unit->isRunning() : ending != Ending::DeviceLost;
    // A failed or lost port is let go at once: another program may take it while the window stays.
    if ((ending == Ending::OpenFailed || ending == Ending::DeviceLost) && lineStillThere)
        QCOMPARE(portRefusedBy(kPort), QString());
    if (m_window) {
        delete m_window;
        QVERIFY(m_window.isNull());
    }
    if (lineStillThere)
        QCOMPARE(portRefusedBy(kPort), QString());
}

QTEST_MAIN(FaultMatrixTest)
#include "test_fault_matrix.moc"
