// Watching while recording: vantrel-capture --share, the real program, with
// the real simulated unit as the unit it records and, as the viewer, the real
// serial layer or the real window (offscreen). The viewer gets exactly the
// frames going into the file, whole and in order, from its start byte to its
// stop byte, less the ones the capture says it dropped for it; the viewer can
// never slow the recording nor reach the unit; the port is registered for
// this session as any served port is, hangs up and goes when the capture
// ends, and names nothing once a killed capture has left its entry.

#include "app/MainWindow.h"
#include "app/RunTexts.h"
#include "link/AcquisitionRun.h"
#include "link/SerialComm.h"
#include "link/ports/PortLookup.h"
#include "tests/support/CaptureProcess.h"
#include "tests/support/FrameTap.h"
#include "tests/support/MessageAnswerer.h"
#include "tests/support/PrivateUserDirs.h"
#include "tests/support/ProcessFigures.h"
#include "tests/support/RunDriver.h"
#include "tests/support/SerialInput.h"
#include "tests/support/SimulatedUnit.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

using namespace vantrel;
using namespace vantrel::test;

namespace {

constexpr int kSharedPort = 4;
const QString kSharing = QStringLiteral("vantrel-capture: sharing port 4 on ");

// Exit statuses, as --help documents them.
enum ExitStatus { kBadArguments = 2, kShareRefused = 7 };
// A capture a signal stopped exits with 128 plus the signal's number.
constexpr int kStoppedBySigterm = 128 + SIGTERM;

// The line the capture adds to its summary for the shared port.
struct RelaySummary {
    std::uint64_t relayed = 0;
    std::uint64_t dropped = 0;
    std::uint64_t settingsIgnored = 0;
};

std::optional<RelaySummary> relaySummary(const QString &standardError)
{
    static const QRegularExpression line(
        QStringLiteral("vantrel-capture: port 4 shared: ([0-9]+) frames relayed, ([0-9]+) dropped for the viewer, "
                       "([0-9]+) range or frequency bytes ignored\n"));
    const QRegularExpressionMatch match = line.match(standardError);
    if (!match.hasMatch())
        return std::nullopt;
    return RelaySummary{match.captured(1).toULongLong(), match.captured(2).toULongLong(),
                        match.captured(3).toULongLong()};
}

// The frames in bytes a viewer received; empty if any is not a whole, well-formed frame.
std::optional<std::vector<Readings>> wholeFrames(const QByteArray &bytes)
{
    if (bytes.size() % kFrameLength != 0)
        return std::nullopt;
    std::vector<Readings> frames;
    for (qsizetype at = 0; at < bytes.size(); at += kFrameLength) {
        if (bytes[at] != char(kStartMarker) || bytes[at + kFrameLength - 1] != char(kEndMarker))
            return std::nullopt;
        FrameBytes payload{};
        std::copy_n(bytes.constData() + at + 1, kPayloadLength, reinterpret_cast<char *>(payload.data()));
        frames.push_back(decodeReadings(payload));
    }
    return frames;
}

// Whether the rows are the frames the unit sent, from its first on: none
// lost, none made up. The unit may have sent a few more before the capture's
// stop byte reached it.
bool areTheFirstFramesSent(const std::vector<Readings> &rows, const std::vector<Readings> &sent)
{
    return !rows.empty() && rows.size() <= sent.size() && std::equal(rows.cbegin(), rows.cend(), sent.cbegin());
}

// Where `shown` starts among the rows, if it is the rows from there on with
// some left out; how many were left out.
struct InRows {
    std::size_t first = 0;
    std::size_t leftOut = 0;
};

std::optional<InRows> inOrderAmong(const std::vector<Readings> &shown, const std::vector<Readings> &rows)
{
    if (shown.empty())
        return std::nullopt;
    const auto first = std::find(rows.cbegin(), rows.cend(), shown.front());
    if (first == rows.cend())
        return std::nullopt;
    std::size_t next = 0;
    for (auto row = first; row != rows.cend() && next < shown.size(); ++row)
        if (*row == shown[next])
            ++next;
    if (next < shown.size())
        return std::nullopt;
    const auto from = std::size_t(first - rows.cbegin());
    return InRows{from, rows.size() - from - shown.size()};
}

// The real serial layer as the shared port's viewer, and what it has received.
struct SharedViewer {
    SerialComm port;
    QByteArray received;

