// vantrel-capture, the real program, against the real simulated unit over a
// pseudo-terminal: the rows it writes against the frames the unit's record
// says it sent, the bytes the unit received, and how each way of ending
// leaves the file, the unit and the exit status.

#include "tests/support/CaptureProcess.h"
#include "tests/support/PseudoTerminal.h"
#include "link/PortDirectories.h"
#include "tests/support/SimulatedUnit.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <optional>

#include <sys/resource.h>

using namespace vantrel;
using vantrel::test::Capture;
using vantrel::test::CsvFile;
using vantrel::test::PseudoTerminal;
using vantrel::test::SimulatedUnit;
using vantrel::test::parseCsv;
using vantrel::test::readFile;

namespace {

constexpr char kStop = 0x20;
constexpr char kStart = 0x23;
const QString kHeader = QStringLiteral("Time (s),Count,Mag X,Mag Y,MagZ,Acc X,Acc Y,Acc Z,Roll,Pitch,Yaw");

// Exit statuses, as --help documents them.
enum ExitStatus { kDone = 0, kBadArguments = 2, kPortNotOpened = 3, kDeviceLost = 4, kOutputExists = 5, kOutputFailed = 6 };

// Whole rows only, under the header, each the frame the unit sent at that place.
void verifyWholeRowsOfFramesSent(const CsvFile &csv, const std::vector<Readings> &sent)
{
    QVERIFY(csv.endsWithNewline);
    QCOMPARE(csv.malformed, QStringList());
    QVERIFY2(csv.comment.contains(QRegularExpression(
                 QStringLiteral("^# first frame at [0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{6}Z$"))),
             qPrintable(csv.comment));
    QCOMPARE(csv.header, kHeader);
    QVERIFY(!csv.rows.empty());
    QVERIFY(csv.rows.size() <= sent.size());
    for (std::size_t i = 0; i < csv.rows.size(); ++i)
        QVERIFY2(csv.rows[i] == sent[i], qPrintable(QStringLiteral("row %1 differs from the frame sent").arg(i)));
    QCOMPARE(csv.microseconds.front(), 0);
    QVERIFY(std::is_sorted(csv.microseconds.cbegin(), csv.microseconds.cend()));
}

// The number of rows the summary line says it wrote.
std::optional<qsizetype> summaryRowCount(const QString &standardError)
{
    static const QRegularExpression summary(QStringLiteral("vantrel-capture: ([0-9]+) rows written to "));
    const QRegularExpressionMatch match = summary.match(standardError);
    return match.hasMatch() ? std::optional<qsizetype>(match.captured(1).toLongLong()) : std::nullopt;
}

QStringList onPort(const SimulatedUnit &unit, const QStringList &more)
{
    return QStringList{QStringLiteral("--port"), QString::number(unit.port())} + more;
}

} // namespace

class TestCapture : public QObject {
    Q_OBJECT

public:
    static void initMain() { vantrel::test::makePrivateUserDirsForTheProcess(); }

private slots:
    void capturesTheFramesTheUnitSent_data();
    void capturesTheFramesTheUnitSent();
    void stopsTheUnitAndKeepsWholeRows_data();
    void stopsTheUnitAndKeepsWholeRows();
    void keepsTheRowsWhenTheLineHangsUp();
    void refusesAnExistingFileWithoutForce();
    void reportsAPortThatCannotBeOpened();
    void reportsAnUnwritableOutput_data();
    void reportsAnUnwritableOutput();
    void cutsAFullFileBackToWholeRows();
    void showsALiveStatusLineOnlyOnATerminal();
    void rejectsBadArguments_data();
    void rejectsBadArguments();
    void helpGoesToStandardOutput();

private:
    test::PrivateUserDirs m_runtimeDir;
    QTemporaryDir m_files;
};

void TestCapture::capturesTheFramesTheUnitSent_data()
{
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<bool>("toStandardOutput");
    QTest::addColumn<QByteArray>("startup");

    QTest::newRow("no settings, to standard output") << QStringList{} << true << QByteArray("\x23");
    QTest::newRow("2g at 150") << QStringList{"--range", "2g", "--frequency", "150"} << false
                               << QByteArray("\x26\x2B\x23");
    QTest::newRow("1.5g at 250, written --name=value") << QStringList{"--range=1.5g", "--frequency=250"} << false
                                                       << QByteArray("\x25\x2D\x23");
}

