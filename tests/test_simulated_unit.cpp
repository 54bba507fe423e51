// The simulated unit over its real pseudo-terminal, played from the host's
// side with plain POSIX calls: what it sends and when, what its record says,
// and what it leaves in the port directory.

#include "link/FrameReceiver.h"
#include "link/ports/PortDirectories.h"
#include "link/ports/PortRegistration.h"
#include "tests/support/PrivateUserDirs.h"
#include "tests/support/SimulatedUnit.h"
#include "tests/support/TestLine.h"
#include "tools/sim/RecordFormat.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <numeric>
#include <optional>
#include <poll.h>
#include <set>
#include <unistd.h>

using namespace std::chrono_literals;
using namespace vantrel;
using vantrel::sim::recordline::Entry;
using vantrel::test::SimulatedUnit;
using vantrel::test::Times;

namespace {

constexpr std::uint8_t kStart = 0x23;
constexpr std::uint8_t kStop = 0x20;
constexpr std::uint8_t kXon = 0x11;
constexpr std::uint8_t kXoff = 0x13;
constexpr std::uint8_t kIgnored = 0xFF;
constexpr std::chrono::milliseconds kTimeout = 2 * test::kHangGuard;

// What the host has made of the bytes so far: the frames the receive rules
// accept, and when each arrived.
struct Received {
    FrameReceiver receiver;
    std::vector<Readings> frames;
    std::vector<qint64> arrivalNs;

    void feed(const QByteArray &bytes, qint64 nowNs)
    {
        for (const char byte : bytes) {
            if (receiver.feed(static_cast<std::uint8_t>(byte))) {
                frames.push_back(decodeReadings(receiver.frame()));
                arrivalNs.push_back(nowNs);
            }
        }
    }
};

// The host's end of the line, opened as a serial layer would open it.
class HostEnd {
public:
    explicit HostEnd(const QString &device)
        : m_fd(::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC))
    {
        m_clock.start();
    }
    ~HostEnd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    HostEnd(const HostEnd &) = delete;
    HostEnd &operator=(const HostEnd &) = delete;

    [[nodiscard]] bool isOpen() const { return m_fd >= 0; }
    [[nodiscard]] bool hungUp() const { return m_hungUp; }

    [[nodiscard]] bool send(const QByteArray &bytes) const
    {
        return ::write(m_fd, bytes.constData(), static_cast<std::size_t>(bytes.size())) == bytes.size();
    }

    // Until `into` holds n frames or the line hangs up.
    bool receiveFrames(Received &into, std::size_t n, std::chrono::milliseconds timeout = kTimeout)
    {
        readWhile(
            into, [&] { return into.frames.size() < n; }, timeout);
        return into.frames.size() >= n;
    }

    template <typename Condition>
    void readWhile(Received &into, Condition condition, std::chrono::milliseconds timeout = kTimeout)
    {
        QElapsedTimer timer;
        timer.start();
        while (condition() && !m_hungUp && timer.elapsed() < timeout.count())
            into.feed(readSome(50ms), m_clock.nsecsElapsed());
    }

private:
    QByteArray readSome(std::chrono::milliseconds wait)
    {
        pollfd watched{m_fd, POLLIN, 0};
        if (::poll(&watched, 1, static_cast<int>(wait.count())) <= 0)
            return {};
        QByteArray bytes;
        char buffer[65536];
        for (;;) {
            const ssize_t count = ::read(m_fd, buffer, sizeof buffer);
            if (count > 0) {
                bytes.append(buffer, count);
                continue;
            }
            if (count == 0 || errno == EIO)
                m_hungUp = true;
            return bytes;
        }
    }

    int m_fd = -1;
    bool m_hungUp = false;
    QElapsedTimer m_clock;
};

QByteArray bytes(std::initializer_list<std::uint8_t> values)
{
    QByteArray out;
    for (const std::uint8_t value : values)
        out.append(static_cast<char>(value));
    return out;
}

