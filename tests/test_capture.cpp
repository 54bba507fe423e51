// vantrel-capture, the real program, against the real simulated unit over a
// pseudo-terminal: the rows it writes against the frames the unit's record
// says it sent, the bytes the unit received, and how each way of ending
// leaves the file, the unit and the exit status.

#include "link/ports/PortDirectories.h"
#include "tests/support/CaptureProcess.h"
#include "tests/support/PrivateUserDirs.h"
#include "tests/support/SimulatedUnit.h"
#include "tests/support/TestLine.h"
#include "tests/support/UnprivilegedChild.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vantrel;
using vantrel::test::Capture;
using vantrel::test::CsvFile;
using vantrel::test::parseCsv;
using vantrel::test::readFile;
using vantrel::test::SimulatedUnit;
using vantrel::test::TestLine;
using vantrel::test::waitUntil;

namespace {

// Where the rows of a stopped capture go.
enum class Output { File, StalledStandardOutput, StalledFifo, StandardOutputWhoseReaderGoes };

// What stands in the way of replacing an existing file, for a capture run as
// user nobody, whom folders' permissions bind.
enum class Obstacle {
    None,           // and the capture runs as the test's own user
    StickyFolder,   // another user's file in a sticky folder: no rename over it
    ReadOnlyFolder, // no temporary file beside it, but the file may be written
};

// Command bytes as the unit receives them. Every run that starts the unit is expected to send
// kStart as the last byte of its startup and then kStop exactly once.
constexpr char kStop = 0x20;
constexpr char kStart = 0x23;
// Compared character for character, so the spelling "MagZ" without a space is part of what the
// tests hold fixed. Eleven columns: time, count and nine readings.
const QString kHeader = QStringLiteral("Time (s),Count,Mag X,Mag Y,MagZ,Acc X,Acc Y,Acc Z,Roll,Pitch,Yaw");

// Exit statuses, as --help documents them.
enum ExitStatus {
    // Reaching the --frames or --seconds limit counts as success, even when no row could be
    // written.
    kDone = 0,
    kBadArguments = 2,
    kPortNotOpened = 3,
    kDeviceLost = 4,
    kOutputExists = 5,
    // Covers both an output that cannot be opened and one that fails during the capture; only in
    // the second case has the unit been started and then stopped.
    kOutputFailed = 6
};
// Follows the shell's convention for a program ended by a signal: SIGHUP (1) gives 129, SIGINT (2)
// gives 130, SIGTERM (15) gives 143.
constexpr int stoppedBy(int signalNumber)
{
    return 128 + signalNumber;
}

// Used for failure messages only: joins the readings with commas so that a wrong row can be
// compared by eye with the frame sent.
QString asText(const Readings &readings)
{
    QStringList fields;
    for (const Reading reading : readings)
        fields << QString::number(reading);
    return fields.join(u',');
}

// Whole rows only, under the header, each the frame the unit sent at that place.
void verifyWholeRowsOfFramesSent(const CsvFile &csv, const std::vector<Readings> &sent)
{
    // A failing check returns from this helper alone, not from the test that called it. A caller
    // that goes on to use the rows looks at QTest::currentTestFailed() first.
    QVERIFY(csv.endsWithNewline);
    QCOMPARE(csv.malformed, QStringList());
    // Anchored at both ends: the first line holds nothing but a UTC time with six decimals, ended
    // by Z.
    QVERIFY2(csv.comment.contains(QRegularExpression(QStringLiteral(
                 "^# first frame at [0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{6}Z$"))),
             qPrintable(csv.comment));
    QCOMPARE(csv.header, kHeader);
    // Must come before front() below, which is undefined on an empty vector.
    QVERIFY(!csv.rows.empty());
    // Fewer rows than frames is allowed, since the unit may send more before it obeys the stop.
    // More rows than frames is an error, and would also make sent[i] below run past the end.
    QVERIFY(csv.rows.size() <= sent.size());
    // Compares by position, not by searching. If the capture lost frame 3, row 3 would hold frame
    // 4 and fail against frame 3, so a gap, a repeat or a swap shows up at the first row it
    // touches.
    for (std::size_t i = 0; i < csv.rows.size(); ++i)
        QVERIFY2(
            csv.rows[i] == sent[i],
            qPrintable(
                QStringLiteral("row %1 is %2, the frame sent %3").arg(i).arg(asText(csv.rows[i]), asText(sent[i]))));
    // Time counts from the first frame, so the first row is at exactly zero. Later rows may share
    // a time with the row before, but never go back.
    QCOMPARE(csv.microseconds.front(), 0);
    QVERIFY(std::is_sorted(csv.microseconds.cbegin(), csv.microseconds.cend()));
}

// The number of rows the summary line says it wrote.
std::optional<qsizetype> summaryRowCount(const QString &standardError)
{
    // Static, so the pattern is compiled once however often the tests ask.
    static const QRegularExpression summary(QStringLiteral("vantrel-capture: ([0-9]+) rows written to "));
    const QRegularExpressionMatch match = summary.match(standardError);
    // Without a summary line the result is nullopt, which equals no count, not even 0, so a
    // comparison with the number of rows fails instead of passing by accident.
    return match.hasMatch() ? std::optional<qsizetype>(match.captured(1).toLongLong()) : std::nullopt;
}

// A FIFO whose reading end the test holds, made as small as a pipe can be,
// so that a capture writing into it soon fills it: a reader that stalls, as
// `| less` does on its first screen, until the test reads or goes away.
class StalledReader {
public:
    // Creates the FIFO and opens its reading end at once. If either step fails m_fd stays -1 and
    // isValid() tells the test; mkfifo also fails when the path already exists, so each reader
    // needs a path of its own.
    explicit StalledReader(const QString &path) : m_path(path)
    {
        // O_NONBLOCK does two jobs: the open returns without waiting for a writer, and
        // readAvailable() can stop when the FIFO is empty instead of hanging.
        if (::mkfifo(QFile::encodeName(path).constData(), 0600) == 0)
            m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        // The result is ignored, but the size matters to the tests: a row of eleven fields takes
        // at least 22 bytes (11 digits, 10 commas, a newline), so 400 rows are at least 8800 bytes
        // and cannot fit into 4096.
        if (m_fd >= 0)
            (void)::fcntl(m_fd, F_SETPIPE_SZ, 4096);
    }
    // Closes the descriptor only; the FIFO's name stays in the directory until that directory is
    // removed.
    ~StalledReader() { goAway(); }
    // A copy would own the same descriptor and close it a second time, by then perhaps another
    // file's.
    StalledReader(const StalledReader &) = delete;
    StalledReader &operator=(const StalledReader &) = delete;

