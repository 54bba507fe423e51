// vantrel-sim --replay, the real program: a bad file is refused before the
// port is registered, with the message Open gives; a capture of a seeded
// run, replayed and captured again, gives the same readings; the fault plan
// and the frame limit work on replayed frames.

#include "tests/support/BadRecordings.h"
#include "tests/support/CaptureProcess.h"
#include "tests/support/PrivateUserDirs.h"
#include "tests/support/SimulatedUnit.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// The exit status that the refusal test expects from the simulator.
constexpr int kBadArguments = 2;

// Captures `frames` frames from the unit into `path`.
bool captureFrom(const SimulatedUnit &unit, int frames, const QString &path)
{
    Capture capture({QStringLiteral("--port"), QString::number(unit.port()), QStringLiteral("--frames"),
                     QString::number(frames), QStringLiteral("--output"), path, QStringLiteral("--force")});
    // Both are checked because a capture that ran can still have ended with an error code.
    return capture.run() && capture.exitCode() == 0;
}

} // namespace

// Each test drives the simulator as a separate process and judges it by its exit status, its
// output, the frames it records as sent and the CSV a capture writes. The rows share one temporary
// folder, so a row must write its input file before it starts a process that reads it.
class ReplayProgramTest : public QObject {
    Q_OBJECT
public:
    // Qt Test calls this before it creates the application object, so the private directories are
    // in place before any test runs.
    static void initMain() { makePrivateUserDirsForTheProcess(); }

private slots:
    void refusesABadFileBeforeServing_data()
    {
        QTest::addColumn<int>("index");
        const QList<BadRecording> bad = badRecordings();
        for (int i = 0; i < bad.size(); ++i) {
            // Kept entries get no row, but the index still counts them: if entry 1 were kept, the
            // rows would carry 0, 2, 3. The test looks the entry up in the unfiltered list, so
            // both calls must give the same order.
            if (!bad[i].kept)
                QTest::newRow(bad[i].name) << i;
        }
    }
    void refusesABadFileBeforeServing()
    {
        QFETCH(int, index);
        const BadRecording bad = badRecordings().at(index);
        const QString path = m_files.filePath(QStringLiteral("bad.csv"));
        QVERIFY(writeBadRecording(bad, path));
        QProcess sim;
        sim.start(QStringLiteral(VANTREL_SIM_PATH),
                  {QStringLiteral("--port"), QStringLiteral("7"), QStringLiteral("--replay"), path});
        // A simulator that accepted the file and went on serving fails here at the time limit
        // instead of hanging the test.
        QVERIFY(sim.waitForFinished(static_cast<int>(kHangGuard.count())));
        // Checked first because the exit code means nothing after a crash.
        QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
        QCOMPARE(sim.exitCode(), kBadArguments);
        QCOMPARE(QString::fromLocal8Bit(sim.readAllStandardError()),
                 QStringLiteral("vantrel-sim: %1\n").arg(refusalOf(path, bad.fault)));
        QCOMPARE(sim.readAllStandardOutput(), QByteArray());
        // The 7 must match the number passed to --port above.
        QVERIFY(!QFile::exists(portEntry(m_runtimeDir.sessionPorts(), 7)));
    }

    // Generated, captured, replayed back to back and at the recorded times,
    // captured again: the same readings, count included.
    void replayGivesTheCapturedReadings_data()
    {
        QTest::addColumn<QStringList>("pacing");
        QTest::newRow("back to back") << QStringList{QStringLiteral("--line-rate")};
        QTest::newRow("at the recorded times, faster") << QStringList{QStringLiteral("--speed"), QStringLiteral("5")};
    }
    void replayGivesTheCapturedReadings()
    {
        QFETCH(QStringList, pacing);
        constexpr int kFrames = 300;
        const QString first = m_files.filePath(QStringLiteral("first.csv"));
        const QString again = m_files.filePath(QStringLiteral("again.csv"));
        std::vector<Readings> generated;
        {
            // The inner scope ends this unit before the replay starts, so only the file and the
            // copied readings carry over.
            SimulatedUnit unit({QStringLiteral("--seed"), QStringLiteral("22"), QStringLiteral("--line-rate")});
            QVERIFY2(unit.isReady(), qPrintable(unit.errorOutput()));
            QVERIFY(captureFrom(unit, kFrames, first));
            generated = unit.framesSent();
        }
        // The unit has no frame limit and may have sent more than the capture took, so the surplus
        // is cut. Had it sent fewer than 300, this would pad with default readings and the
        // comparison below would fail.
        generated.resize(kFrames);
        const CsvFile captured = parseCsv(readFile(first));
        // Proves the file itself first, so that a later mismatch points at the replay.
        QCOMPARE(captured.rows, generated);

        SimulatedUnit replaying(QStringList{QStringLiteral("--replay"), first} + pacing, 3);
        QVERIFY2(replaying.isReady(), qPrintable(replaying.errorOutput()));
        QVERIFY(captureFrom(replaying, kFrames, again));
        QCOMPARE(parseCsv(readFile(again)).rows, generated);
        QCOMPARE(replaying.framesSent(), generated); // and nothing after the file's end
    }

    // The fault plan spoils replayed frames as it does generated ones, and
    // --frames counts them across loops.
    void faultsAndTheFrameLimitWorkOnReplayedFrames()
    {
        const QString path = m_files.filePath(QStringLiteral("good.csv"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(goodRecording());
        // Closing flushes the buffered bytes, which the simulator must find when it opens the
        // file.
        file.close();
        constexpr int kFrames = 10;
        SimulatedUnit unit({QStringLiteral("--replay"), path, QStringLiteral("--loop"), QStringLiteral("--line-rate"),
                            QStringLiteral("--frames"), QString::number(kFrames), QStringLiteral("--bad-end-every"),
                            QStringLiteral("4"), QStringLiteral("--seed"), QStringLiteral("9")});
        QVERIFY2(unit.isReady(), qPrintable(unit.errorOutput()));
        // Ten frames less the two with bad ends leave eight, the number asked for here.
        Capture capture(
            {QStringLiteral("--port"), QString::number(unit.port()), QStringLiteral("--frames"), QStringLiteral("8")});
        QVERIFY(capture.run());
        QCOMPARE(capture.exitCode(), 0);

        const QList<Readings> recorded = goodRecordingReadings();
        std::vector<Readings> expected;
        // A spoiled frame still uses up its recorded reading: sequences 3 and 7 are left out, and
        // 4 and 8 go on from there without repeating them.
        for (int sequence = 0; sequence < kFrames; ++sequence) {
            if ((sequence + 1) % 4 != 0) // frames 4 and 8, counted from 1, end badly
                expected.push_back(recorded[sequence % recorded.size()]);
        }
        QCOMPARE(parseCsv(capture.standardOutput()).rows, expected);
        int badEnds = 0;
        for (const sim::recordline::Entry &entry : unit.recordEntries())
            badEnds += entry.kind == sim::recordline::Entry::Kind::BadEnd;
        QCOMPARE(badEnds, 2);
    }

private:
    PrivateUserDirs m_runtimeDir;
    QTemporaryDir m_files;
};

QTEST_GUILESS_MAIN(ReplayProgramTest)
#include "test_replay_program.moc"
