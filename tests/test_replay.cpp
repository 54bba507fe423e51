// The simulated unit playing a recording back, on made-up time points: when
// each frame falls due, what it sends, and the options that ask for it. The
// real program replaying a real file is in test_replay_program.

#include "tools/sim/Options.h"
#include "tools/sim/Replay.h"
#include "tools/sim/SimulatedImu.h"

#include <QTest>

#include <variant>

using namespace vantrel;
using namespace vantrel::record;
using namespace vantrel::sim;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(Replay::Timing)

namespace {

Clock::time_point at(Clock::duration offset)
{
    return Clock::time_point{} + 1h + offset;
}

qint64 microsecondsAfterStart(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(t - at(0s)).count();
}

Readings readingsOf(int n)
{
    Readings readings{};
    for (std::size_t k = 0; k < readings.size(); ++k)
        readings[k] = n * 100 + static_cast<Reading>(k);
    return readings;
}

// Frames recorded at these times, each with readings of its own.
std::vector<CsvRow> recordedAt(const std::vector<std::int64_t> &microseconds)
{
    std::vector<CsvRow> frames;
    for (const std::int64_t time : microseconds)
        frames.push_back({time, readingsOf(static_cast<int>(frames.size()))});
    return frames;
}

// The readings the unit put on the line in one frame (no faults planned).
Readings readingsSent(const std::vector<Transmission> &sent)
{
    FrameBytes payload{};
    std::copy_n(sent.front().bytes.begin() + 1, payload.size(), payload.begin());
    return decodeReadings(payload);
}

SimOptions optionsFor(const QStringList &arguments)
{
    std::vector<std::string> words;
    for (const QString &argument : arguments)
        words.push_back(argument.toStdString());
    const ParseResult parsed = parseOptions(words);
    if (const auto *error = std::get_if<UsageError>(&parsed))
        qFatal("refused: %s", error->message.c_str());
    return std::get<SimOptions>(parsed);
}

} // namespace

class ReplayTest : public QObject {
    Q_OBJECT
private slots:
    // When each frame falls due, taken on time, as a list of microseconds
    // after the start; the recording's own times begin at 1 s, as a file cut
    // from a longer one would.
    void framesFallDueAtTheirTimes_data()
    {
        QTest::addColumn<Replay::Timing>("timing");
        QTest::addColumn<double>("speed");
        QTest::addColumn<bool>("loop");
        QTest::addColumn<QList<qint64>>("due");
        const auto recorded = Replay::Timing::Recorded;
        QTest::newRow("recorded times") << recorded << 1.0 << false << QList<qint64>{0, 10'000, 30'000};
        QTest::newRow("twice as fast") << recorded << 2.0 << false << QList<qint64>{0, 5'000, 15'000};
        QTest::newRow("ten times slower") << recorded << 0.1 << false << QList<qint64>{0, 100'000, 300'000};
        // Again after the mean interval, 15 ms.
        QTest::newRow("loop") << recorded << 1.0 << true
                              << QList<qint64>{0, 10'000, 30'000, 45'000, 55'000, 75'000, 90'000};
        QTest::newRow("back to back") << Replay::Timing::BackToBack << 1.0 << true << QList<qint64>{0, 0, 0, 0, 0};
    }
    void framesFallDueAtTheirTimes()
    {
        QFETCH(Replay::Timing, timing);
        QFETCH(double, speed);
        QFETCH(bool, loop);
        QFETCH(QList<qint64>, due);
        Replay replay(recordedAt({1'000'000, 1'010'000, 1'030'000}), timing, speed, loop);
        QVERIFY(replay.finished()); // until started
        replay.restart(at(0s));
        QList<qint64> seen;
        for (int i = 0; i < due.size() && !replay.finished(); ++i) {
            const Clock::time_point when = replay.nextDue();
            seen << microsecondsAfterStart(when);
            QCOMPARE(replay.take(timing == Replay::Timing::BackToBack ? at(0s) : when), readingsOf(i % 3));
        }
        QCOMPARE(seen, due);
        QCOMPARE(replay.finished(), !loop);
    }