    [[nodiscard]] bool isValid() const { return m_fd >= 0; }
    [[nodiscard]] QString path() const { return m_path; }
    // Takes what waits in the FIFO; true once every writer has closed it.
    bool readAvailable()
    {
        char chunk[4096];
        // Reads until nothing is left. A result of 0 means no process holds the writing end; a
        // negative one normally means a writer is still there but nothing waits. A FIFO that has
        // had no writer yet also reads as 0, so callers ask only after the capture has opened it.
        for (;;) {
            const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
            if (n > 0)
                m_received.append(chunk, n);
            else
                return n == 0;
        }
    }
    [[nodiscard]] QByteArray received() const { return m_received; }
    void goAway()
    {
        // May be called more than once: the test closes the reader early in one case and the
        // destructor calls this again. Once the only reader is gone, writing to the FIFO fails.
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    QString m_path;
    int m_fd = -1;
    QByteArray m_received;
};

// Takes the port number from the running unit, so a test need not know it, and puts the test's own
// options after it.
QStringList onPort(const SimulatedUnit &unit, const QStringList &more)
{
    return QStringList{QStringLiteral("--port"), QString::number(unit.port())} + more;
}

} // namespace

Q_DECLARE_METATYPE(Output)
Q_DECLARE_METATYPE(Obstacle)

class TestCapture : public QObject {
    Q_OBJECT

public:
    // QTest calls this before it creates the application object, so the private directories are in
    // place before any code of the application or the tests can look them up.
    static void initMain() { vantrel::test::makePrivateUserDirsForTheProcess(); }

private slots:
    // QTest runs the slots in the order they are declared, and calls each test once for every row
    // its _data slot adds.
    void capturesTheFramesTheUnitSent_data();
    void capturesTheFramesTheUnitSent();
    void stopsTheUnitAndKeepsWholeRows_data();
    void stopsTheUnitAndKeepsWholeRows();
    void stopsUnderAFloodOfSpoiltFrames();
    void keepsTheRowsWhenTheLineHangsUp();
    void refusesAnExistingFileWithoutForce();
    void forceReplacesAFileOnlyWithRows_data();
    void forceReplacesAFileOnlyWithRows();
    void reportsAPortThatCannotBeOpened();
    void neverRecordsFromATerminalNoUnitIsOn_data();
    void neverRecordsFromATerminalNoUnitIsOn();
    void reportsAnUnwritableOutput_data();
    void reportsAnUnwritableOutput();
    void cutsAFullFileBackToWholeRows();
    void showsALiveStatusLineOnlyOnATerminal_data();
    void showsALiveStatusLineOnlyOnATerminal();
    void rejectsBadArguments_data();
    void rejectsBadArguments();
    void helpGoesToStandardOutput();

private:
    // One object serves all the tests, so a port link made in its directory would be seen by later
    // tests. Each test that makes one removes it again.
    test::PrivateUserDirs m_runtimeDir;
    // Shared by all the tests and kept until the run ends. A capture without --force refuses an
    // existing file, so such tests need file names that no earlier test or row has written.
    QTemporaryDir m_files;
};

void TestCapture::capturesTheFramesTheUnitSent_data()
{
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<bool>("toStandardOutput");
    QTest::addColumn<QByteArray>("startup");
    QTest::addColumn<int>("frames");

    QTest::newRow("no settings, to standard output") << QStringList{} << true << QByteArray("\x23") << 40;
    QTest::newRow("2g at 150") << QStringList{"--range", "2g", "--frequency", "150"} << false
                               << QByteArray("\x26\x2B\x23") << 40;
    QTest::newRow("1.5g at 250, written --name=value")
        << QStringList{"--range=1.5g", "--frequency=250"} << false << QByteArray("\x25\x2D\x23") << 40;
    // Several flushes' worth, so the last rows are written after the last
    // timed flush: they must be in the file when the program has ended.
    QTest::newRow("300 at 250, every row in the file at the exit")
        << QStringList{"--frequency", "250"} << false << QByteArray("\x2D\x23") << 300;
}

void TestCapture::capturesTheFramesTheUnitSent()
{
    QFETCH(QStringList, settings);
    QFETCH(bool, toStandardOutput);
    QFETCH(QByteArray, startup);
    QFETCH(int, frames);

    SimulatedUnit unit;
    QVERIFY2(unit.isReady(), qPrintable(unit.errorOutput()));
    const QString path = m_files.filePath(QStringLiteral("frames-%1.csv").arg(QTest::currentDataTag()));
    QStringList arguments = onPort(unit, settings) << QStringLiteral("--frames") << QString::number(frames);
    if (!toStandardOutput)
        arguments << QStringLiteral("--output") << path;

    Capture capture(arguments);
    QVERIFY(capture.run());
    QVERIFY2(capture.exitCode() == kDone, qPrintable(capture.standardError()));
    QVERIFY2(capture.standardError().contains(QStringLiteral("stopped after %1 frames").arg(frames)),
             qPrintable(capture.standardError()));
    // The summary tells the stop; the window's own message has no place here.
    QVERIFY2(!capture.standardError().contains(QStringLiteral("Unit Stopped")), qPrintable(capture.standardError()));
    QVERIFY2(!capture.standardError().contains(u'\r'), "a live status line although standard error is no terminal");

    const CsvFile csv = parseCsv(toStandardOutput ? capture.standardOutput() : readFile(path));
    verifyWholeRowsOfFramesSent(csv, unit.framesSent());
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(csv.rows.size(), static_cast<std::size_t>(frames));
    QCOMPARE(unit.commandsBeforeMarker(), startup + kStop);
}

void TestCapture::stopsTheUnitAndKeepsWholeRows_data()
{
    QTest::addColumn<int>("signalNumber"); // 0: none, the time limit ends it
    QTest::addColumn<QStringList>("limit");
    QTest::addColumn<Output>("output");
    QTest::addColumn<QString>("ending");
    QTest::addColumn<int>("exitCode");

    // The same figure must appear in the ending the capture reports, "stopped after 0.8 s".
    const QStringList shortLimit{"--seconds", "0.8"};
    QTest::newRow("SIGTERM, to a file") << SIGTERM << QStringList{} << Output::File
                                        << QStringLiteral("stopped by SIGTERM") << stoppedBy(SIGTERM);
    QTest::newRow("Ctrl-C, to a file") << SIGINT << QStringList{} << Output::File << QStringLiteral("stopped by SIGINT")
                                       << stoppedBy(SIGINT);
    QTest::newRow("--seconds, to a file")
        << 0 << shortLimit << Output::File << QStringLiteral("stopped after 0.8 s") << int(kDone);
    // The capture waits for no reader once it is told to stop.
    QTest::newRow("Ctrl-C, to a pipe nobody reads") << SIGINT << QStringList{} << Output::StalledStandardOutput
                                                    << QStringLiteral("stopped by SIGINT") << stoppedBy(SIGINT);
    QTest::newRow("SIGHUP, to a FIFO nobody reads")
        << SIGHUP << QStringList{} << Output::StalledFifo << QStringLiteral("stopped by SIGHUP") << stoppedBy(SIGHUP);
    // As `| sleep 25` and Ctrl-C: the reader goes with the same signal.
    QTest::newRow("SIGTERM, to a pipe whose reader goes too")
        << SIGTERM << QStringList{} << Output::StandardOutputWhoseReaderGoes << QStringLiteral("stopped by SIGTERM")
        << stoppedBy(SIGTERM);
    // The time limit stops the unit while the output is held up; every row
    // is written once the reader reads again.
    QTest::newRow("--seconds, to a pipe read only later")
        << 0 << shortLimit << Output::StalledStandardOutput << QStringLiteral("stopped after 0.8 s") << int(kDone);
}

void TestCapture::stopsTheUnitAndKeepsWholeRows()
{
    QFETCH(int, signalNumber);
    QFETCH(QStringList, limit);
    QFETCH(Output, output);
    QFETCH(QString, ending);
    QFETCH(int, exitCode);
    // Far more rows than the reader's pipe holds, when there is one.
    constexpr std::size_t kFramesBeforeTheStop = 400;

    // Back to back, so rows are always waiting to be written when the stop comes.
    SimulatedUnit unit({QStringLiteral("--line-rate")});
    QVERIFY2(unit.isReady(), qPrintable(unit.errorOutput()));
    const QString path = m_files.filePath(QStringLiteral("stop-%1").arg(QTest::currentDataTag()));
    std::optional<StalledReader> reader;
    if (output != Output::File) {
        // The reader has to be there before the capture starts, because opening a FIFO for writing
        // normally waits until someone has it open for reading.
        reader.emplace(path);
        QVERIFY(reader->isValid());
    }
    QStringList arguments = onPort(unit, limit);
    // Only these two cases name the path on the command line. --force goes with it because the
    // FIFO already exists by then.
    if (output == Output::File || output == Output::StalledFifo)
        arguments << QStringLiteral("--output") << path << QStringLiteral("--force");
    Capture capture(arguments);
    // The FIFO itself becomes the capture's standard output. Left alone, QProcess would give it a
    // pipe and read the rows as they came, and nothing would stall.
    if (output == Output::StalledStandardOutput || output == Output::StandardOutputWhoseReaderGoes)
        capture.process().setStandardOutputFile(path);
    capture.start();
    if (signalNumber != 0) {
        // Signals only after 400 frames have been sent, so the capture is surely running and, with
        // a stalled reader, has more rows than the FIFO can take. A signal sent straight after
        // start() could arrive before the capture handles it.
        QVERIFY(unit.waitForFramesSent(kFramesBeforeTheStop));
        ::kill(static_cast<pid_t>(capture.process().processId()), signalNumber);
        // The reader leaves just after the signal, so the capture may find its output broken while
        // it is stopping. The expected status is still that of the signal, not kOutputFailed.
        if (output == Output::StandardOutputWhoseReaderGoes)
            reader->goAway();
    } else if (reader) {
        // The stop command must arrive before the test has read a single byte; reading first would
        // free the output and prove nothing. Only then is the FIFO drained, until the capture has
        // closed its end.
        QVERIFY2(unit.waitForCommand(kStop), "the time limit did not stop the unit while the output was held up");
        QVERIFY(waitUntil([&] { return reader->readAvailable(); }, Capture::kTimeout));
    }
    QVERIFY(capture.waitForExit());
    QVERIFY2(capture.exitCode() == exitCode, qPrintable(capture.standardError()));
    QVERIFY2(capture.standardError().contains(ending), qPrintable(capture.standardError()));
    QCOMPARE(unit.commandsBeforeMarker(), QByteArray(1, kStart) + kStop);
    // Nothing was read from this FIFO before it was closed, so there are no rows to compare.
    if (output == Output::StandardOutputWhoseReaderGoes)
        return;

    // After a signal, up to a pipe's worth of rows still waits in the FIFO, kept there because the
    // test holds the reading end open. Those rows count as written and must be taken before
    // parsing; when the FIFO was already drained this adds nothing.
    if (reader)
        (void)reader->readAvailable();
    const CsvFile csv = parseCsv(reader ? reader->received() : readFile(path));
    verifyWholeRowsOfFramesSent(csv, unit.framesSent());
    if (QTest::currentTestFailed())
        return;
    // Every row that reached the output is counted as written, and only
    // those a stalled reader never took as not written.
    QCOMPARE(summaryRowCount(capture.standardError()), qsizetype(csv.rows.size()));
    // Rows may be given up only when a signal ends a capture whose reader stalls. With --seconds
    // signalNumber is 0, so the capture has to wait for the reader and the phrase must be absent,
    // as it must for a plain file.
    const bool rowsLeftUnwritten = signalNumber != 0 && output != Output::File;
    QCOMPARE(capture.standardError().contains(QStringLiteral(" rows not written")), rowsLeftUnwritten);
}

void TestCapture::stopsUnderAFloodOfSpoiltFrames()
{
    // Every frame ends in a wrong marker, sent as fast as the line takes it,
    // so the capture's buffer need never run empty.
    SimulatedUnit unit({QStringLiteral("--flood"), QStringLiteral("--bad-end-every"), QStringLiteral("1")});
    QVERIFY2(unit.isReady(), qPrintable(unit.errorOutput()));
    // The time limit is what has to end this run: no good frame ever comes, so a capture that
    // looked at the clock only when its input ran dry might never stop.
    Capture capture(onPort(unit, {QStringLiteral("--seconds"), QStringLiteral("0.5")}));
    QVERIFY(capture.run());
    QVERIFY2(capture.exitCode() == kDone, qPrintable(capture.standardError()));
    // Each spoilt frame counts as one dropped frame and not as discarded bytes. The pattern
    // [1-9][0-9]* asks for at least one, so a unit that sent nothing would fail here.
    QVERIFY2(capture.standardError().contains(QRegularExpression(
                 QStringLiteral("0 rows written to standard output in [0-9.]+ s \\([1-9][0-9]* frames dropped, "
                                "0 bytes discarded\\); stopped after 0.5 s"))),
             qPrintable(capture.standardError()));
    // With no first frame there is no time to give, so the opening comment line says so instead.
    QVERIFY(capture.standardOutput().startsWith("# no frames received\n"));
    QCOMPARE(unit.commandsBeforeMarker(), QByteArray(1, kStart) + kStop);
}

void TestCapture::keepsTheRowsWhenTheLineHangsUp()
{
    constexpr int kFramesBeforeHangup = 60;
    SimulatedUnit unit({QStringLiteral("--hangup-after"), QString::number(kFramesBeforeHangup)});
    QVERIFY2(unit.isReady(), qPrintable(unit.errorOutput()));
    const QString path = m_files.filePath(QStringLiteral("hangup.csv"));

    // No --frames or --seconds here: the hangup after 60 frames is the only thing that ends the
    // capture.
    Capture capture(onPort(unit, {QStringLiteral("--output"), path}));
    QVERIFY(capture.run());
    QVERIFY2(capture.exitCode() == kDeviceLost, qPrintable(capture.standardError()));
    // Port 2 is written out here while the command line takes unit.port(), so the two have to
    // agree.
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
        // The block closes the file before the capture starts; until then the text might still sit
        // in QFile's buffer.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("an earlier capture\n");
    }