void TestCapture::capturesTheFramesTheUnitSent()
{
    QFETCH(QStringList, settings);
    QFETCH(bool, toStandardOutput);
    QFETCH(QByteArray, startup);
    constexpr int kFrames = 40;

    SimulatedUnit unit;
    QVERIFY2(unit.isReady(), qPrintable(unit.errorOutput()));
    const QString path = m_files.filePath(QStringLiteral("frames-%1.csv").arg(QTest::currentDataTag()));
    QStringList arguments = onPort(unit, settings) << QStringLiteral("--frames") << QString::number(kFrames);
    if (!toStandardOutput)
        arguments << QStringLiteral("--output") << path;

    Capture capture(arguments);
    QVERIFY(capture.run());
    QCOMPARE(capture.exitCode(), kDone);
    QVERIFY2(capture.standardError().contains(QStringLiteral("stopped after %1 frames").arg(kFrames)),
             qPrintable(capture.standardError()));
    QVERIFY2(!capture.standardError().contains(u'\r'), "a live status line although standard error is no terminal");

    const CsvFile csv = parseCsv(toStandardOutput ? capture.standardOutput() : readFile(path));
    verifyWholeRowsOfFramesSent(csv, unit.framesSent());
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(csv.rows.size(), std::size_t{kFrames});
    QVERIFY(unit.waitForCommand(kStop));
    QCOMPARE(unit.commandsReceived(), startup + kStop);
}

void TestCapture::stopsTheUnitAndKeepsWholeRows_data()
{
    QTest::addColumn<int>("signalNumber"); // 0: none, the time limit ends it
    QTest::addColumn<QStringList>("limit");
    QTest::addColumn<QString>("ending");

    QTest::newRow("SIGTERM") << SIGTERM << QStringList{} << QStringLiteral("stopped by SIGTERM");
    QTest::newRow("Ctrl-C") << SIGINT << QStringList{} << QStringLiteral("stopped by SIGINT");
    QTest::newRow("--seconds") << 0 << QStringList{"--seconds", "0.8"} << QStringLiteral("stopped after 0.8 s");
}

void TestCapture::stopsTheUnitAndKeepsWholeRows()
{
    QFETCH(int, signalNumber);
    QFETCH(QStringList, limit);
    QFETCH(QString, ending);

    // Back to back, so rows are always waiting to be written when the stop comes.
    SimulatedUnit unit({QStringLiteral("--line-rate")});
    QVERIFY2(unit.isReady(), qPrintable(unit.errorOutput()));
    const QString path = m_files.filePath(QStringLiteral("stop-%1.csv").arg(QTest::currentDataTag()));
    Capture capture(onPort(unit, limit) << QStringLiteral("--output") << path);
    capture.start();
    if (signalNumber != 0) {
        QVERIFY(unit.waitForFramesSent(300));
        ::kill(static_cast<pid_t>(capture.process().processId()), signalNumber);
    }
    QVERIFY(capture.waitForExit());
    QCOMPARE(capture.exitCode(), kDone);
    QVERIFY2(capture.standardError().contains(ending), qPrintable(capture.standardError()));

    const CsvFile csv = parseCsv(readFile(path));
    verifyWholeRowsOfFramesSent(csv, unit.framesSent());
    if (QTest::currentTestFailed())
        return;
    // Every row it captured reached the file.
    QCOMPARE(summaryRowCount(capture.standardError()), qsizetype(csv.rows.size()));
    QVERIFY(unit.waitForCommand(kStop));
    QCOMPARE(unit.commandsReceived(), QByteArray(1, kStart) + kStop);
}

