// Record… and Open… in the History window, with the real main window
// offscreen and the real simulated unit: what a recording holds against the
// frames shown, how each way of ending leaves the file, what a file that
// cannot be written does to the recording (and not to the run), what
// Open… makes of good and bad files, and that no file dialog of the History
// window leaves a file of its own behind.

#include "app/widgets/StatusLine.h"
#include "history/ChartWidget.h"
#include "history/HistoryWindow.h"
#include "history/RecordingPanel.h"
#include "history/RunHistory.h"
#include "look/AccessibleEvents.h"
#include "record/CsvFormat.h"
#include "record/RecordingLoad.h"
#include "tests/support/BadRecordings.h"
#include "tests/support/CaptureProcess.h"
#include "tests/support/FileDialogs.h"
#include "tests/support/HistoryFrames.h"
#include "tests/support/Notifications.h"
#include "tests/support/RunDriver.h"
#include "tests/support/ShownWindowTest.h"
#include "tests/support/SimulatedUnit.h"
#include "tests/support/UnprivilegedChild.h"

#include <QAccessible>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <memory>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;
using namespace vantrel;
using namespace vantrel::history;
using namespace vantrel::test;

namespace {

// The two vectors run in parallel: the same index is the same row. They are kept apart so that the
// readings can be compared in one go with the frames shown.
struct RecordingRead {
    record::LoadResult result;
    std::vector<Readings> readings;
    std::vector<std::int64_t> microseconds;
};

// Through the project's own strict reader: a torn or malformed row fails it.
RecordingRead readRecording(const QString &path)
{
    RecordingRead read;
    record::LoadProgress progress;
    read.result = record::loadRecording(
        path, {},
        [&](std::span<const record::CsvRow> rows) {
            for (const record::CsvRow &row : rows) {
                read.readings.push_back(row.readings);
                read.microseconds.push_back(row.microseconds);
            }
        },
        progress);
    return read;
}

// A copy as std::vector, the type the history's readings are compared in.
std::vector<Readings> goodReadings()
{
    const QList<Readings> readings = goodRecordingReadings();
    return {readings.begin(), readings.end()};
}

// Whether this process still holds `path` open.
bool holdsOpen(const QString &path)
{
    const QString wanted = QFileInfo(path).absoluteFilePath();
    // On Linux every entry in this folder is a link from an open descriptor to its file. The
    // kernel gives the resolved name and the comparison is by text, so `path` must not lead
    // through a symbolic link. The tests poll this after a recording ends, because the file is
    // closed some time after the recording is told to stop.
    for (const QFileInfo &fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files)) {
        if (fd.symLinkTarget() == wanted)
            return true;
    }
    return false;
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    // Opening for writing empties a file that is already there. The QFile closes as the function
    // returns, so the caller finds the content written out.
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// 400,000 rows: long enough to read that a test sees it being read.
QByteArray longRecording()
{
    std::string text = record::csvPreamble(std::chrono::system_clock::now());
    Readings readings{};
    for (int i = 0; i < 400'000; ++i) {
        readings.fill(i % 1024);
        record::appendCsvRow(text, std::int64_t{i} * 1910, readings);
    }
    return QByteArray::fromStdString(text);
}

// What the user's configuration folder holds: every entry, with its size
// and the time it was last written.
QStringList configurationEntries()
{
    QStringList entries;
    QDirIterator entry(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                       QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
    while (entry.hasNext()) {
        const QFileInfo info = entry.nextFileInfo();
        entries << QStringLiteral("%1 %2 bytes, %3")
                       .arg(info.filePath())
                       .arg(info.size())
                       .arg(info.lastModified().toString(Qt::ISODateWithMs));
    }
    entries.sort();
    return entries;
}

// A recording as the writer writes one, drawn by `random`: up to 300 rows
// whose times repeat, step a frame on, leap, or run up to the latest time
// the history holds, and in one file of three past it; or a recording of no
// frames.
struct RandomRecording {
    QByteArray text;
    std::optional<std::chrono::system_clock::time_point> firstFrame;
    std::vector<record::CsvRow> rows;
};

RandomRecording randomRecording(std::mt19937_64 &random)
{
    constexpr Microseconds kLatest = FrameStore::kLatestTime;
    const auto below = [&](std::int64_t n) {
        return static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(n));
    };
    RandomRecording recording;
    if (below(10) == 0) {
        recording.text = QByteArray::fromStdString(record::csvPreambleWithoutFrames());
        return recording;
    }
    // From 1970 to 2200, to the microsecond.
    recording.firstFrame =
        std::chrono::system_clock::time_point{} + std::chrono::microseconds(below(7'258'118'400'000'000));
    std::string text = record::csvPreamble(*recording.firstFrame);
    const std::int64_t rowCount = below(300) + 1;
    const std::int64_t tooLateFrom = below(3) == 0 ? below(rowCount) : rowCount;
    Microseconds time = below(4) == 0 ? below(kLatest + 1) : 0;
    for (std::int64_t r = 0; r < rowCount; ++r) {
        if (r == tooLateFrom)
            time = std::max(time, kLatest + 1 + below(1000));
        record::CsvRow row{time, {}};
        for (Reading &reading : row.readings)
            reading = static_cast<Reading>(below(65536));
        record::appendCsvRow(text, row.microseconds, row.readings);
        recording.rows.push_back(row);
        const std::int64_t step = below(40);
        if (step < 10)
            time += 0;
        else if (step < 25)
            time += 1910;
        else if (step < 35)
            time += below(1000);
        else if (step < 39)
            time += below(1'000'000'000);
        else
            time = std::max(time, kLatest - below(1'000'000));
        if (r + 1 < tooLateFrom)
            time = std::min(time, kLatest);
    }
    recording.text = QByteArray::fromStdString(text);
    return recording;
}

QList<BadRecording> refusedByOpen()
{
    return badRecordings() + recordingsTooLateForTheHistory();
}

// How a recording ends.
enum class Ending { StopRecording, Stop, UnitLost, WindowClosed };

// What stands in the way of replacing an existing file.
enum class Obstacle {
    FileSizeLimit,  // the first write fails part-way, as on a full disk
    StickyFolder,   // another user's file in a sticky folder: no rename over it
    ReadOnlyFolder, // no temporary file beside it, but the file may be written
};

// What the window recording as user nobody showed once its file was closed.
struct RecordedAsNobody {
    QString error; // why there is nothing to show; empty if it ran
    QString notice;
    QString status;
};

// Root writes into every folder, so the window records in a child that has
// become user nobody, from the unit on port 2.
RecordedAsNobody recordAsNobody(const SimulatedUnit &unit, const QString &path, rlim_t fileSizeLimit)
{
    RecordedAsNobody recorded;
    NobodysHome home(2, unit.device());
    if (!home.isValid() || ::chown(QFile::encodeName(unit.device()).constData(), kNobody, kNobody) != 0) {
        recorded.error = QStringLiteral("cannot hand port 2 to user nobody: ") + home.errorString();
        return recorded;
    }
    QProcess child;
    if (!home.start(child, QStringLiteral(VANTREL_UNPRIVILEGED_RECORDING_PATH),
                    {path, QString::number(fileSizeLimit)})) {
        recorded.error = home.errorString();
        return recorded;
    }
    if (!waitUntil([&] { return child.state() == QProcess::NotRunning; }, 3 * kHangGuard) ||
        child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        recorded.error = QString::fromLocal8Bit(child.readAllStandardError());
        return recorded;
    }
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const qsizetype tab = line.indexOf('\t');
        const QString value = QString::fromUtf8(line.mid(tab + 1));
        if (line.startsWith("notice\t"))
            recorded.notice = value;
        else if (line.startsWith("status\t"))
            recorded.status = value;
    }
    return recorded;
}

} // namespace

Q_DECLARE_METATYPE(Ending)
Q_DECLARE_METATYPE(Obstacle)

class WindowRecordingTest : public ShownWindowTest {
    Q_OBJECT

private:
    // One folder for all the tests of this class, kept until the test object goes. A file written
    // by one test is still there for the next, so a test that looks at the folder's whole content
    // needs a folder of its own.
    QTemporaryDir m_files;

    RecordingPanel &panel() { return *m_window->showHistory().findChild<RecordingPanel *>(); }
    RecordingPanel &panelOf(Main &window) { return *window.showHistory().findChild<RecordingPanel *>(); }
    QPushButton &button(const char *name)
    {
        return *m_window->showHistory().findChild<QPushButton *>(QString::fromLatin1(name));
    }
    QString notice() { return m_window->showHistory().findChild<QLabel *>(QStringLiteral("Notice"))->text(); }
    [[nodiscard]] const RecordingSession &session() const { return m_window->recording(); }
    [[nodiscard]] QString filePath(const QString &name) const { return m_files.filePath(name); }
    static bool focusComesTo(QWidget &widget)
    {
        return waitUntil([&] { return QApplication::focusWidget() == &widget; });
    }
    static QString focusName()
    {
        const QWidget *focus = QApplication::focusWidget();
        return focus ? QStringLiteral("the focus is on ") + focus->objectName() : QStringLiteral("no focus");
    }

private slots:
    void init()
    {
        // A fresh home may have no Documents folder, and recordingHoldsTheFramesShown() expects
        // the file dialog to propose a name in it. mkpath() also succeeds when the folder exists.
        QVERIFY(QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)));
        showWindow();
    }
    void cleanup() { closeWindow(); }