    SharedViewer()
    {
        port.setCommPort(kSharedPort);
        port.setSettings(kLineSettings);
    }
    // Takes what comes, keeping the event loop running, until `condition` holds.
    bool receivedWhen(const std::function<bool()> &condition)
    {
        return waitUntil(
            [&] {
                received += takeWaiting(port);
                return condition();
            },
            Capture::kTimeout);
    }
};

} // namespace

class SharedPortTest : public QObject {
    Q_OBJECT

public:
    static void initMain() { vantrel::test::makePrivateUserDirsForTheProcess(); }

private:
    PrivateUserDirs m_dirs;
    QTemporaryDir m_files;

    QString sharedEntry() const { return portEntry(m_dirs.sessionPorts(), kSharedPort); }

    QString csvPath() const { return m_files.filePath(QStringLiteral("%1.csv").arg(QTest::currentTestFunction())); }
    std::size_t rowsSoFar() const { return parseCsv(readFile(csvPath())).rows.size(); }
    // Until `count` more rows are in the file, without running the event loop,
    // so that a viewer's line keeps what comes meanwhile unread.
    bool rowsGrowUnread(std::size_t count) const
    {
        const std::size_t target = rowsSoFar() + count;
        const QDeadlineTimer guard(Capture::kTimeout);
        while (rowsSoFar() < target && !guard.hasExpired())
            ::usleep(2000);
        return rowsSoFar() >= target;
    }
    void verifyEntryGone()
    {
        QVERIFY(!QFileInfo::exists(sharedEntry()) && !QFileInfo(sharedEntry()).isSymLink());
        QVERIFY(!QFileInfo::exists(sharedEntry() + QStringLiteral(".lock")));
    }

private slots:
    void viewerGetsTheFramesRecordedBetweenItsStartAndStop()
    {
        SimulatedUnit unit; // 100 frames a second
        QVERIFY2(unit.isReady(), qPrintable(unit.errorOutput()));
        Capture capture({"--port", "2", "--share", "4", "--output", csvPath()});
        capture.start();
        QVERIFY2(capture.waitForStandardError(kSharing), qPrintable(capture.standardError()));

        SharedViewer shared;
        SerialComm &viewer = shared.port;
        QByteArray &received = shared.received;
        const auto receivedWhen = [&](const std::function<bool()> &condition) {
            return shared.receivedWhen(condition);
        };
        QVERIFY2(viewer.setPortOpen(true), qPrintable(viewer.failureReason()));

        // Every frame recorded is relayed at once if at all, before the rows
        // reach the file: with 30 rows there and nothing received, none was.
        QVERIFY(receivedWhen([&] { return rowsSoFar() >= 30; }));
        QCOMPARE(received, QByteArray());
        const std::size_t rowsBeforeStart = rowsSoFar();

        // Range and frequency bytes too, which the relay must keep from the unit.
        QVERIFY(viewer.output(QByteArray("\x27\x2C\x23")));
        QVERIFY(receivedWhen([&] { return received.size() >= 20 * kFrameLength; }));
        QVERIFY(viewer.output(QByteArray(1, '\x20')));
        const qsizetype framesBeforeStop = received.size() / kFrameLength;
        const std::size_t rowsAtStop = rowsSoFar();
        QVERIFY(receivedWhen([&] { return rowsSoFar() >= rowsAtStop + 100; }));

        ::kill(pid_t(capture.process().processId()), SIGTERM);
        QVERIFY(receivedWhen([&] { return !viewer.portOpen(); })); // hung up
        received += takeWaiting(viewer);
        QVERIFY(capture.waitForExit());
        QCOMPARE(capture.exitCode(), kStoppedBySigterm);

        const std::optional<RelaySummary> summary = relaySummary(capture.standardError());
        QVERIFY2(summary, qPrintable(capture.standardError()));
        QCOMPARE(summary->settingsIgnored, 2u);
        QCOMPARE(summary->dropped, 0u);
        const std::optional<std::vector<Readings>> frames = wholeFrames(received);
        QVERIFY2(frames, qPrintable(received.toHex(' ')));
        QCOMPARE(frames->size(), summary->relayed);

        // The rows from the first one relayed on, none missing, none from before the start byte.
        const std::vector<Readings> rows = parseCsv(readFile(csvPath())).rows;
        QVERIFY(areTheFirstFramesSent(rows, unit.framesSent()));
        const std::optional<InRows> place = inOrderAmong(*frames, rows);
        QVERIFY(place);
        QVERIFY2(place->first >= rowsBeforeStart, qPrintable(QString::number(place->first)));
        QVERIFY(place->first + frames->size() <= rows.size());
        QCOMPARE(std::vector<Readings>(rows.begin() + std::ptrdiff_t(place->first),
                                       rows.begin() + std::ptrdiff_t(place->first + frames->size())),
                 *frames);
        // The stop byte was taken long before the unit sent another 100 frames
        // (a second): a guard against a relay that never stops, not a speed measure.
        QVERIFY2(qsizetype(frames->size()) < framesBeforeStop + 100, qPrintable(QString::number(frames->size())));

        QCOMPARE(unit.commandsBeforeMarker(), QByteArray("\x23\x20")); // none of the viewer's bytes
        verifyEntryGone();
    }