    Capture refused(onPort(unit, {QStringLiteral("--frames"), QStringLiteral("5"), QStringLiteral("--output"), path}));
    QVERIFY(refused.run());
    QVERIFY2(refused.exitCode() == kOutputExists, qPrintable(refused.standardError()));
    QVERIFY2(refused.standardError().contains(QStringLiteral("%1 exists; give --force").arg(path)),
             qPrintable(refused.standardError()));
    // The old content must survive byte for byte: a refusal that had already opened the file for
    // writing would leave it empty.
    QCOMPARE(readFile(path), QByteArray("an earlier capture\n"));
    QCOMPARE(unit.commandsBeforeMarker(), QByteArray()); // the unit was never started
}

void TestCapture::forceReplacesAFileOnlyWithRows_data()
{
    QTest::addColumn<QStringList>("unitArguments");
    QTest::addColumn<QStringList>("limit");
    QTest::addColumn<Obstacle>("obstacle");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<QString>("told"); // a pattern in standard error, {path} the file

    const QStringList fiveFrames{"--frames", "5"};
    const QString fiveWritten = QStringLiteral("vantrel-capture: 5 rows written to {path} in ");
    QTest::newRow("five rows") << QStringList{} << fiveFrames << Obstacle::None << int(kDone) << true << fiveWritten;
    QTest::newRow("port absent") << QStringList() << fiveFrames << Obstacle::None << int(kPortNotOpened) << false
                                 << QString();
    QTest::newRow("no frame came") << QStringList{"--frames", "0"} << QStringList{"--seconds", "0.3"} << Obstacle::None
                                   << int(kDone) << false
                                   << QStringLiteral("vantrel-capture: no row was written; {path} is left as it was\n");
    // Rows were captured, and none is kept: the message says so, and the
    // summary counts none as written.
    QTest::newRow("the replace refused (another user's file in a sticky folder)")
        << QStringList{} << QStringList{"--frames", "50"} << Obstacle::StickyFolder << int(kOutputFailed) << false
        << QStringLiteral("vantrel-capture: cannot replace {path}: Operation not permitted; {path} is left as it "
                          "was, ([1-9][0-9]*) rows lost; the unit was stopped\nvantrel-capture: 0 rows written to "
                          "{path} in [0-9.]+ s \\(0 frames dropped, 0 bytes discarded, \\1 rows not written\\)");
    QTest::newRow("no temporary file (read-only folder): written over in place")
        << QStringList{} << fiveFrames << Obstacle::ReadOnlyFolder << int(kDone) << true << fiveWritten;
}