// Makes sure the unit has had its chance to send over an interval, for a check
// that it sent nothing then. Its loop sends what is due before it reads the
// line, so once it has recorded an ignored byte sent after the interval, and
// then a second one sent after that, every frame it would have begun in the
// interval is in its record, however late it ran. The interval is ten frame
// periods at the default 100 Hz.
bool letTheUnitCatchUp(SimulatedUnit &sim, const HostEnd &host)
{
    QTest::qWait(100);
    const auto ignoredSoFar = static_cast<std::size_t>(sim.commandsReceived().count(static_cast<char>(kIgnored)));
    for (std::size_t more = 1; more <= 2; ++more)
        if (!host.send(bytes({kIgnored})) || !sim.waitForCommand(kIgnored, Times{ignoredSoFar + more}))
            return false;
    return true;
}

// How many frames, intact or spoilt, the record says began after the last
// time the unit received `command`.
qsizetype framesBegunAfter(const QStringList &record, std::uint8_t command)
{
    const qsizetype from = record.lastIndexOf(QStringLiteral("command %1").arg(command, 2, 16, QLatin1Char('0')));
    static const QRegularExpression begun(QStringLiteral("^(frame|fault (drop-byte|bad-end)) "));
    return from < 0 ? -1 : record.mid(from).filter(begun).size();
}

QString entryPath(int port)
{
    return test::portEntry(makeSessionPortDirectory(), port);
}

double meanAccelerationCounts(const std::vector<Readings> &frames)
{
    double sum = 0;
    for (const Readings &r : frames)
        sum += std::hypot(r[4] - 512.0, r[5] - 512.0, r[6] - 512.0);
    return sum / static_cast<double>(frames.size());
}

std::vector<Readings> lastFrames(const std::vector<Readings> &frames, std::size_t n)
{
    return {frames.end() - static_cast<std::ptrdiff_t>(n), frames.end()};
}

// The numbers of the frames a record says the unit produced, intact, spoilt
// or lost, each once: a spoilt frame may have two fault lines.
std::vector<std::uint64_t> frameNumbersIn(const std::vector<Entry> &record)
{
    std::set<std::uint64_t> numbers;
    for (const Entry &entry : record)
        if (entry.kind == Entry::Kind::Frame || entry.kind == Entry::Kind::DroppedByte ||
            entry.kind == Entry::Kind::BadEnd || entry.kind == Entry::Kind::LostFrame)
            numbers.insert(entry.number);
    return {numbers.begin(), numbers.end()};
}

std::vector<std::uint64_t> allFrameNumbers(int count)
{
    std::vector<std::uint64_t> numbers(static_cast<std::size_t>(count));
    std::iota(numbers.begin(), numbers.end(), 0);
    return numbers;
}

// The frames of a record that a receiver following the hunt/payload/end rules
// must deliver: every intact frame, except one that comes straight after a
// frame short of a byte, whose end test takes the intact frame's start marker.
std::vector<Readings> framesTheHostMustSee(const std::vector<Entry> &record)
{
    using Kind = Entry::Kind;
    std::vector<Readings> expected;
    const Entry *shortFrame = nullptr; // the drop-byte line of the piece just sent, if it was short
    for (const Entry &entry : record) {
        if (entry.kind == Kind::Frame) {
            if (!shortFrame)
                expected.push_back(entry.readings);
            shortFrame = nullptr;
        } else if (entry.kind == Kind::DroppedByte) {
            shortFrame = &entry;
        } else if (entry.isFault() && entry.kind != Kind::FlowBytes && entry.kind != Kind::LostFrame) {
            // Stray bytes, garbage, or a full-length frame with a wrong end
            // marker; a wrong end marker on the short frame itself keeps it short.
            // A lost frame sends nothing, so a short frame before it stays short.
            if (!(entry.kind == Kind::BadEnd && shortFrame && shortFrame->number == entry.number))
                shortFrame = nullptr;
        }
    }
    return expected;
}

} // namespace