void TestCapture::keepsTheRowsWhenTheLineHangsUp()
{
    constexpr int kFramesBeforeHangup = 60;
    SimulatedUnit unit({QStringLiteral("--hangup-after"), QString::number(kFramesBeforeHangup)});
    QVERIFY2(unit.isReady(), qPrintable(unit.errorOutput()));
    const QString path = m_files.filePath(QStringLiteral("hangup.csv"));

    Capture capture(onPort(unit, {QStringLiteral("--output"), path}));
    QVERIFY(capture.run());
    QCOMPARE(capture.exitCode(), kDeviceLost);
    QVERIFY2(capture.standardError().contains(QStringLiteral("Lost the connection to the unit on port 2")),
             qPrintable(capture.standardError()));
    QVERIFY(capture.standardError().contains(QStringLiteral("the unit was lost")));

    const CsvFile csv = parseCsv(readFile(path));
    verifyWholeRowsOfFramesSent(csv, unit.framesSent());
    if (QTest::currentTestFailed())
        return;
    // The rows still waiting to be written when the line went are there too;
    // only the last frame may have been on its way.
    QVERIFY2(csv.rows.size() >= kFramesBeforeHangup - 1, qPrintable(QString::number(csv.rows.size())));
}

void TestCapture::refusesAnExistingFileWithoutForce()
{
    SimulatedUnit unit;
    QVERIFY2(unit.isReady(), qPrintable(unit.errorOutput()));
    const QString path = m_files.filePath(QStringLiteral("existing.csv"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("an earlier capture\n");
    }

    Capture refused(onPort(unit, {QStringLiteral("--frames"), QStringLiteral("5"), QStringLiteral("--output"), path}));
    QVERIFY(refused.run());
    QCOMPARE(refused.exitCode(), kOutputExists);
    QVERIFY2(refused.standardError().contains(QStringLiteral("%1 exists; give --force").arg(path)),
             qPrintable(refused.standardError()));
    QCOMPARE(readFile(path), QByteArray("an earlier capture\n"));
    QCOMPARE(unit.commandsReceived(), QByteArray()); // the unit was never started

    Capture forced(onPort(unit, {QStringLiteral("--frames"), QStringLiteral("5"), QStringLiteral("--output"), path,
                                 QStringLiteral("--force")}));
    QVERIFY(forced.run());
    QCOMPARE(forced.exitCode(), kDone);
    const CsvFile csv = parseCsv(readFile(path));
    verifyWholeRowsOfFramesSent(csv, unit.framesSent());
    QCOMPARE(csv.rows.size(), std::size_t{5});
}

void TestCapture::reportsAPortThatCannotBeOpened()
{
    // Port 7 names a device that is not there (an adapter unplugged).
    QVERIFY(QDir().mkpath(makeSessionPortDirectory()));
    const QString missing = m_files.filePath(QStringLiteral("unplugged-adapter"));
    const QString link = makeSessionPortDirectory() + QStringLiteral("/com7");
    QVERIFY(QFile::link(missing, link));
    const QString path = m_files.filePath(QStringLiteral("never.csv"));

    Capture capture({QStringLiteral("--port"), QStringLiteral("7"), QStringLiteral("--output"), path});
    QVERIFY(capture.run());
    QFile::remove(link);
    QCOMPARE(capture.exitCode(), kPortNotOpened);
    QVERIFY2(capture.standardError().contains(QStringLiteral("Cannot open port 7: %1 does not exist.").arg(missing)),
             qPrintable(capture.standardError()));
    // Nothing was captured, so nothing is left that would block the next try.
    QVERIFY(!QFile::exists(path));

    // Without a usable runtime directory the port is looked for by the other
    // rules only, and the message says why ports of this session are not found.
    const QString why = m_runtimeDir.spoilRuntimeDirectory();
    Capture withoutRuntime({QStringLiteral("--port"), QStringLiteral("32000"), QStringLiteral("--output"), path});
    QVERIFY(withoutRuntime.run());
    m_runtimeDir.restoreRuntimeDirectory();
    QCOMPARE(withoutRuntime.exitCode(), kPortNotOpened);
    const QString errors = withoutRuntime.standardError();
    QVERIFY2(errors.startsWith(QStringLiteral("vantrel-capture: Cannot open port 32000: /dev/ttyS31999 does not exist.\n")),
             qPrintable(errors));
    QCOMPARE(errors.count(QStringLiteral("Ports served for this session cannot be found: %1.\n").arg(why)), 1);
}

void TestCapture::reportsAnUnwritableOutput_data()
{
    QTest::addColumn<QStringList>("output");
    QTest::addColumn<QString>("standardOutputFile");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("unitStarted"); // a file that cannot be opened is found before the unit starts

    QTest::newRow("--output on a full disk")
        << QStringList{"--output", "/dev/full", "--force"} << QString()
        << QStringLiteral("cannot write /dev/full: No space left on device; the unit was stopped") << true;
    QTest::newRow("standard output on a full disk")
        << QStringList{} << QStringLiteral("/dev/full")
        << QStringLiteral("cannot write standard output: No space left on device; the unit was stopped") << true;
    QTest::newRow("missing directory") << QStringList{"--output", "/nonexistent-dir/out.csv"} << QString()
                                       << QStringLiteral("cannot open /nonexistent-dir/out.csv: No such file or directory")
                                       << false;
    QTest::newRow("a directory") << QStringList{"--output", m_files.path(), "--force"} << QString()
                                 << QStringLiteral("cannot open %1: Is a directory").arg(m_files.path()) << false;
}

void TestCapture::reportsAnUnwritableOutput()
{
    QFETCH(QStringList, output);
    QFETCH(QString, standardOutputFile);
    QFETCH(QString, message);
    QFETCH(bool, unitStarted);

    SimulatedUnit unit;
    QVERIFY2(unit.isReady(), qPrintable(unit.errorOutput()));
    Capture capture(onPort(unit, output));
    if (!standardOutputFile.isEmpty())
        capture.process().setStandardOutputFile(standardOutputFile);
    QVERIFY(capture.run());
    QCOMPARE(capture.exitCode(), kOutputFailed);
    QVERIFY2(capture.standardError().contains(message), qPrintable(capture.standardError()));
    if (unitStarted) {
        QVERIFY(unit.waitForCommand(kStop));
        QCOMPARE(unit.commandsReceived(), QByteArray(1, kStart) + kStop);
    } else {
        QCOMPARE(unit.commandsReceived(), QByteArray());
    }
}

void TestCapture::cutsAFullFileBackToWholeRows()
{
    // A file size limit fails a write part-way through, as a full disk does.
    constexpr rlim_t kFileSizeLimit = 4000;
    SimulatedUnit unit;
    QVERIFY2(unit.isReady(), qPrintable(unit.errorOutput()));
    const QString path = m_files.filePath(QStringLiteral("full.csv"));

    Capture capture(onPort(unit, {QStringLiteral("--output"), path}));
    capture.process().setChildProcessModifier([] {
        const rlimit limit{kFileSizeLimit, kFileSizeLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    QVERIFY(capture.run());
    QCOMPARE(capture.exitCode(), kOutputFailed);
    QVERIFY2(capture.standardError().contains(QStringLiteral("cannot write %1: File too large; the unit was stopped").arg(path)),
             qPrintable(capture.standardError()));

    const QByteArray text = readFile(path);
    QVERIFY(text.size() < qsizetype(kFileSizeLimit));
    const CsvFile csv = parseCsv(text);
    verifyWholeRowsOfFramesSent(csv, unit.framesSent());
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(summaryRowCount(capture.standardError()), qsizetype(csv.rows.size()));
    QVERIFY(unit.waitForCommand(kStop));
}

void TestCapture::showsALiveStatusLineOnlyOnATerminal()
{
    constexpr int kFrames = 600; // over a second at the line rate: several updates
    SimulatedUnit unit({QStringLiteral("--line-rate")});
    QVERIFY2(unit.isReady(), qPrintable(unit.errorOutput()));
    PseudoTerminal terminal;
    QVERIFY2(terminal.isValid(), qPrintable(terminal.errorString()));

    Capture capture(onPort(unit, {QStringLiteral("--frames"), QString::number(kFrames)}));
    capture.process().setStandardErrorFile(terminal.slaveName());
    QVERIFY(capture.run());
    QCOMPARE(capture.exitCode(), kDone);
    const QString shown = QString::fromLocal8Bit(terminal.receive(1 << 20, 500));

    // Rewritten in place, then ended by a newline before the summary.
    QVERIFY2(shown.count(u'\r') >= 2, qPrintable(shown));
    QVERIFY2(shown.contains(QRegularExpression(
                 QStringLiteral("\r[0-9]+ rows written, 0 frames dropped, 0 bytes discarded, [0-9]+\\.[0-9] frames/s"))),
             qPrintable(shown));
    QVERIFY2(shown.contains(QRegularExpression(
                 QStringLiteral("\r%1 rows written[^\r\n]*\n"
                                "vantrel-capture: %1 rows written to standard output[^\r\n]*\n$")
                     .arg(kFrames))),
             qPrintable(shown));
    // None of it in the rows.
    const CsvFile csv = parseCsv(capture.standardOutput());
    verifyWholeRowsOfFramesSent(csv, unit.framesSent());
    QCOMPARE(csv.rows.size(), std::size_t{kFrames});
}

void TestCapture::rejectsBadArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    QTest::newRow("no port") << QStringList{"--frames", "5"} << QStringLiteral("--port is required");
    QTest::newRow("port not a number") << QStringList{"--port", "two"}
                                       << QStringLiteral("invalid value 'two' for --port");
    QTest::newRow("port 0") << QStringList{"--port", "0"} << QStringLiteral("invalid value '0' for --port");
    QTest::newRow("port out of range") << QStringList{"--port", "40000"}
                                       << QStringLiteral("invalid value '40000' for --port");
    QTest::newRow("port given twice") << QStringList{"--port", "2", "--port", "3"}
                                      << QStringLiteral("--port given more than once");
    QTest::newRow("frequency not offered") << QStringList{"--port", "2", "--frequency", "75"}
                                           << QStringLiteral("invalid value '75' for --frequency");
    QTest::newRow("range not offered") << QStringList{"--port", "2", "--range", "1.5G"}
                                       << QStringLiteral("invalid value '1.5G' for --range");
    QTest::newRow("no frames") << QStringList{"--port", "2", "--frames", "0"}
                               << QStringLiteral("invalid value '0' for --frames");
    QTest::newRow("seconds in another notation") << QStringList{"--port", "2", "--seconds", "1e3"}
                                                 << QStringLiteral("invalid value '1e3' for --seconds");
    QTest::newRow("negative seconds") << QStringList{"--port", "2", "--seconds", "-1"}
                                      << QStringLiteral("invalid value '-1' for --seconds");
    QTest::newRow("share port out of range") << QStringList{"--port", "2", "--share", "0"}
                                             << QStringLiteral("invalid value '0' for --share");
    QTest::newRow("frames and seconds") << QStringList{"--port", "2", "--frames", "5", "--seconds", "1"}
                                        << QStringLiteral("--frames and --seconds cannot be used together");
    QTest::newRow("unknown option") << QStringList{"--port", "2", "--baud", "9600"}
                                    << QStringLiteral("Unknown option 'baud'");
    QTest::newRow("missing value") << QStringList{"--port"} << QStringLiteral("Missing value after '--port'");
    QTest::newRow("stray argument") << QStringList{"--port", "2", "out.csv"}
                                    << QStringLiteral("unexpected argument 'out.csv'");
}

void TestCapture::rejectsBadArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);

    Capture capture(arguments);
    QVERIFY(capture.run());
    QCOMPARE(capture.exitCode(), kBadArguments);
    QVERIFY2(capture.standardError().contains(QStringLiteral("vantrel-capture: ") + message),
             qPrintable(capture.standardError()));
    QVERIFY(capture.standardError().contains(QStringLiteral("Usage: vantrel-capture --port N")));
    QCOMPARE(capture.standardOutput(), QByteArray());
}

void TestCapture::helpGoesToStandardOutput()
{
    Capture capture({QStringLiteral("--help")});
    QVERIFY(capture.run());
    QCOMPARE(capture.exitCode(), kDone);
    QVERIFY(capture.standardOutput().startsWith("Usage: vantrel-capture --port N"));
    QVERIFY(capture.standardOutput().contains("Exit status:"));
    QCOMPARE(capture.standardError(), QString());
}

QTEST_GUILESS_MAIN(TestCapture)
#include "test_capture.moc"