void TestCapture::forceReplacesAFileOnlyWithRows()
{
    QFETCH(QStringList, unitArguments);
    QFETCH(QStringList, limit);
    QFETCH(Obstacle, obstacle);
    QFETCH(int, exitCode);
    QFETCH(bool, replaced);
    QFETCH(QString, told);
    const bool portAbsent = exitCode == kPortNotOpened;
    const bool asNobody = obstacle != Obstacle::None;
    if (asNobody && ::geteuid() != 0)
        QSKIP("needs root, to capture as another user");

    // In the system's temporary folder: user nobody may not reach the test's own.
    const test::ReachableFolder directory;
    QVERIFY(directory.isValid());
    std::optional<SimulatedUnit> unit;
    int port = 8;
    if (portAbsent) {
        QVERIFY(QDir().mkpath(m_runtimeDir.sessionPorts()));
        QFile::remove(m_runtimeDir.sessionPorts() + QStringLiteral("/com8"));
        QVERIFY(QFile::link(directory.filePath(QStringLiteral("unplugged-adapter")),
                            m_runtimeDir.sessionPorts() + QStringLiteral("/com8")));
    } else {
        unit.emplace(unitArguments);
        QVERIFY2(unit->isReady(), qPrintable(unit->errorOutput()));
        port = unit->port();
    }
    const QString path = directory.filePath(QStringLiteral("old.csv"));
    const QByteArray before("precious\n");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
    }
    constexpr mode_t kMode = 0640;
    QVERIFY(::chmod(QFile::encodeName(path).constData(), kMode) == 0);
    // Another user's file in a sticky folder; a file of the user's own in a folder only root may write.
    if (obstacle == Obstacle::StickyFolder)
        QVERIFY(::chmod(QFile::encodeName(directory.path()).constData(), 01777) == 0);
    if (obstacle == Obstacle::ReadOnlyFolder)
        QVERIFY(::chown(QFile::encodeName(path).constData(), test::kNobody, test::kNobody) == 0);

    Capture capture(QStringList{QStringLiteral("--port"), QString::number(port)} + limit +
                    QStringList{QStringLiteral("--output"), path, QStringLiteral("--force")});
    std::optional<test::NobodysHome> nobodysHome;
    if (asNobody) {
        nobodysHome.emplace(port, unit->device());
        QVERIFY2(nobodysHome->isValid(), qPrintable(nobodysHome->errorString()));
        QVERIFY(::chown(QFile::encodeName(unit->device()).constData(), test::kNobody, test::kNobody) == 0);
        QVERIFY2(nobodysHome->prepare(capture.process()), qPrintable(nobodysHome->errorString()));
    }
    QVERIFY(capture.run());
    QFile::remove(m_runtimeDir.sessionPorts() + QStringLiteral("/com8"));
    QVERIFY2(capture.exitCode() == exitCode, qPrintable(capture.standardError()));
    // No temporary file is left beside it, whatever came of the capture.
    QCOMPARE(QDir(directory.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("old.csv")});
    struct stat status {};
    QVERIFY(::stat(QFile::encodeName(path).constData(), &status) == 0);
    QCOMPARE(status.st_mode & 07777, kMode);
    told.replace(QStringLiteral("{path}"), QRegularExpression::escape(path));
    QVERIFY2(capture.standardError().contains(QRegularExpression(told)), qPrintable(capture.standardError()));
    if (!replaced) {
        QCOMPARE(readFile(path), before);
        return;
    }
    const CsvFile csv = parseCsv(readFile(path));
    verifyWholeRowsOfFramesSent(csv, unit->framesSent());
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
    QVERIFY2(capture.exitCode() == kPortNotOpened, qPrintable(capture.standardError()));
    // The message names the device the link points to, not the link com7, so the user learns which
    // device is missing.
    QVERIFY2(capture.standardError().contains(QStringLiteral("Cannot open port 7: %1 does not exist.").arg(missing)),
             qPrintable(capture.standardError()));
    // Nothing was captured, so nothing is left that would block the next try.
    QVERIFY(!QFile::exists(path));

    // Without a usable runtime directory the port is looked for by the other
    // rules only, and the message says why ports of this session are not found.
    const QString why = m_runtimeDir.spoilRuntimeDirectory();
    // Port N falls back to /dev/ttyS(N-1), so 32000 leads to /dev/ttyS31999, a number high enough
    // that no such device is expected.
    Capture withoutRuntime({QStringLiteral("--port"), QStringLiteral("32000"), QStringLiteral("--output"), path});
    QVERIFY(withoutRuntime.run());
    // Restored before the results are checked, so that a failed check does not leave later tests
    // without their runtime directory.
    m_runtimeDir.restoreRuntimeDirectory();
    QVERIFY2(withoutRuntime.exitCode() == kPortNotOpened, qPrintable(withoutRuntime.standardError()));
    const QString errors = withoutRuntime.standardError();
    QVERIFY2(
        errors.startsWith(QStringLiteral("vantrel-capture: Cannot open port 32000: /dev/ttyS31999 does not exist.\n")),
        qPrintable(errors));
    // Exactly once: the reason is the text spoilRuntimeDirectory() returned, and it must be
    // neither missing nor repeated.
    QCOMPARE(errors.count(QStringLiteral("Ports served for this session cannot be found: %1.\n").arg(why)), 1);
}