class SimulatedUnitTest : public QObject {
    Q_OBJECT

public:
    static void initMain() { vantrel::test::makePrivateUserDirsForTheProcess(); }

private:
    test::PrivateUserDirs m_runtimeDir;

private slots:
    void streamsOnlyBetweenStartAndStop()
    {
        SimulatedUnit sim({QStringLiteral("--seed"), QStringLiteral("7")});
        QVERIFY2(sim.isReady(), qPrintable(sim.errorOutput()));
        HostEnd host(sim.device());
        QVERIFY(host.isOpen());

        const QByteArray ignored = bytes({0x00, 0x21, 0x22, 0x24, 0x2E, 0x41, 0x5A, 0xFF});
        QVERIFY(host.send(ignored));
        QVERIFY(sim.waitForCommand(kIgnored));
        QVERIFY(letTheUnitCatchUp(sim, host));
        QCOMPARE(sim.recordLines().filter(QRegularExpression("^(frame|fault) ")), QStringList());

        QVERIFY(host.send(bytes({kStart})));
        Received received;
        QVERIFY(host.receiveFrames(received, 30));
        QVERIFY(host.send(bytes({kStop})));
        QVERIFY(sim.waitForCommand(kStop));
        QVERIFY(letTheUnitCatchUp(sim, host));
        QCOMPARE(framesBegunAfter(sim.recordLines(), kStop), 0);
        QVERIFY(host.receiveFrames(received, sim.framesSent().size()));

        QCOMPARE(received.receiver.framesDropped(), 0u);
        QCOMPARE(received.receiver.bytesDiscarded(), 0u);
        for (std::size_t i = 0; i < received.frames.size(); ++i) {
            QCOMPARE(received.frames[i][0], static_cast<Reading>(i));
            for (int k = 1; k < kChannelCount; ++k)
                QVERIFY2(received.frames[i][static_cast<std::size_t>(k)] <= 1023, "a 10-bit sensor reading");
        }
        QVERIFY(received.frames == sim.framesSent());
        QCOMPARE(sim.commandsReceived(), ignored + bytes({kIgnored, kIgnored, kStart, kStop, kIgnored, kIgnored}));
    }

    void sensorReadingsMoveSmoothly()
    {
        constexpr std::size_t kFrames = 5000;
        SimulatedUnit sim({QStringLiteral("--seed"), QStringLiteral("3"), QStringLiteral("--flood"),
                           QStringLiteral("--frames"), QString::number(kFrames)});
        QVERIFY2(sim.isReady(), qPrintable(sim.errorOutput()));
        HostEnd host(sim.device());
        QVERIFY(host.send(bytes({kStart})));
        Received received;
        QVERIFY(host.receiveFrames(received, kFrames));

        // Sampled as at line rate, 5000 frames are ten seconds of swaying:
        // every bar travels visibly, and none jumps from one frame to the next.
        for (int k = 1; k < kChannelCount; ++k) {
            const auto channel = static_cast<std::size_t>(k);
            Reading lowest = 1023;
            Reading highest = 0;
            Reading biggestStep = 0;
            for (std::size_t i = 0; i < kFrames; ++i) {
                const Reading value = received.frames[i][channel];
                lowest = std::min(lowest, value);
                highest = std::max(highest, value);
                if (i > 0)
                    biggestStep = std::max(biggestStep, std::abs(value - received.frames[i - 1][channel]));
            }
            QVERIFY2(highest - lowest > 40,
                     qPrintable(QStringLiteral("channel %1 spans only %2").arg(k).arg(highest - lowest)));
            QVERIFY2(biggestStep < 20, qPrintable(QStringLiteral("channel %1 jumps by %2").arg(k).arg(biggestStep)));
        }
    }

