// Loading a recording file, as the history's Open… and the simulated unit's
// --replay do: the rows of a good file, one message naming the file and the
// line for a bad one, a last line cut short kept with a note, a file longer
// than the history holds, and Cancel.

#include "record/CsvFormat.h"
#include "record/RecordingLoad.h"
#include "tests/support/BadRecordings.h"
#include "tests/support/Waiting.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <sys/stat.h>
#include <vector>

using namespace vantrel;
using namespace vantrel::record;
using namespace vantrel::test;

namespace {

struct Loaded {
    LoadResult result;
    std::vector<CsvRow> rows;
};

Loaded load(const QString &path, std::uint64_t mostRows = UINT64_MAX)
{
    Loaded loaded;
    LoadProgress progress;
    loaded.result = loadRecording(
        path, {mostRows},
        [&](std::span<const CsvRow> rows) { loaded.rows.insert(loaded.rows.end(), rows.begin(), rows.end()); },
        progress);
    return loaded;
}

QList<Readings> readingsOf(const std::vector<CsvRow> &rows)
{
    QList<Readings> readings;
    for (const CsvRow &row : rows)
        readings << row.readings;
    return readings;
}

// `count` rows at line rate, as a capture of that many frames writes them.
QByteArray recordingOfRows(int count)
{
    std::string text = csvPreamble(std::chrono::system_clock::time_point{} + std::chrono::hours(490'000));
    for (int i = 0; i < count; ++i) {
        Readings readings{};
        readings.fill(static_cast<Reading>(i % 1024));
        appendCsvRow(text, std::int64_t{i} * 1910, readings);
    }
    return QByteArray::fromStdString(text);
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace

class RecordingLoadTest : public QObject {
    Q_OBJECT
private slots:
    void loadsEveryRow()
    {
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("good.csv"));
        QVERIFY(writeFile(path, goodRecording()));
        const Loaded loaded = load(path);
        QCOMPARE(loaded.result.outcome, LoadResult::Outcome::Loaded);
        QCOMPARE(readingsOf(loaded.rows), goodRecordingReadings());
        QCOMPARE(loaded.rows.back().microseconds, 3820);
        QVERIFY(loaded.result.firstFrame.has_value());
        QCOMPARE(loadNote(path, loaded.result), QString());
    }

    void badFilesAreRefusedWithTheLine_data()
    {
        QTest::addColumn<int>("index");
        const QList<BadRecording> bad = badRecordings();
        for (int i = 0; i < bad.size(); ++i)
            QTest::newRow(bad[i].name) << i;
    }
    void badFilesAreRefusedWithTheLine()
    {
        QFETCH(int, index);
        const BadRecording bad = badRecordings().at(index);
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bad.csv"));
        QVERIFY(writeBadRecording(bad, path));
        const Loaded loaded = load(path);
        if (bad.kept) {
            QCOMPARE(loaded.result.outcome, LoadResult::Outcome::Loaded);
            QCOMPARE(readingsOf(loaded.rows), goodRecordingReadings());
            QCOMPARE(loadNote(path, loaded.result),
                     QStringLiteral("%1 ends in a line cut short (%2); the rows before it are kept.")
                         .arg(path, QString::fromStdString(bad.fault.describe())));
        } else {
            QCOMPARE(loaded.result.outcome, LoadResult::Outcome::Refused);
            QCOMPARE(loaded.result.error, refusalOf(path, bad.fault));
        }
    }

    void missingFileIsRefused()
    {
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("none.csv"));
        const Loaded loaded = load(path);
        QCOMPARE(loaded.result.outcome, LoadResult::Outcome::Refused);
        QCOMPARE(loaded.result.error, QStringLiteral("cannot read %1: No such file or directory").arg(path));
    }

    // A FIFO that nobody writes, or a device, could keep a read waiting
    // past any Cancel: a load on a thread refuses them, and opening one
    // never waits where it is taken.
    void loadOnAThreadReadsOnlyRegularFiles_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("a FIFO nobody writes") << QStringLiteral("fifo");
        QTest::newRow("a device") << QStringLiteral("/dev/zero");
        QTest::newRow("a directory") << QStringLiteral(".");
    }
    void loadOnAThreadReadsOnlyRegularFiles()
    {
        QFETCH(QString, path);
        const QTemporaryDir dir;
        const QString fifo = dir.filePath(QStringLiteral("fifo"));
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        if (path == QStringLiteral("fifo"))
            path = fifo;
        else if (path == QStringLiteral("."))
            path = dir.path();
        RecordingLoad loading(path, {}, [](std::span<const CsvRow>) {});
        QVERIFY(waitUntil([&] { return loading.finished(); }));
        QCOMPARE(loading.result().outcome, LoadResult::Outcome::Refused);
        QCOMPARE(loading.result().error, QStringLiteral("cannot read %1: it is not a regular file").arg(path));

        // Taken where a pipe is welcome, the FIFO with no writer reads as empty.
        const Loaded loaded = load(fifo);
        QCOMPARE(loaded.result.outcome, LoadResult::Outcome::Refused);
        QVERIFY(loaded.rows.empty());
    }

    // Rows beyond what is asked for are read, checked and counted, not kept.
    void keepsNoMoreThanAskedAndSaysHowMuchThatIs()
    {
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("long.csv"));
        QVERIFY(writeFile(path, recordingOfRows(40'000)));
        const Loaded loaded = load(path, 31'414);
        QCOMPARE(loaded.result.outcome, LoadResult::Outcome::Loaded);
        QCOMPARE(loaded.rows.size(), std::size_t{31'414});
        QCOMPARE(loaded.result.rowsInFile, std::uint64_t{40'000});
        QCOMPARE(loadNote(path, loaded.result),
                 QStringLiteral("Showing the first 60.0 s of 1 min 16 s of %1 (31414 of 40000 frames): the history "
                                "holds no more.")
                     .arg(path));
    }

    // On a thread: progress as it reads, and Cancel between two pieces.
    void loadOnAThreadCanBeCancelled()
    {
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("long.csv"));
        QVERIFY(writeFile(path, recordingOfRows(200'000))); // several pieces
        std::atomic<bool> inSink{false};
        std::atomic<bool> released{false};
        RecordingLoad loading(path, {}, [&](std::span<const CsvRow>) {
            inSink = true;
            while (!released.load())
                std::this_thread::yield();
        });
        QVERIFY(waitUntil([&] { return inSink.load(); }));
        QVERIFY(loading.fractionRead() > 0.0);
        QVERIFY(loading.fractionRead() < 1.0);
        loading.cancel();
        released = true;
        QVERIFY(waitUntil([&] { return loading.finished(); }));
        QCOMPARE(loading.result().outcome, LoadResult::Outcome::Cancelled);
    }

    void loadOnAThreadFinishes()
    {
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("long.csv"));
        QVERIFY(writeFile(path, recordingOfRows(100'000)));
        std::uint64_t rows = 0; // the load's thread alone touches it until finished()
        RecordingLoad loading(path, {}, [&](std::span<const CsvRow> piece) { rows += piece.size(); });
        QVERIFY(waitUntil([&] { return loading.finished(); }));
        QCOMPARE(loading.result().outcome, LoadResult::Outcome::Loaded);
        QCOMPARE(rows, std::uint64_t{100'000});
        QCOMPARE(loading.fractionRead(), 1.0);
    }
};

QTEST_GUILESS_MAIN(RecordingLoadTest)
#include "test_recording_load.moc"