// A map that names the user's own terminal, or (a stale one, as root)
// another user's: the capture must not make it raw and write to it.
void TestCapture::neverRecordsFromATerminalNoUnitIsOn_data()
{
    QTest::addColumn<QString>("target"); // {theirs}: a terminal of user nobody's
    QTest::addColumn<QString>("reason");
    QTest::newRow("the user's own terminal, by its alias")
        << "/dev/tty"
        << "/dev/tty stands for the controlling terminal of whichever program opens it, not a serial device";
    QTest::newRow("as root, another user's terminal") << "{theirs}"
                                                      << "{theirs} is a terminal of user nobody, not of root";
}

void TestCapture::neverRecordsFromATerminalNoUnitIsOn()
{
    QFETCH(QString, target);
    QFETCH(QString, reason);
    // Opened in both rows. In the first the link does not lead to it, and it must then stay silent
    // all the same.
    TestLine theirs;
    QVERIFY2(theirs.isValid(), qPrintable(theirs.errorString()));
    if (target == u"{theirs}") {
        // Only root can give the terminal to another user, so without root this row cannot be set
        // up.
        if (::geteuid() != 0)
            QSKIP("permissions alone keep another user's terminal from this user");
        // The customary number of user nobody on Linux. The expected message uses the name, so the
        // system's user list has to map 65534 to it.
        constexpr uid_t kNobody = 65534;
        QVERIFY(::chown(QFile::encodeName(theirs.slaveName()).constData(), kNobody, kNobody) == 0);
    }
    for (QString *text : {&target, &reason})
        text->replace(QStringLiteral("{theirs}"), theirs.slaveName());
    const QString link = makeSessionPortDirectory() + QStringLiteral("/com14");
    QFile::remove(link);
    QVERIFY(QFile::link(target, link));
    const QString path = m_files.filePath(QStringLiteral("never.csv"));

    // The time limit is there for the failing case: if the capture did open the terminal, it would
    // end after 0.2 s instead of recording on.
    Capture capture({QStringLiteral("--port"), QStringLiteral("14"), QStringLiteral("--seconds"), QStringLiteral("0.2"),
                     QStringLiteral("--output"), path});
    QVERIFY(capture.run());
    QFile::remove(link);
    QVERIFY2(capture.exitCode() == kPortNotOpened, qPrintable(capture.standardError()));
    QVERIFY2(
        capture.standardError().startsWith(QStringLiteral("vantrel-capture: Cannot open port 14: %1.\n").arg(reason)),
        qPrintable(capture.standardError()));
    // Asks for a result that is present and empty: a single byte written to the terminal fails,
    // and so does nullopt.
    QCOMPARE(theirs.receiveBeforeMarker(), std::optional<QByteArray>(QByteArray()));
}