    void rangeByteScalesAcceleration_data()
    {
        QTest::addColumn<QByteArray>("beforeStart");
        QTest::addColumn<QByteArray>("whileStreaming");
        QTest::addColumn<double>("countsPerG");
        // Gravity alone moves the accelerometer: its vector is 1 g long, in
        // counts of a 10-bit converter spanning plus and minus the range.
        QTest::newRow("power-on default is 2g") << QByteArray() << QByteArray() << 256.0;
        QTest::newRow("1.5g") << bytes({0x25}) << QByteArray() << 512 / 1.5;
        QTest::newRow("2g") << bytes({0x26}) << QByteArray() << 256.0;
        QTest::newRow("4g") << bytes({0x27}) << QByteArray() << 128.0;
        QTest::newRow("6g") << bytes({0x28}) << QByteArray() << 512 / 6.0;
        QTest::newRow("6g sent while streaming") << QByteArray() << bytes({0x28}) << 512 / 6.0;
        QTest::newRow("last range byte wins") << bytes({0x28, 0x25}) << QByteArray() << 512 / 1.5;
    }

    void rangeByteScalesAcceleration()
    {
        QFETCH(QByteArray, beforeStart);
        QFETCH(QByteArray, whileStreaming);
        QFETCH(double, countsPerG);

        SimulatedUnit sim({QStringLiteral("--seed"), QStringLiteral("5"), QStringLiteral("--line-rate")});
        QVERIFY2(sim.isReady(), qPrintable(sim.errorOutput()));
        HostEnd host(sim.device());
        QVERIFY(host.send(beforeStart + bytes({kStart})));
        Received received;
        QVERIFY(host.receiveFrames(received, 20));
        if (!whileStreaming.isEmpty()) {
            QVERIFY(std::abs(meanAccelerationCounts(received.frames) - 256.0) < 256.0 * 0.06);
            QVERIFY(host.send(whileStreaming));
            QVERIFY(sim.waitForCommand(static_cast<std::uint8_t>(whileStreaming.back())));
            // Frames already on their way keep the old range.
            QVERIFY(host.receiveFrames(received, received.frames.size() + 10));
        }
        QVERIFY(host.receiveFrames(received, received.frames.size() + 40));

        const double measured = meanAccelerationCounts(lastFrames(received.frames, 40));
        QVERIFY2(std::abs(measured - countsPerG) < countsPerG * 0.06,
                 qPrintable(QStringLiteral("1 g measured as %1 counts").arg(measured)));
    }

    void frequencyByteSetsFrameRate_data()
    {
        QTest::addColumn<QByteArray>("beforeStart");
        QTest::addColumn<int>("hz");
        QTest::newRow("power-on default is 100 Hz") << QByteArray() << 100;
        QTest::newRow("50") << bytes({0x29}) << 50;
        QTest::newRow("100") << bytes({0x2A}) << 100;
        QTest::newRow("150") << bytes({0x2B}) << 150;
        QTest::newRow("200") << bytes({0x2C}) << 200;
        QTest::newRow("250") << bytes({0x2D}) << 250;
        QTest::newRow("range, frequency, start, as the host sends them") << bytes({0x26, 0x2B}) << 150;
    }

    void frequencyByteSetsFrameRate()
    {
        QFETCH(QByteArray, beforeStart);
        QFETCH(int, hz);

        SimulatedUnit sim;
        QVERIFY2(sim.isReady(), qPrintable(sim.errorOutput()));
        HostEnd host(sim.device());
        QVERIFY(host.send(beforeStart + bytes({kStart})));
        Received received;
        // One second of frames; the unit keeps a fixed grid, so only the
        // first and last arrival times matter. The margin, 10 %, lets those two
        // reads come 100 ms late between them: on two cores loaded by a
        // parallel build the rate was never 3 % off. Neighbouring rates are 20 % or more apart.
        QVERIFY(host.receiveFrames(received, static_cast<std::size_t>(hz) + 1));
        const double seconds = static_cast<double>(received.arrivalNs.back() - received.arrivalNs.front()) / 1e9;
        const double rate = hz / seconds;
        QVERIFY2(std::abs(rate - hz) < hz * 0.1, qPrintable(QStringLiteral("%1 frames/s").arg(rate)));
    }