    // Held back past the lag a unit makes up, the replay goes on from where
    // it was with the recorded intervals, rather than rushing out what it owes.
    void replayHeldBackGoesOnFromWhereItWas()
    {
        Replay replay(recordedAt({0, 10'000, 20'000, 30'000}), Replay::Timing::Recorded, 1.0, false);
        replay.restart(at(0s));
        (void)replay.take(at(0s));
        (void)replay.take(at(2s)); // the second frame, 1990 ms late
        QCOMPARE(microsecondsAfterStart(replay.nextDue()), qint64(2'000'000));
        (void)replay.take(at(2s));
        QCOMPARE(microsecondsAfterStart(replay.nextDue()), qint64(2'010'000));
    }

    // The unit sends the recorded readings, count included, whatever the
    // host asks of range and frequency; each start plays from the first
    // frame; the end of the file, or --frames, ends the sending.
    void unitSendsTheCsvRows()
    {
        SimOptions options = optionsFor({"--replay", "in.csv", "--frames", "5"});
        SimulatedImu unit(options, 7, recordedAt({0, 4'000, 8'000}));
        for (const std::uint8_t byte : {0x28, 0x29, 0x23}) // 6g, 50 Hz, start
            (void)unit.receive(byte, at(0s));
        std::vector<Readings> sent;
        while (const auto due = unit.nextFrameDue())
            sent.push_back(readingsSent(unit.takeFrame(*due)));
        QCOMPARE(sent, (std::vector<Readings>{readingsOf(0), readingsOf(1), readingsOf(2)}));
        QVERIFY(!unit.frameDue(at(1h)));
        QCOMPARE(unit.settingsIgnored(), std::uint64_t{2});

        (void)unit.receive(0x20, at(1s));
        (void)unit.receive(0x23, at(2s));
        QCOMPARE(microsecondsAfterStart(*unit.nextFrameDue()), qint64(2'000'000));
        sent.clear();
        while (const auto due = unit.nextFrameDue())
            sent.push_back(readingsSent(unit.takeFrame(*due)));
        QCOMPARE(sent, (std::vector<Readings>{readingsOf(0), readingsOf(1)})); // five frames in all
    }

    void optionsThatDoNotCombineAreRefused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("speed at line rate") << QStringList{"--replay", "a.csv", "--speed", "2", "--line-rate"}
                                            << "--speed and --line-rate cannot be used together";
        QTest::newRow("speed in a flood") << QStringList{"--replay", "a.csv", "--flood", "--speed", "2"}
                                          << "--speed and --flood cannot be used together";
        QTest::newRow("speed without a replay") << QStringList{"--speed", "2"} << "--speed needs --replay";
        QTest::newRow("loop without a replay") << QStringList{"--loop"} << "--loop needs --replay";
        QTest::newRow("too slow") << QStringList{"--replay", "a.csv", "--speed", "0.09"}
                                  << "invalid value '0.09' for --speed";
        QTest::newRow("too fast") << QStringList{"--replay", "a.csv", "--speed=100.5"}
                                  << "invalid value '100.5' for --speed";
        QTest::newRow("no file") << QStringList{"--replay="} << "invalid value '' for --replay";
    }
    void optionsThatDoNotCombineAreRefused()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        std::vector<std::string> words;
        for (const QString &argument : arguments)
            words.push_back(argument.toStdString());
        const ParseResult parsed = parseOptions(words);
        QVERIFY(std::holds_alternative<UsageError>(parsed));
        QCOMPARE(QString::fromStdString(std::get<UsageError>(parsed).message), message);
    }

    void optionsThatCombineAreTaken()
    {
        const SimOptions slow = optionsFor({"--replay", "a.csv", "--speed", "0.1", "--loop", "--seed", "3"});
        QCOMPARE(slow.replayPath, std::string("a.csv"));
        QCOMPARE(slow.speed, 0.1);
        QVERIFY(slow.loop);
        QCOMPARE(slow.pacing, Pacing::Frequency);
        const SimOptions flood = optionsFor({"--replay=a.csv", "--flood", "--drop-byte-every", "3"});
        QCOMPARE(flood.pacing, Pacing::Flood);
        QCOMPARE(flood.speed, 1.0);
        QCOMPARE(flood.faults.dropByteEvery, 3);
    }
};

QTEST_GUILESS_MAIN(ReplayTest)
#include "test_replay.moc"