    // Through the real file dialog: the default name, then the frames shown
    // from Record… to Stop Recording, row for row, timed from the first.
    void recordingHoldsTheFramesShown()
    {
        SimulatedUnit unit({QStringLiteral("--seed"), QStringLiteral("7"), QStringLiteral("--line-rate")});
        QVERIFY2(unit.isReady(), qPrintable(unit.errorOutput()));
        QPushButton &record = button("Record");
        QVERIFY(!record.isEnabled()); // no run
        const QString path = filePath(QStringLiteral("from-the-dialog.csv"));
        std::size_t first = 0;
        std::size_t end = 0;
        QString details;
        QVERIFY(runThrough(
            *m_window, {{[&] { return m_shown.size() >= 50; },
                         [&] {
                             QVERIFY(record.isEnabled());
                             QVERIFY(!button("Open").isEnabled());
                             record.click();
                         }},
                        {[&] { return m_window->showHistory().findChild<QFileDialog *>() != nullptr; },
                         [&] {
                             auto *dialog = m_window->showHistory().findChild<QFileDialog *>();
                             const QString proposed = dialog->selectedFiles().value(0);
                             QVERIFY2(QFileInfo(proposed).fileName().contains(
                                          QRegularExpression(QStringLiteral("^vantrel-[0-9]{8}-[0-9]{6}\\.csv$"))),
                                      qPrintable(proposed));
                             QCOMPARE(QFileInfo(proposed).absolutePath(),
                                      QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
                             chooseFile(*dialog, path);
                             first = m_shown.size();
                         }},
                        {[&] { return session().rowsWritten() >= 300; },
                         [&] {
                             QCOMPARE(record.text(), QStringLiteral("Stop Recording"));
                             auto *status = m_window->findChild<StatusLine *>(QStringLiteral("lblStatus"));
                             details = QAccessible::queryAccessibleInterface(status)->text(QAccessible::Description);
                             record.click();
                             end = m_shown.size();
                         }},
                        {[&] { return m_shown.size() >= end + 100; }}}));
        QVERIFY(details.endsWith(QStringLiteral("\nRecording to ") + path));
        QCOMPARE(record.text(), QStringLiteral("Record…"));
        QVERIFY(waitUntil([&] { return !holdsOpen(path); }));
        const RecordingRead read = readRecording(path);
        QCOMPARE(read.result.outcome, record::LoadResult::Outcome::Loaded);
        QCOMPARE(read.readings, std::vector<Readings>(m_shown.begin() + first, m_shown.begin() + end));
        QCOMPARE(read.microseconds.front(), 0);
        QVERIFY(read.microseconds.back() > 300 * 1000); // 300 frames at 523.6 a second
        // The rows that reached the file, once the writer has closed it.
        const QLabel *status = m_window->showHistory().findChild<QLabel *>(QStringLiteral("RecordingStatus"));
        const QString finalStatus = QStringLiteral("Recorded to %1: %2 rows, %3 s")
                                        .arg(path)
                                        .arg(end - first)
                                        .arg(static_cast<double>(read.microseconds.back()) / 1e6, 0, 'f', 1);
        QVERIFY2(waitUntil([&] { return status->text() == finalStatus; }), qPrintable(status->text()));
        // What a screen reader's Where Am I reads of the button.
        QCOMPARE(QAccessible::queryAccessibleInterface(&record)->text(QAccessible::Description), finalStatus);
    }

    // Every way a run ends ends the recording: whole rows, the file closed,
    // every frame shown since Record… in it; and once the file is closed,
    // what it holds is said as it is shown.
    void theRunsEndEndsTheRecording_data()
    {
        QTest::addColumn<Ending>("ending");
        QTest::newRow("Stop Recording") << Ending::StopRecording;
        QTest::newRow("Stop") << Ending::Stop;
        QTest::newRow("unit lost") << Ending::UnitLost;
        QTest::newRow("window closed") << Ending::WindowClosed;
    }
    void theRunsEndEndsTheRecording()
    {
        QFETCH(Ending, ending);
        QStringList arguments{QStringLiteral("--line-rate")};
        if (ending == Ending::UnitLost)
            arguments << QStringLiteral("--hangup-after") << QStringLiteral("600");
        SimulatedUnit unit(arguments);
        QVERIFY2(unit.isReady(), qPrintable(unit.errorOutput()));
        const QString path = filePath(QStringLiteral("ending-%1.csv").arg(QTest::currentDataTag()));
        std::size_t first = 0;
        std::size_t end = 0;
        // Closing deletes the window: the test lets it go.
        Main *window = ending == Ending::WindowClosed ? m_window.release() : m_window.get();
        std::vector<Step> steps{{[&] { return m_shown.size() >= 20; },
                                 [&] {
                                     panelOf(*window).record(path);
                                     first = m_shown.size();
                                 }}};
        switch (ending) {
        case Ending::StopRecording:
            steps.push_back({[&] { return m_shown.size() >= first + 200; },
                             [&] {
                                 window->showHistory().findChild<QPushButton *>(QStringLiteral("Record"))->click();
                                 end = m_shown.size();
                             }});
            steps.push_back({[&] { return m_shown.size() >= end + 50; }});
            break;
        case Ending::Stop:
            // Closing the History window leaves the recording going.
            steps.push_back({[&] { return m_shown.size() >= first + 100; }, [&] { window->showHistory().close(); }});
            steps.push_back(
                {[&] { return m_shown.size() >= first + 200; },
                 [&] { QVERIFY(window->findChild<HistoryWindow *>()->isHidden() && session().recording()); }});
            break;
        case Ending::UnitLost:
            steps.push_back({[] { return false; }});
            break; // until the line hangs up
        case Ending::WindowClosed:
            steps.push_back({[&] { return m_shown.size() >= first + 200; }, [&] { window->close(); }});
            break;
        }
        QPointer<Main> alive(window);
        QStringList said;
        setAccessibleEventObserver([&](QAccessibleEvent &event) {
            if (const QString text = notificationShown(event, QStringLiteral("RecordingStatus")); !text.isEmpty())
                said << text;
        });
        QCOMPARE(runThrough(*window, steps), ending != Ending::UnitLost);
        if (ending == Ending::UnitLost)
            QVERIFY(m_answerer->texts().value(0).startsWith(QStringLiteral("Lost the connection")));
        if (ending != Ending::StopRecording)
            end = m_shown.size();
        if (ending == Ending::WindowClosed)
            QTRY_VERIFY(alive.isNull()); // it went, and the recording with it
        else
            QVERIFY(!session().recording());
        QVERIFY(waitUntil([&] { return !holdsOpen(path); }));
        const RecordingRead read = readRecording(path);
        QVERIFY2(read.result.outcome == record::LoadResult::Outcome::Loaded, qPrintable(read.result.error));
        QCOMPARE(read.readings, std::vector<Readings>(m_shown.begin() + first, m_shown.begin() + end));
        if (ending != Ending::WindowClosed) {
            QVERIFY(waitUntil([&] { return !said.isEmpty(); }));
            const QString result = QStringLiteral("Recorded to %1: %2 rows, ").arg(path).arg(end - first);
            QVERIFY2(said.front().startsWith(result), qPrintable(said.front()));
            QCOMPARE(said, QStringList{
                               m_window->showHistory().findChild<QLabel *>(QStringLiteral("RecordingStatus"))->text()});
        }
        setAccessibleEventObserver({});
    }

    // A file that cannot be written stops the recording, with a notice a
    // screen reader is told of as a notification; the run goes on.
    void failedRecordingLeavesTheRunGoing_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("removeFolder");
        QTest::addColumn<QString>("reason");
        QTest::newRow("disk full") << QStringLiteral("/dev/full") << false
                                   << QStringLiteral("cannot write /dev/full: No space left on device");
        QTest::newRow("folder removed") << QStringLiteral("session/out.csv") << true
                                        << QStringLiteral("%1 was removed or moved away");
    }
    void failedRecordingLeavesTheRunGoing()
    {
        QFETCH(QString, path);
        QFETCH(bool, removeFolder);
        QFETCH(QString, reason);
        if (removeFolder) {
            QVERIFY(QDir(m_files.path()).mkpath(QStringLiteral("session")));
            path = filePath(path);
            reason = reason.arg(path);
        }
        SimulatedUnit unit({QStringLiteral("--line-rate")});
        QVERIFY2(unit.isReady(), qPrintable(unit.errorOutput()));
        QStringList shownNotices;
        QStringList results;
        setAccessibleEventObserver([&](QAccessibleEvent &event) {
            if (const QString text = notificationShown(event, QStringLiteral("Notice")); !text.isEmpty())
                shownNotices << text;
            if (const QString text = notificationShown(event, QStringLiteral("RecordingStatus")); !text.isEmpty())
                results << text;
        });
        std::size_t failedAt = 0;
        QVERIFY(runThrough(*m_window, {{[&] { return m_shown.size() >= 20; }, [&] { panel().record(path); }},
                                       {[&] { return !removeFolder || session().rowsWritten() > 0; },
                                        [&] {
                                            if (removeFolder)
                                                QVERIFY(QDir(filePath(QStringLiteral("session"))).removeRecursively());
                                        }},
                                       {[&] { return !session().recording(); }, [&] { failedAt = m_shown.size(); }},
                                       // Told once the file is closed.
                                       {[&] { return m_shown.size() >= failedAt + 200 && !notice().isEmpty(); }}}));
        setAccessibleEventObserver({});
        QVERIFY(m_answerer->texts().size() == 1); // "Unit Stopped" alone: no box for the failure
        const QRegularExpression told(QRegularExpression::anchoredPattern(
            QStringLiteral("Recording stopped: %1; ([0-9]+) rows written to %2, [0-9]+ lost\\.")
                .arg(QRegularExpression::escape(reason), QRegularExpression::escape(path))));
        const QRegularExpressionMatch match = told.match(notice());
        QVERIFY2(match.hasMatch(), qPrintable(notice()));
        QCOMPARE(match.captured(1).toULongLong(), session().rowsWritten());
        auto *label = m_window->showHistory().findChild<QLabel *>(QStringLiteral("Notice"));
        QVERIFY(label->isVisible());
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(label);
        QCOMPARE(accessible->text(QAccessible::Name), notice());
        // Told as a notification, and nothing else said of the recording.
        QCOMPARE(shownNotices, QStringList{notice()});
        QCOMPARE(results, QStringList());
    }