    void windowWatchesTheRecordingUntilItHangsUp()
    {
        SimulatedUnit unit;
        QVERIFY2(unit.isReady(), qPrintable(unit.errorOutput()));
        std::vector<Readings> shown;
        FrameTap frames;
        frames.onFrame([&](const ReceivedFrame &frame) { shown.push_back(frame.readings); });
        Main window;
        window.frameStream().add(frames);
        window.show();
        MessageAnswerer answerer(window);
        window.findChild<QLineEdit *>(QStringLiteral("txtComPort"))->setText(QStringLiteral("4"));

        Capture capture({"--port", "2", "--frequency", "250", "--share", "4", "--output", csvPath()});
        capture.start();
        QVERIFY2(capture.waitForStandardError(kSharing), qPrintable(capture.standardError()));
        // The capture is stopped while the window watches; the run then ends by itself.
        const Step stopTheCapture{[&] { return shown.size() >= 100; },
                                  [&] { ::kill(pid_t(capture.process().processId()), SIGTERM); }};
        QVERIFY(!runThrough(window, {stopTheCapture, {[] { return false; }}}, Capture::kTimeout));

        QVERIFY(capture.waitForExit());
        QVERIFY2(capture.exitCode() == kStoppedBySigterm, qPrintable(capture.standardError()));
        QCOMPARE(answerer.texts().size(), 1);
        QVERIFY2(answerer.texts()[0].startsWith(QStringLiteral("Lost the connection to the unit on port 4: ")),
                 qPrintable(answerer.texts()[0]));
        QCOMPARE(statusText(window), kStatusNotConnected);

        const std::vector<Readings> rows = parseCsv(readFile(csvPath())).rows;
        QVERIFY(areTheFirstFramesSent(rows, unit.framesSent()));
        const std::optional<RelaySummary> summary = relaySummary(capture.standardError());
        QVERIFY2(summary, qPrintable(capture.standardError()));
        const std::optional<InRows> place = inOrderAmong(shown, rows);
        QVERIFY2(place, "the window showed frames that are not the rows, in order");
        QCOMPARE(shown.size(), summary->relayed);
        QVERIFY(place->leftOut <= summary->dropped);
        verifyEntryGone();
    }