    void xoffHoldsOutputUntilXon()
    {
        SimulatedUnit sim({QStringLiteral("--line-rate")});
        QVERIFY2(sim.isReady(), qPrintable(sim.errorOutput()));
        HostEnd host(sim.device());
        QVERIFY(host.send(bytes({kStart})));
        Received received;
        QVERIFY(host.receiveFrames(received, 10));

        // Held, the unit begins no frame: what bounds its output is its
        // record, which the catch-up makes complete.
        QVERIFY(host.send(bytes({kXoff})));
        QVERIFY(sim.waitForCommand(kXoff));
        QVERIFY(letTheUnitCatchUp(sim, host));
        QCOMPARE(framesBegunAfter(sim.recordLines(), kXoff), 0);

        QVERIFY(host.send(bytes({kXon})));
        QVERIFY(host.receiveFrames(received, received.frames.size() + 10));
        QVERIFY(host.send(bytes({kStop})));
        QVERIFY(sim.waitForCommand(kStop));
        QVERIFY(letTheUnitCatchUp(sim, host));
        // At the line rate the next frame may be queued already when the Stop comes; it goes out whole.
        QVERIFY(framesBegunAfter(sim.recordLines(), kStop) <= 1);
        QVERIFY(host.receiveFrames(received, sim.framesSent().size()));

        // Held, not skipped: the count runs on without a gap.
        QCOMPARE(received.receiver.framesDropped(), 0u);
        for (std::size_t i = 0; i < received.frames.size(); ++i)
            QCOMPARE(received.frames[i][0], static_cast<Reading>(i));
        QVERIFY(received.frames == sim.framesSent());
    }

    void frameLimitEndsSendingButNotServing()
    {
        SimulatedUnit sim({QStringLiteral("--line-rate"), QStringLiteral("--frames"), QStringLiteral("5")});
        QVERIFY2(sim.isReady(), qPrintable(sim.errorOutput()));
        HostEnd host(sim.device());
        QVERIFY(host.send(bytes({kStart})));
        Received received;
        QVERIFY(host.receiveFrames(received, 5));

        QVERIFY(host.send(bytes({kStop, kStart})));
        QVERIFY(sim.waitForCommand(kStart, Times{2}));
        QVERIFY(letTheUnitCatchUp(sim, host));
        QCOMPARE(framesBegunAfter(sim.recordLines(), kStart), 0);
        QCOMPARE(sim.framesSent().size(), 5u);
        QCOMPARE(received.frames, sim.framesSent());
        QVERIFY(sim.isRunning());
    }

    void countWrapsAtSixteenBits()
    {
        constexpr std::size_t kFrames = 65536 + 4;
        SimulatedUnit sim({QStringLiteral("--flood"), QStringLiteral("--frames"), QString::number(kFrames)});
        QVERIFY2(sim.isReady(), qPrintable(sim.errorOutput()));
        HostEnd host(sim.device());
        QVERIFY(host.send(bytes({kStart})));
        Received received;
        QVERIFY(host.receiveFrames(received, kFrames, 3 * kTimeout));

        QCOMPARE(received.receiver.framesDropped(), 0u);
        for (std::size_t i = 0; i < kFrames; ++i) {
            if (received.frames[i][0] != static_cast<Reading>(i % 65536))
                QFAIL(qPrintable(QStringLiteral("frame %1 has count %2").arg(i).arg(received.frames[i][0])));
        }
        QVERIFY(sim.waitForFramesSent(kFrames));
        QVERIFY(received.frames == sim.framesSent());
    }