    // Whatever stands in the way, an existing file ends holding the rows
    // recorded or as it was, with no file left beside it, and a failure says
    // which and how many rows were lost. A folder that lets no temporary file
    // be made still lets the user record over the file in place.
    void existingFileEndsRecordedOrAsItWas_data()
    {
        QTest::addColumn<Obstacle>("obstacle");
        QTest::addColumn<QString>("notice"); // a pattern, {path} the file; empty for none
        const QString leftAsItWas = QStringLiteral("{path} is left as it was, [1-9][0-9]* rows lost\\.");
        QTest::newRow("a write fails before the replace (file size limit)")
            << Obstacle::FileSizeLimit
            << QStringLiteral("Recording stopped: cannot write {path}: File too large; ") + leftAsItWas;
        QTest::newRow("the replace refused (another user's file in a sticky folder)")
            << Obstacle::StickyFolder
            << QStringLiteral("Recording stopped: cannot replace {path}: Operation not permitted; ") + leftAsItWas;
        QTest::newRow("no temporary file (read-only folder): recorded over in place")
            << Obstacle::ReadOnlyFolder << QString();
    }
    void existingFileEndsRecordedOrAsItWas()
    {
        QFETCH(Obstacle, obstacle);
        QFETCH(QString, notice);
        if (::geteuid() != 0)
            QSKIP("needs root, to record as another user");
        SimulatedUnit unit({QStringLiteral("--line-rate")});
        QVERIFY2(unit.isReady(), qPrintable(unit.errorOutput()));
        const ReachableFolder folder;
        QVERIFY(folder.isValid());
        const QByteArray folderName = QFile::encodeName(folder.path());
        if (obstacle == Obstacle::StickyFolder)
            QCOMPARE(::chmod(folderName.constData(), 01777), 0);
        if (obstacle == Obstacle::FileSizeLimit)
            QCOMPARE(::chown(folderName.constData(), kNobody, kNobody), 0);
        const QString path = folder.filePath(QStringLiteral("kept.csv"));
        const QByteArray before = goodRecording();
        QVERIFY(writeFile(path, before));
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0666), 0);

        // Less than the first rows with their comment and header.
        const RecordedAsNobody recorded = recordAsNobody(unit, path, obstacle == Obstacle::FileSizeLimit ? 100 : 0);
        QVERIFY2(recorded.error.isEmpty(), qPrintable(recorded.error));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kept.csv")});
        if (notice.isEmpty()) {
            QCOMPARE(recorded.notice, QString());
            const RecordingRead read = readRecording(path);
            QVERIFY2(read.result.outcome == record::LoadResult::Outcome::Loaded, qPrintable(read.result.error));
            QVERIFY(read.readings.size() >= 100);
            return;
        }
        notice.replace(QStringLiteral("{path}"), QRegularExpression::escape(path));
        QVERIFY2(recorded.notice.contains(QRegularExpression(QRegularExpression::anchoredPattern(notice))),
                 qPrintable(recorded.notice));
        QVERIFY2(recorded.status.startsWith(QStringLiteral("Recorded to %1: 0 rows, ").arg(path)),
                 qPrintable(recorded.status));
        QCOMPARE(readFile(path), before);
    }

    // A recording that records nothing leaves an existing file as it was.
    void existingFileSurvivesARecordingOfNoFrame()
    {
        // The unit falls silent after five frames, so a recording started after the fifth gets
        // nothing to write.
        SimulatedUnit unit({QStringLiteral("--frames"), QStringLiteral("5")});
        QVERIFY2(unit.isReady(), qPrintable(unit.errorOutput()));
        // Not m_files, where other tests leave files: the listing at the end must show this one
        // file and nothing else.
        const QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("kept.csv"));
        const QByteArray before = goodRecording();
        QVERIFY(writeFile(path, before));
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0640) == 0);
        // The wait of 0 ms only asks whether all five were sent. Together with the count shown, it
        // makes sure that no frame is still on its way when the recording starts.
        QVERIFY(runThrough(*m_window, {{[&] { return unit.waitForFramesSent(5, 0ms) && m_shown.size() == 5; },
                                        [&] { panel().record(path); }},
                                       {[&] { return session().recording(); }, [&] { button("Record").click(); }}}));
        QVERIFY(waitUntil([&] { return !holdsOpen(path); }));
        QCOMPARE(readFile(path), before);
        // Hidden files are listed too, so a temporary file left beside the recording would be
        // found.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kept.csv")});
    }

    // Captured by vantrel-capture from a seeded run, replayed by the
    // simulated unit, recorded again in the window: the same readings.
    void roundTripKeepsTheReadings()
    {
        constexpr int kFrames = 400;
        const QString captured = filePath(QStringLiteral("captured.csv"));
        {
            // The unit lives in this block, so it is gone before the one that replays the capture
            // starts.
            SimulatedUnit unit({QStringLiteral("--seed"), QStringLiteral("21"), QStringLiteral("--line-rate")}, 5);
            QVERIFY2(unit.isReady(), qPrintable(unit.errorOutput()));
            Capture capture({QStringLiteral("--port"), QStringLiteral("5"), QStringLiteral("--frames"),
                             QString::number(kFrames), QStringLiteral("--output"), captured});
            QVERIFY(capture.run());
            QCOMPARE(capture.exitCode(), 0);
        }
        SimulatedUnit replay({QStringLiteral("--replay"), captured, QStringLiteral("--speed"), QStringLiteral("4")});
        QVERIFY2(replay.isReady(), qPrintable(replay.errorOutput()));
        const QString recorded = filePath(QStringLiteral("recorded.csv"));
        std::size_t first = 0; // frames may come before the first step
        QVERIFY(runThrough(*m_window, {{[&] { return true; },
                                        [&] {
                                            panel().record(recorded);
                                            // If 3 frames were shown before the recording started,
                                            // `first` is 3 and the new file has to match the
                                            // capture from its fourth row on.
                                            first = m_shown.size();
                                        }},
                                       {[&] { return m_shown.size() == kFrames; }}}));
        QVERIFY(waitUntil([&] { return !holdsOpen(recorded); }));
        const std::vector<Readings> captures = readRecording(captured).readings;
        QCOMPARE(captures.size(), std::size_t{kFrames});
        QCOMPARE(m_shown, captures);
        // Fewer than 200 frames may be missed at the start. Without this limit, a recording begun
        // after the last frame would compare two empty lists and pass.
        QVERIFY(first < kFrames / 2);
        QCOMPARE(readRecording(recorded).readings, std::vector<Readings>(captures.begin() + first, captures.end()));
    }

    // Open…, after a run that was recorded: the file's frames, paused at
    // their whole span, the window titled with its name and the notice
    // saying what it holds; nothing of the run's recording, nothing live,
    // the focus back on Open…. Start goes back to the live run.
    void openShowsTheFileUntilStart()
    {
        HistoryWindow &history = m_window->showHistory();
        auto *status = history.findChild<QLabel *>(QStringLiteral("RecordingStatus"));
        {
            SimulatedUnit unit({QStringLiteral("--frames"), QStringLiteral("40"), QStringLiteral("--line-rate")});
            QVERIFY2(unit.isReady(), qPrintable(unit.errorOutput()));
            QVERIFY(runThrough(*m_window, {{[&] { return m_shown.size() >= 10; },
                                            [&] { panel().record(filePath(QStringLiteral("run.csv"))); }},
                                           {[&] { return m_shown.size() == 40; }}}));
            QVERIFY(waitUntil([&] { return status->text().startsWith(QStringLiteral("Recorded to ")); }));
        }
        m_shown.clear();
        const auto answered = m_answerer->texts().size();
        const QString path = filePath(QStringLiteral("review.csv"));
        QVERIFY(writeFile(path, goodRecording()));
        m_window->showHistory(); // to the front again, after the run's message
        QVERIFY(QTest::qWaitForWindowActive(&history));
        QVERIFY(button("Open").isEnabled());
        QVERIFY(!button("Record").isEnabled());
        button("Open").setFocus();
        QTest::keyClick(&button("Open"), Qt::Key_Space);
        QVERIFY(waitUntil([&] { return history.findChild<QFileDialog *>() != nullptr; }));
        auto *dialog = history.findChild<QFileDialog *>();
        QSignalSpy ended(&panel(), &RecordingPanel::openEnded);
        chooseFile(*dialog, path);
        QVERIFY(ended.wait(static_cast<int>(kHangGuard.count())));
        QCOMPARE(historyReadings(m_window->runHistory()), goodReadings());
        QVERIFY(!history.chart().isLive());
        QCOMPARE(history.chart().span(), ChartWidget::kWholeHistory);
        QCOMPARE(history.windowTitle(), QStringLiteral("review.csv — History — Vantrel Mixer"));
        QCOMPARE(m_answerer->texts().size(), answered);
        QCOMPARE(notice(), QStringLiteral("Opened %1: 3 frames, 0.000 s to 0.004 s.").arg(path));
        QCOMPARE(status->text(), QString());
        QVERIFY(!button("Live").isEnabled());
        QVERIFY(!button("Pause").isEnabled());
        QVERIFY2(focusComesTo(button("Open")), qPrintable(focusName()));

        SimulatedUnit unit({QStringLiteral("--line-rate")});
        QVERIFY2(unit.isReady(), qPrintable(unit.errorOutput()));
        QVERIFY(runThrough(*m_window, {{[&] { return m_shown.size() >= 30; },
                                        [&] {
                                            QCOMPARE(history.windowTitle(), QStringLiteral("History — Vantrel Mixer"));
                                            QVERIFY(button("Record").isEnabled());
                                            QVERIFY(button("Pause").isEnabled());
                                        }}}));
        QCOMPARE(historyReadings(m_window->runHistory()), m_shown);
    }

    // A bad file, or one with a time later than the history holds: one
    // message naming the file and the line; the history as it was. A last
    // line cut short opens, with a note.
    void openRefusesABadFile_data()
    {
        QTest::addColumn<int>("index");
        const QList<BadRecording> bad = refusedByOpen();
        for (int i = 0; i < bad.size(); ++i)
            QTest::newRow(bad[i].name) << i;
    }
    void openRefusesABadFile()
    {
        QFETCH(int, index);
        const BadRecording bad = refusedByOpen().at(index);
        SimulatedUnit unit({QStringLiteral("--frames"), QStringLiteral("40"), QStringLiteral("--line-rate")});
        QVERIFY2(unit.isReady(), qPrintable(unit.errorOutput()));
        QVERIFY(runThrough(*m_window, {{[&] { return m_shown.size() == 40; }}}));
        const std::vector<Readings> before = historyReadings(m_window->runHistory());
        const int answered = static_cast<int>(m_answerer->texts().size());

        const QString path = filePath(QStringLiteral("bad.csv"));
        QVERIFY(writeBadRecording(bad, path));
        QSignalSpy ended(&panel(), &RecordingPanel::openEnded);
        QVERIFY(QTest::qWaitForWindowActive(&m_window->showHistory()));
        button("Open").setFocus(); // as after Open… and its dialog
        panel().open(path);
        QVERIFY(ended.wait(static_cast<int>(kHangGuard.count())));
        // Back where the user was, after the message too.
        QVERIFY2(focusComesTo(button("Open")), qPrintable(focusName()));
        if (bad.kept) {
            QCOMPARE(historyReadings(m_window->runHistory()), goodReadings());
            QVERIFY2(notice().contains(QStringLiteral("ends in a line cut short")), qPrintable(notice()));
        } else {
            QCOMPARE(m_answerer->texts().mid(answered), QStringList{refusalOf(path, bad.fault)});
            QCOMPARE(historyReadings(m_window->runHistory()), before);
            QVERIFY(!m_window->runHistory().showsRecording());
        }
    }

    // Any recording the reader takes, opened and saved whole, reads back row
    // for row, its times from its first row's, the comment moved on by as
    // much; the chart spans it and the cursor tells each time. One with a
    // time later than the history holds is refused at that row's line.
    void openedAndSavedWholeReadsBackRowForRow()
    {
        std::mt19937_64 random(48);
        HistoryWindow &window = m_window->showHistory();
        ChartWidget &chart = window.chart();
        QSignalSpy ended(&panel(), &RecordingPanel::openEnded);
        for (int file = 0; file < 40; ++file) {
            const RandomRecording recording = randomRecording(random);
            const QString path = filePath(QStringLiteral("random-%1.csv").arg(file));
            QVERIFY(writeFile(path, recording.text));
            const int answered = static_cast<int>(m_answerer->texts().size());
            panel().open(path);
            QVERIFY(ended.wait(static_cast<int>(kHangGuard.count())));
            const auto tooLate =
                std::find_if(recording.rows.begin(), recording.rows.end(),
                             [](const record::CsvRow &row) { return row.microseconds > FrameStore::kLatestTime; });
            if (tooLate != recording.rows.end()) {
                const auto line =
                    static_cast<std::uint64_t>(record::kPreambleLines + (tooLate - recording.rows.begin()) + 1);
                QCOMPARE(
                    m_answerer->texts().mid(answered),
                    QStringList{refusalOf(path, {line, record::CsvProblem::TimeTooLate, 1, FrameStore::kLatestTime})});
                continue;
            }
            QCOMPARE(m_answerer->texts().size(), static_cast<std::size_t>(answered));
            const auto rows = static_cast<FrameIndex>(recording.rows.size());
            QCOMPARE(chart.visibleFrames().first, FrameIndex{0});
            QCOMPARE(chart.visibleFrames().end, rows);
            const QString saved = filePath(QStringLiteral("saved-%1.csv").arg(file));
            QVERIFY(window.saveData(saved));
            const RecordingRead back = readRecording(saved);
            QCOMPARE(back.result.outcome, record::LoadResult::Outcome::Loaded);
            QCOMPARE(back.readings.size(), recording.rows.size());
            if (rows == 0) {
                QVERIFY(!back.result.firstFrame);
                continue;
            }
            const Microseconds start = recording.rows.front().microseconds;
            QCOMPARE(back.result.firstFrame, *recording.firstFrame + std::chrono::microseconds(start));
            for (FrameIndex f = 0; f < rows; ++f) {
                const record::CsvRow &row = recording.rows[static_cast<std::size_t>(f)];
                QCOMPARE(back.microseconds[static_cast<std::size_t>(f)], row.microseconds - start);
                QCOMPARE(back.readings[static_cast<std::size_t>(f)], row.readings);
            }
            chart.placeCursor(rows - 1);
            const QString time = QString::number(static_cast<double>(recording.rows.back().microseconds) / 1e6, 'f', 3);
            QVERIFY2(chart.cursorText().startsWith(time + QStringLiteral(" s: ")), qPrintable(chart.cursorText()));
        }
    }

    // Reading a long file leaves both windows answering; Cancel leaves the
    // history as it was.
    void openingALongFileCanBeCancelled()
    {
        const QString path = filePath(QStringLiteral("long.csv"));
        QVERIFY(writeFile(path, longRecording()));
        QSignalSpy ended(&panel(), &RecordingPanel::openEnded);
        // Started before the first opening and read at the end, so it covers the cancelled reading
        // and the complete one.
        ResponsivenessProbe probe;
        panel().open(path);
        auto *progress = m_window->showHistory().findChild<QProgressBar *>(QStringLiteral("OpenProgress"));
        // Checked straight after open() returns, with no wait between: the bar and the disabled
        // button must not depend on a later event.
        QVERIFY(progress->isVisible());
        QVERIFY(!button("Open").isEnabled());
        button("CancelOpen").click();
        QVERIFY(ended.wait(static_cast<int>(kHangGuard.count())));
        QVERIFY(!progress->isVisible());
        QVERIFY(button("Open").isEnabled());
        QVERIFY(!m_window->runHistory().showsRecording());
        // No run came before, so the history was empty, and rows read before the cancel must not
        // have got into it.
        QVERIFY(m_window->runHistory().history().frames().empty());

        // The same file again, this time to its end: a cancelled opening must not stand in the way
        // of the next one.
        panel().open(path);
        QVERIFY(ended.wait(static_cast<int>(kHangGuard.count())));
        // end() is a number here, one past the last frame, so 400,000 means that every row
        // arrived.
        QCOMPARE(m_window->runHistory().history().frames().end(), 400'000);
        QVERIFY2(probe.longestGapMs() < 1000, qPrintable(QString::number(probe.longestGapMs())));
    }

    // The dialogs of Save Data…, Save Picture…, Open… and Record… keep no
    // state of their own on disk: the program keeps no settings. (Chosen or
    // cancelled, a dialog ends the same way.)
    void fileDialogsLeaveNoSettings_data()
    {
        QTest::addColumn<QString>("buttonName");
        QTest::addColumn<bool>("duringARun");
        QTest::newRow("Save Data") << QStringLiteral("SaveData") << false;
        QTest::newRow("Save Picture") << QStringLiteral("SavePicture") << false;
        QTest::newRow("Open") << QStringLiteral("Open") << false;
        QTest::newRow("Record") << QStringLiteral("Record") << true;
    }
    void fileDialogsLeaveNoSettings()
    {
        QFETCH(QString, buttonName);
        QFETCH(bool, duringARun);
        const QStringList before = configurationEntries();
        HistoryWindow &history = m_window->showHistory();
        auto *pushButton = history.findChild<QPushButton *>(buttonName);
        QPointer<QFileDialog> dialog;
        const std::vector<Step> steps{
            {[&] { return pushButton->isEnabled(); }, [&] { pushButton->click(); }},
            {[&] { return (dialog = history.findChild<QFileDialog *>()) != nullptr && dialog->isVisible(); },
             [&] { dialog->reject(); }},
            {[&] { return dialog.isNull(); }}};
        if (duringARun) {
            SimulatedUnit unit({QStringLiteral("--line-rate")});
            QVERIFY2(unit.isReady(), qPrintable(unit.errorOutput()));
            QVERIFY(runThrough(*m_window, steps));
        } else {
            for (const Step &step : steps) {
                QVERIFY(waitUntil(step.when));
                if (step.then)
                    step.then();
            }
        }
        QCOMPARE(configurationEntries(), before);
    }

    // At its first size each dialog shows a file's size, type and date
    // whole, not cut short.
    void fileDialogColumnsFitTheirContents_data()
    {
        QTest::addColumn<QString>("buttonName");
        QTest::newRow("Save Data") << QStringLiteral("SaveData");
        QTest::newRow("Open") << QStringLiteral("Open");
    }
    void fileDialogColumnsFitTheirContents()
    {
        QFETCH(QString, buttonName);
        const QString listed = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                                   .filePath(QStringLiteral("listed.csv"));
        QVERIFY(writeFile(listed, QByteArray(253'952, '0'))); // 248 KiB
        const auto removeListed = qScopeGuard([&] { QFile::remove(listed); });
        HistoryWindow &history = m_window->showHistory();
        history.findChild<QPushButton *>(buttonName)->click();
        QPointer<QFileDialog> dialog;
        QVERIFY(waitUntil([&] { return (dialog = history.findChild<QFileDialog *>()) && dialog->isVisible(); }));
        QCOMPARE(dialog->viewMode(), QFileDialog::Detail);
        auto *files = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
        QVERIFY(files);
        const QAbstractItemView &view = *files; // whose size hints are public
        const auto cutShort = [&] {
            QStringList cut;
            for (int column = 0; column < files->header()->count(); ++column)
                if (files->columnWidth(column) < view.sizeHintForColumn(column))
                    cut << QStringLiteral("%1 (%2 < %3)")
                               .arg(files->model()->headerData(column, Qt::Horizontal).toString())
                               .arg(files->columnWidth(column))
                               .arg(view.sizeHintForColumn(column));
            return cut;
        };
        const bool fits =
            waitUntil([&] { return files->model()->rowCount(files->rootIndex()) > 0 && cutShort().isEmpty(); });
        QVERIFY2(fits, qPrintable(cutShort().join(QStringLiteral(", "))));
        dialog->reject();
    }

    // Start while a file is being read ends the reading: the history is the
    // run's, and stays so when the reading would have ended.
    void startEndsTheOpening()
    {
        const QString path = filePath(QStringLiteral("long.csv"));
        QVERIFY(writeFile(path, longRecording()));
        SimulatedUnit unit({QStringLiteral("--line-rate")});
        QVERIFY2(unit.isReady(), qPrintable(unit.errorOutput()));
        QSignalSpy ended(&panel(), &RecordingPanel::openEnded);
        panel().open(path);
        // Makes sure that the file is still being read when the run starts; otherwise there would
        // be nothing for Start to end.
        QVERIFY(panel().opening());
        std::size_t startedAt = 0;
        QVERIFY(runThrough(
            *m_window,
            {{[&] { return m_shown.size() >= 30; },
              [&] {
                  QVERIFY(!panel().opening());
                  // One signal for the one opening: Start has to report its end, and the reading
                  // must not report it a second time.
                  QCOMPARE(ended.count(), 1);
                  QVERIFY(
                      !m_window->showHistory().findChild<QProgressBar *>(QStringLiteral("OpenProgress"))->isVisible());
                  startedAt = m_shown.size();
              }},
             {[&] { return m_shown.size() >= startedAt + 200; }}}));
        QVERIFY(!m_window->runHistory().showsRecording());
        QCOMPARE(historyReadings(m_window->runHistory()), m_shown);
        QCOMPARE(m_window->showHistory().windowTitle(), QStringLiteral("History — Vantrel Mixer"));
        QCOMPARE(m_answerer->texts(), QStringList{QStringLiteral("Unit Stopped")});
    }
};

// Unlike a test without an application, this one shows real widgets and needs the full application
// object with its event loop.
QTEST_MAIN(WindowRecordingTest)
#include "test_window_recording.moc"