void TestCapture::reportsAnUnwritableOutput_data()
{
    QTest::addColumn<QStringList>("output");
    QTest::addColumn<QString>("standardOutputFile");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("unitStarted"); // a file that cannot be opened is found before the unit starts

    // A device keeps what it took, which here is nothing.
    QTest::newRow("--output on a full disk")
        << QStringList{"--output", "/dev/full", "--force"} << QString()
        << QStringLiteral("cannot write /dev/full: No space left on device; 0 rows written to /dev/full, ") << true;
    QTest::newRow("standard output on a full disk")
        << QStringList{} << QStringLiteral("/dev/full")
        << QStringLiteral("cannot write standard output: No space left on device; 0 rows written to standard output, ")
        << true;
    QTest::newRow("missing directory") << QStringList{"--output", "/nonexistent-dir/out.csv"} << QString()
                                       << QStringLiteral(
                                              "cannot open /nonexistent-dir/out.csv: No such file or directory")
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
    QVERIFY2(capture.exitCode() == kOutputFailed, qPrintable(capture.standardError()));
    QVERIFY2(capture.standardError().contains(message), qPrintable(capture.standardError()));
    if (unitStarted)
        QVERIFY2(capture.standardError().contains(QRegularExpression(
                     QRegularExpression::escape(message) + QStringLiteral("[1-9][0-9]* lost; the unit was stopped\n"))),
                 qPrintable(capture.standardError()));
    QCOMPARE(unit.commandsBeforeMarker(), unitStarted ? QByteArray(1, kStart) + kStop : QByteArray());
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
    QVERIFY2(capture.exitCode() == kOutputFailed, qPrintable(capture.standardError()));
    // The rows kept are in the file; those captured past them are lost.
    const QRegularExpressionMatch told =
        QRegularExpression(QStringLiteral("cannot write %1: File too large; ([0-9]+) rows written to %1, [1-9][0-9]* "
                                          "lost; the unit was stopped\n")
                               .arg(QRegularExpression::escape(path)))
            .match(capture.standardError());
    QVERIFY2(told.hasMatch(), qPrintable(capture.standardError()));

    const QByteArray text = readFile(path);
    QVERIFY(text.size() < qsizetype(kFileSizeLimit));
    const CsvFile csv = parseCsv(text);
    verifyWholeRowsOfFramesSent(csv, unit.framesSent());
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(summaryRowCount(capture.standardError()), qsizetype(csv.rows.size()));
    QCOMPARE(told.captured(1).toLongLong(), qsizetype(csv.rows.size()));
    QCOMPARE(unit.commandsBeforeMarker(), QByteArray(1, kStart) + kStop);
}