    // However a viewer leaves, the next one meets a unit fresh from power-on:
    // nothing until its start byte, then whole frames recorded since, never
    // held back by the last one's XOFF nor mixed with what it left unread.
    void eachViewerStartsAfresh_data()
    {
        QTest::addColumn<QByteArray>("sent");     // what the viewer that leaves sent
        QTest::addColumn<bool>("waitsForFrames"); // before its last byte
        QTest::addColumn<bool>("reopensAtOnce");  // as a window's Stop and Start do
        // The capture stopped from the last byte until the next viewer has
        // opened, as on a busy machine: it learns of both viewers at once.
        QTest::addColumn<bool>("captureHeld");

        QTest::newRow("held by XOFF, then closed") << QByteArray("\x23\x13") << true << false << false;
        QTest::newRow("closed while streaming, without the stop byte") << QByteArray("\x23") << true << false << false;
        QTest::newRow("start byte and XOFF, closed at once") << QByteArray("\x23\x13") << false << false << false;
        QTest::newRow("XOFF, Stop and Start at once") << QByteArray("\x23\x13") << true << true << false;
        QTest::newRow("closed while streaming, reopened before the capture runs")
            << QByteArray("\x23") << true << false << true;
        QTest::newRow("XOFF, Stop and Start before the capture runs") << QByteArray("\x23\x13") << true << true << true;
    }
    void eachViewerStartsAfresh()
    {
        QFETCH(QByteArray, sent);
        QFETCH(bool, waitsForFrames);
        QFETCH(bool, reopensAtOnce);
        QFETCH(bool, captureHeld);
        QFile::remove(csvPath()); // the last row's

        SimulatedUnit unit;
        QVERIFY2(unit.isReady(), qPrintable(unit.errorOutput()));
        Capture capture({"--port", "2", "--share", "4", "--output", csvPath()});
        capture.start();
        QVERIFY2(capture.waitForStandardError(kSharing), qPrintable(capture.standardError()));

        SharedViewer viewer;
        QVERIFY2(viewer.port.setPortOpen(true), qPrintable(viewer.port.failureReason()));
        QVERIFY(viewer.port.output(sent.left(1)));
        if (waitsForFrames)
            QVERIFY(viewer.receivedWhen([&] { return viewer.received.size() >= kFrameLength; }));
        if (sent == "\x23")
            QVERIFY(rowsGrowUnread(20)); // frames left on the line for the next viewer, unless discarded
        const auto capturePid = capture.process().processId();
        if (captureHeld) {
            ::kill(pid_t(capturePid), SIGSTOP);
            QVERIFY(waitUntil([&] { return stateOf(capturePid) == 'T'; }));
        }
        QVERIFY(viewer.port.output(sent.mid(1)));
        QVERIFY(viewer.port.setPortOpen(false));
        viewer.received.clear();

        QVERIFY2(viewer.port.setPortOpen(true), qPrintable(viewer.port.failureReason()));
        // Before the capture runs again, the new viewer could read only what
        // waits on its line now. Looked at through a descriptor kept open to
        // the end, since closing it would end the viewing.
        int lookingOn = -1;
        const auto stopLooking = qScopeGuard([&] {
            if (lookingOn >= 0)
                ::close(lookingOn);
        });
        if (captureHeld) {
            lookingOn = ::open(QFile::encodeName(lookUpPort(kSharedPort).device).constData(),
                               O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            int unread = -1;
            QVERIFY(lookingOn >= 0 && ::ioctl(lookingOn, FIONREAD, &unread) == 0);
            ::kill(pid_t(capturePid), SIGCONT);
            QCOMPARE(unread, 0);
        }
        if (!reopensAtOnce) {
            // Rows reach the file after their frames were relayed: with 30 more there, the viewer would have had some.
            const std::size_t rowsAtOpen = rowsSoFar();
            QVERIFY(viewer.receivedWhen([&] { return rowsSoFar() >= rowsAtOpen + 30; }));
            QCOMPARE(viewer.received, QByteArray());
        }
        const std::size_t rowsBeforeStart = rowsSoFar();
        QVERIFY(viewer.port.output(QByteArray(1, '\x23')));
        QVERIFY(viewer.receivedWhen([&] { return viewer.received.size() >= 20 * kFrameLength; }));
        ::kill(pid_t(capture.process().processId()), SIGTERM);
        QVERIFY(capture.waitForExit());

        const std::optional<std::vector<Readings>> frames = wholeFrames(viewer.received.left(20 * kFrameLength));
        QVERIFY2(frames, qPrintable(viewer.received.toHex(' ')));
        const std::optional<InRows> place = inOrderAmong(*frames, parseCsv(readFile(csvPath())).rows);
        QVERIFY2(place, "the viewer got frames that are not the rows, in order");
        QVERIFY2(place->first >= rowsBeforeStart, qPrintable(QString::number(place->first)));
    }

    void viewerThatNeverReadsNeverSlowsTheRecording()
    {
        SimulatedUnit unit({"--flood"}); // as fast as the capture takes the frames
        QVERIFY2(unit.isReady(), qPrintable(unit.errorOutput()));
        Capture capture({"--port", "2", "--share", "4", "--output", csvPath()});
        capture.start();
        QVERIFY2(capture.waitForStandardError(kSharing), qPrintable(capture.standardError()));

        // Served for this session under the lock that makes it followed only while the capture runs.
        const PortLookup shared = lookUpPort(kSharedPort);
        QCOMPARE(shared.rule, PortRule::Session);
        QVERIFY(shared.identity && shared.owner);
        QCOMPARE(shared.owner->program, QStringLiteral("vantrel-capture"));
        QCOMPARE(shared.owner->pid, capture.process().processId());
        QVERIFY(shared.owner->running);
        QVERIFY(capture.standardError().contains(kSharing + shared.device + u'\n'));
        const int viewer = ::open(QFile::encodeName(shared.device).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        QVERIFY2(viewer >= 0,
                 qPrintable(shared.device + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno))));
        QCOMPARE(::write(viewer, "\x23", 1), ssize_t(1));
        // Frames are waiting for the viewer (counted, not read): the relay has started.
        const auto unread = [viewer] {
            int count = 0;
            return ::ioctl(viewer, FIONREAD, &count) == 0 ? count : 0;
        };
        QVERIFY(waitUntil([&] { return unread() > 0; }, Capture::kTimeout));
        // Then far more than a pseudo-terminal holds (220 kB).
        const std::size_t rowsAtStart = rowsSoFar();
        QVERIFY(waitUntil([&] { return rowsSoFar() >= rowsAtStart + 10000; }, Capture::kTimeout));
        ::kill(pid_t(capture.process().processId()), SIGTERM);

        QVERIFY(capture.waitForExit());
        ::close(viewer);
        QCOMPARE(capture.exitCode(), kStoppedBySigterm);
        const std::vector<Readings> rows = parseCsv(readFile(csvPath())).rows;
        QVERIFY(areTheFirstFramesSent(rows, unit.framesSent()));
        const std::optional<RelaySummary> summary = relaySummary(capture.standardError());
        QVERIFY2(summary, qPrintable(capture.standardError()));
        QVERIFY2(summary->relayed > 0 && summary->dropped > 0, qPrintable(capture.standardError()));
        QVERIFY(summary->relayed + summary->dropped <= rows.size());
        verifyEntryGone();
    }