    void faultsSpoilExactlyTheFramesTheRecordNames_data()
    {
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<QStringList>("expectedFaultLines"); // "<kind> <how many>"
        // 60 frames: every Nth is hit, counted from 1.
        QTest::newRow("stray bytes between frames") << QStringList{"--stray-every", "3"} << QStringList{"stray 20"};
        QTest::newRow("a payload byte dropped") << QStringList{"--drop-byte-every", "4"} << QStringList{"drop-byte 15"};
        QTest::newRow("a wrong end marker") << QStringList{"--bad-end-every", "5"} << QStringList{"bad-end 12"};
        QTest::newRow("bursts of garbage")
            << QStringList{"--garbage-every", "7", "--garbage-size", "5000"} << QStringList{"garbage 8"};
        QTest::newRow("flow-control bytes and markers as payload data")
            << QStringList{"--flow-bytes-every", "2"} << QStringList{"flow-bytes 30"};
        QTest::newRow("frames lost on the way, two at a time")
            << QStringList{"--lose-every", "7", "--lose-frames", "2"} << QStringList{"lost 16"};
        QTest::newRow("every spoiler at once") << QStringList{"--stray-every",   "3", "--drop-byte-every", "4",
                                                              "--bad-end-every", "5", "--garbage-every",   "7"}
                                               << QStringList{"stray 20", "drop-byte 15", "bad-end 12", "garbage 8"};
    }

    void faultsSpoilExactlyTheFramesTheRecordNames()
    {
        QFETCH(QStringList, faults);
        QFETCH(QStringList, expectedFaultLines);
        constexpr int kFrames = 60;

        SimulatedUnit sim(QStringList{"--flood", "--seed", "11", "--frames", QString::number(kFrames)} + faults);
        QVERIFY2(sim.isReady(), qPrintable(sim.errorOutput()));
        HostEnd host(sim.device());
        QVERIFY(host.send(bytes({kStart})));
        Received received;
        // Every frame number goes out once, intact or spoilt.
        host.readWhile(received, [&] { return frameNumbersIn(sim.recordEntries()) != allFrameNumbers(kFrames); });
        QCOMPARE(frameNumbersIn(sim.recordEntries()), allFrameNumbers(kFrames));
        QVERIFY(host.receiveFrames(received, framesTheHostMustSee(sim.recordEntries()).size()));
        // Faults after the last frame are recorded by the time the unit has read two more bytes.
        QVERIFY(letTheUnitCatchUp(sim, host));
        const QStringList record = sim.recordLines();
        const std::vector<Entry> entries = sim.recordEntries(); // the same lines: the unit sends nothing more

        for (const QString &expected : expectedFaultLines) {
            const QString kind = expected.section(u' ', 0, 0);
            const int times = expected.section(u' ', 1, 1).toInt();
            QCOMPARE(record.filter(QRegularExpression(QStringLiteral("^fault %1 ").arg(kind))).size(), times);
        }
        QVERIFY(received.frames == framesTheHostMustSee(entries));
    }