void TestCapture::showsALiveStatusLineOnlyOnATerminal_data()
{
    QTest::addColumn<bool>("rowsToTheTerminal");
    QTest::newRow("rows to a pipe") << false;
    // A status line there would run into the rows.
    QTest::newRow("rows to the same terminal") << true;
}

void TestCapture::showsALiveStatusLineOnlyOnATerminal()
{
    QFETCH(bool, rowsToTheTerminal);
    constexpr int kFrames = 600; // over a second at the line rate: several updates
    SimulatedUnit unit({QStringLiteral("--line-rate")});
    QVERIFY2(unit.isReady(), qPrintable(unit.errorOutput()));
    TestLine terminal;
    QVERIFY2(terminal.isValid(), qPrintable(terminal.errorString()));

    Capture capture(onPort(unit, {QStringLiteral("--frames"), QString::number(kFrames)}));
    // Standard error becomes a real terminal, the one condition under which a status line may
    // appear.
    capture.process().setStandardErrorFile(terminal.slaveName());
    if (rowsToTheTerminal)
        capture.process().setStandardOutputFile(terminal.slaveName());
    // Uses start(), not run(), because the terminal must be emptied while the capture writes; its
    // buffer is small, and a full one could hold the capture up.
    capture.start();
    // Read while it runs, as a terminal does; up to the summary, the last line it writes.
    const QRegularExpression summary(
        QStringLiteral("vantrel-capture: %1 rows written to standard output[^\r\n]*\n$").arg(kFrames));
    const QString shown = QString::fromLocal8Bit(terminal.receiveUntil(
        [&](const QByteArray &bytes) { return QString::fromLocal8Bit(bytes).contains(summary); }, Capture::kTimeout));
    QVERIFY2(shown.contains(summary), qPrintable(shown));
    QVERIFY(capture.waitForExit());
    QVERIFY2(capture.exitCode() == kDone, qPrintable(capture.standardError()));

    if (rowsToTheTerminal) {
        // No carriage return at all may show. This relies on the test line passing newlines
        // through unchanged, because a terminal that turns \n into \r\n would add its own.
        QVERIFY2(!shown.contains(u'\r'), qPrintable(shown));
        // Rows and summary share one stream here. All that stands before the first
        // "vantrel-capture: " is the CSV text; the summary is known to be present, so the index is
        // valid.
        const CsvFile csv = parseCsv(shown.left(shown.indexOf(QStringLiteral("vantrel-capture: "))).toLocal8Bit());
        verifyWholeRowsOfFramesSent(csv, unit.framesSent());
        QCOMPARE(csv.rows.size(), std::size_t{kFrames});
        return;
    }
    // Rewritten in place, then ended by a newline before the summary.
    QVERIFY2(shown.count(u'\r') >= 2, qPrintable(shown));
    // Each update begins with a carriage return and so overwrites the one before.
    QVERIFY2(shown.contains(QRegularExpression(QStringLiteral(
                 "\r[0-9]+ rows written, 0 frames dropped, 0 bytes discarded, [0-9]+\\.[0-9] frames/s"))),
             qPrintable(shown));
    // The last update must show the full 600 rows, end in a newline, and be followed directly by
    // the summary. Otherwise the summary would be written over the status text.
    QVERIFY2(shown.contains(
                 QRegularExpression(QStringLiteral("\r%1 rows written[^\r\n]*\n").arg(kFrames) + summary.pattern())),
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
    // Out of range as an argument, while 32000 is accepted elsewhere in these tests and fails only
    // when the port is opened.
    QTest::newRow("port out of range") << QStringList{"--port", "40000"}
                                       << QStringLiteral("invalid value '40000' for --port");
    QTest::newRow("port given twice") << QStringList{"--port", "2", "--port", "3"}
                                      << QStringLiteral("--port given more than once");
    QTest::newRow("frequency not offered")
        << QStringList{"--port", "2", "--frequency", "75"} << QStringLiteral("invalid value '75' for --frequency");
    // Values are matched with their case: 1.5g is accepted and 1.5G is not.
    QTest::newRow("range not offered") << QStringList{"--port", "2", "--range", "1.5G"}
                                       << QStringLiteral("invalid value '1.5G' for --range");
    QTest::newRow("no frames") << QStringList{"--port", "2", "--frames", "0"}
                               << QStringLiteral("invalid value '0' for --frames");
    QTest::newRow("seconds in another notation")
        << QStringList{"--port", "2", "--seconds", "1e3"} << QStringLiteral("invalid value '1e3' for --seconds");
    QTest::newRow("negative seconds") << QStringList{"--port", "2", "--seconds", "-1"}
                                      << QStringLiteral("invalid value '-1' for --seconds");
    QTest::newRow("share port out of range")
        << QStringList{"--port", "2", "--share", "0"} << QStringLiteral("invalid value '0' for --share");
    // Each option is valid alone; only the pair is refused, so no rule is needed for which limit
    // comes first.
    QTest::newRow("frames and seconds") << QStringList{"--port", "2", "--frames", "5", "--seconds", "1"}
                                        << QStringLiteral("--frames and --seconds cannot be used together");
    QTest::newRow("unknown option") << QStringList{"--port", "2", "--baud", "9600"}
                                    << QStringLiteral("unknown option '--baud'");
    QTest::newRow("missing value") << QStringList{"--port"} << QStringLiteral("missing value after '--port'");
    QTest::newRow("stray argument") << QStringList{"--port", "2", "out.csv"}
                                    << QStringLiteral("unexpected argument 'out.csv'");
}

void TestCapture::rejectsBadArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);

    Capture capture(arguments);
    QVERIFY(capture.run());
    // No unit is running, yet the status is kBadArguments and not kPortNotOpened: the arguments
    // are judged before any port is tried.
    QVERIFY2(capture.exitCode() == kBadArguments, qPrintable(capture.standardError()));
    QVERIFY2(capture.standardError().contains(QStringLiteral("vantrel-capture: ") + message),
             qPrintable(capture.standardError()));
    QVERIFY(capture.standardError().contains(QStringLiteral("Usage: vantrel-capture --port N")));
    // The complaint and the usage text go to standard error alone, so a program reading the rows
    // through a pipe never takes them for data.
    QCOMPARE(capture.standardOutput(), QByteArray());
}

void TestCapture::helpGoesToStandardOutput()
{
    // Asked for on its own, help is a success and needs no --port, whereas the same usage text
    // after a mistake goes to standard error with status 2.
    Capture capture({QStringLiteral("--help")});
    QVERIFY(capture.run());
    QVERIFY2(capture.exitCode() == kDone, qPrintable(capture.standardError()));
    QVERIFY(capture.standardOutput().startsWith("Usage: vantrel-capture --port N"));
    QVERIFY(capture.standardOutput().contains("Exit status:"));
    QCOMPARE(capture.standardError(), QString());
}

// Supplies main() with a QCoreApplication, so no display is needed. The class with Q_OBJECT is
// defined in this .cpp, so its generated moc code has to be included after it.
QTEST_GUILESS_MAIN(TestCapture)
#include "test_capture.moc"