    // A viewer that writes as fast as its line takes (a stuck key, a program
    // gone wrong) while the capture records: the rows go on all the while.
    void viewerFloodingItsLineNeverHoldsUpTheRecording()
    {
        SimulatedUnit unit({"--flood"});
        QVERIFY2(unit.isReady(), qPrintable(unit.errorOutput()));
        Capture capture({"--port", "2", "--share", "4", "--frames", "20000", "--output", csvPath()});
        capture.start();
        QVERIFY2(capture.waitForStandardError(kSharing), qPrintable(capture.standardError()));
        const int viewer =
            ::open(QFile::encodeName(lookUpPort(kSharedPort).device).constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        QVERIFY(viewer >= 0);
        std::atomic<bool> flooding{true};
        std::thread flood([&] {
            const QByteArray starts(256, '\x23');
            while (flooding && ::write(viewer, starts.constData(), std::size_t(starts.size())) > 0) {
            }
        });
        const bool ended = capture.waitForExit();
        flooding = false;
        flood.join(); // a write left waiting ends when the capture hangs up
        ::close(viewer);

        QVERIFY2(ended && capture.exitCode() == 0, qPrintable(capture.standardError()));
        const std::vector<Readings> rows = parseCsv(readFile(csvPath())).rows;
        QCOMPARE(rows.size(), 20000u);
        QVERIFY(areTheFirstFramesSent(rows, unit.framesSent()));
    }

    // The same refusals as any program's that registers a port, in the same words.
    void refusesAPortItCannotServe_data()
    {
        QTest::addColumn<QString>("setUp");
        QTest::addColumn<QStringList>("share");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message"); // the whole line after "vantrel-capture: "

        const QStringList share4{"--share", "4"};
        const QString mapped =
            QStringLiteral("--share refused: port 4 is mapped to {target} by {entry}, the user's own map; "
                           "leaving it alone");
        QTest::newRow("another program serves it")
            << "live" << share4 << int(kShareRefused)
            << "--share refused: port 4 is already served by vantrel-sim (process {pid})";
        QTest::newRow("a user mapped it for this session") << "session map" << share4 << int(kShareRefused) << mapped;
        QTest::newRow("a user mapped it persistently") << "persistent map" << share4 << int(kShareRefused) << mapped;
        QTest::newRow("a plain file stands as its entry")
            << "session file" << share4 << int(kShareRefused)
            << "--share refused: port 4 is taken by {entry}, which is a regular file, not a link; leaving it alone";
        QTest::newRow("no usable runtime directory") << "no runtime directory" << share4 << int(kShareRefused)
                                                     << "--share refused: cannot register port 4: {why}";
        QTest::newRow("the capture's own port")
            << "" << QStringList{"--share", "2"} << int(kBadArguments) << "--share needs a port other than --port";
    }
    void refusesAPortItCannotServe()
    {
        QFETCH(QString, setUp);
        QFETCH(QStringList, share);
        QFETCH(int, exitCode);
        QFETCH(QString, message);

        SimulatedUnit unit;
        QVERIFY2(unit.isReady(), qPrintable(unit.errorOutput()));
        std::optional<SimulatedUnit> other;
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath(QStringLiteral("a-device"));
        QVERIFY(QFile(target).open(QIODevice::WriteOnly));
        QString userMap;
        if (setUp == u"live") {
            other.emplace(QStringList{}, kSharedPort);
            QVERIFY(other->isReady());
            message.replace(QStringLiteral("{pid}"), QString::number(other->processId()));
        } else if (setUp.endsWith(u" map")) {
            userMap = setUp == u"session map" ? sharedEntry() : portEntry(m_dirs.persistentPorts(), kSharedPort);
            QVERIFY(QDir().mkpath(QFileInfo(userMap).path()));
            QVERIFY(QFile::link(target, userMap));
            message.replace(QStringLiteral("{target}"), target).replace(QStringLiteral("{entry}"), userMap);
        } else if (setUp == u"session file") {
            userMap = sharedEntry();
            QVERIFY(QFile(userMap).open(QIODevice::WriteOnly));
            message.replace(QStringLiteral("{entry}"), userMap);
        } else if (setUp == u"no runtime directory") {
            message.replace(QStringLiteral("{why}"), m_dirs.spoilRuntimeDirectory());
        }

        Capture capture(QStringList{"--port", "2", "--output", csvPath()} + share);
        QVERIFY(capture.run());
        if (setUp == u"no runtime directory") {
            QVERIFY(QDir(m_dirs.fallbackRuntimePath()).isEmpty()); // nothing made there
            m_dirs.restoreRuntimeDirectory();
        }
        if (!userMap.isEmpty()) {
            QCOMPARE(QFileInfo(userMap).symLinkTarget(), setUp == u"session file" ? QString() : target); // left alone
            QVERIFY(QFile::remove(userMap));
        }
        QCOMPARE(capture.exitCode(), exitCode);
        QVERIFY2(capture.standardError().contains(QStringLiteral("vantrel-capture: %1\n").arg(message)),
                 qPrintable(capture.standardError()));
        QVERIFY(!QFileInfo::exists(csvPath()));
        QCOMPARE(unit.commandsBeforeMarker(), QByteArray()); // never started
    }
};

QTEST_MAIN(SharedPortTest)
#include "test_shared_port.moc"