    void endingRemovesPortEntry_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("SIGTERM") << "SIGTERM";
        QTest::newRow("SIGINT (Ctrl-C)") << "SIGINT";
        QTest::newRow("stdin closed") << "stdin";
        QTest::newRow("hangup after 3 frames") << "hangup";
    }

    void endingRemovesPortEntry()
    {
        QFETCH(QString, ending);
        const QStringList hangup{"--line-rate", "--hangup-after", "3"};
        SimulatedUnit sim(ending == u"hangup" ? hangup : QStringList(), 4);
        QVERIFY2(sim.isReady(), qPrintable(sim.errorOutput()));
        const QString link = entryPath(4);
        QCOMPARE(QFileInfo(link).symLinkTarget(), sim.device());
        QVERIFY(QFileInfo::exists(link + QStringLiteral(".lock")));
        HostEnd host(sim.device());
        QVERIFY(host.isOpen());

        if (ending == u"SIGTERM") {
            QVERIFY(sim.stop());
        } else if (ending == u"SIGINT") {
            ::kill(static_cast<pid_t>(sim.processId()), SIGINT);
            QVERIFY(sim.waitForExit());
        } else if (ending == u"stdin") {
            sim.closeStandardInput();
            QVERIFY(sim.waitForExit());
        } else {
            QVERIFY(host.send(bytes({kStart})));
            Received received;
            QVERIFY(!host.receiveFrames(received, 4));
            QVERIFY(host.hungUp());
            QCOMPARE(received.frames.size(), 3u);
            QVERIFY(sim.waitForExit());
            QCOMPARE(sim.recordLines().back(), QStringLiteral("hangup"));
        }
        QVERIFY(!entryExists(link));
        QVERIFY(!entryExists(link + QStringLiteral(".lock")));
    }

    void claimsOnlyAPortNobodyElseHolds_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("serves");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("another live unit serves it") << "live" << false << "already served";
        QTest::newRow("a user mapped it to a device") << "user" << false << "the user's own map";
        QTest::newRow("a user mapped it persistently") << "persistent" << false << "the user's own map";
        QTest::newRow("a unit died and left its entry") << "dead" << true << QString();
        QTest::newRow("a user mapped it after a unit died") << "dead+user" << false << "the user's own map";
    }

    void claimsOnlyAPortNobodyElseHolds()
    {
        QFETCH(QString, before);
        QFETCH(bool, serves);
        QFETCH(QString, refusal);
        constexpr int kPort = 5;
        const test::PrivateUserDirs dirs; // each row its own
        const QString link = entryPath(kPort);
        const QString userMap = before == u"persistent" ? test::portEntry(dirs.persistentPorts(), kPort) : link;

        // What a user's map names: a terminal, as a real map would; made
        // first, so that it never has the number of the unit that dies.
        const test::TestLine mapped;
        std::optional<SimulatedUnit> first;
        if (before == u"live" || before.startsWith(u"dead")) {
            first.emplace(QStringList(), kPort);
            QVERIFY2(first->isReady(), qPrintable(first->errorOutput()));
        }
        if (before.startsWith(u"dead")) {
            ::kill(static_cast<pid_t>(first->processId()), SIGKILL);
            QVERIFY(!first->waitForExit());
            QVERIFY(entryExists(link));
            QVERIFY(entryExists(link + QStringLiteral(".lock")));
        }
        if (before.endsWith(u"user") || before == u"persistent") {
            QFile::remove(link);
            QVERIFY(QDir().mkpath(QFileInfo(userMap).path()));
            QVERIFY(QFile::link(mapped.slaveName(), userMap));
        }
        const QString targetBefore = QFileInfo(userMap).symLinkTarget();

        SimulatedUnit second(QStringList(), kPort);
        if (serves) {
            QVERIFY2(second.isReady(), qPrintable(second.errorOutput()));
            QCOMPARE(QFileInfo(link).symLinkTarget(), second.device());
            QCOMPARE(registeredOwner(link)->pid, second.processId());
            QVERIFY(second.stop());
            QVERIFY(!entryExists(link));
        } else {
            QVERIFY(!second.isReady());
            QVERIFY(!second.waitForExit());
            QVERIFY2(second.errorOutput().contains(refusal), qPrintable(second.errorOutput()));
            QCOMPARE(QFileInfo(userMap).symLinkTarget(), targetBefore);
        }
    }

    // Nothing is registered where there is no runtime directory of the user's
    // own: above all not in a folder it would make at the filesystem root.
    void refusesWithoutARuntimeDirectory()
    {
        const QString why = m_runtimeDir.spoilRuntimeDirectory();
        SimulatedUnit sim(QStringList(), 6);
        m_runtimeDir.restoreRuntimeDirectory();

        QVERIFY(!sim.isReady());
        QVERIFY(!sim.waitForExit());
        QCOMPARE(sim.errorOutput(), QStringLiteral("vantrel-sim: cannot register port 6: %1\n").arg(why));
    }
};

QTEST_GUILESS_MAIN(SimulatedUnitTest)
#include "test_simulated_unit.moc"
