// The recording's writer thread against real outputs: a regular file, an
// existing file it replaces (also where a write fails first, the folder
// refuses the replacement, or refuses a temporary file), /dev/full, a folder
// removed under it and a FIFO whose reader stops reading.

#include "record/RecordingWriter.h"
#include "tests/support/UnprivilegedChild.h"
#include "tests/support/Waiting.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace vantrel;
using namespace vantrel::record;
using namespace vantrel::test;

namespace {

std::string numberedLines(int first, int count)
{
    std::string text;
    for (int i = first; i < first + count; ++i)
        text += "line " + std::to_string(i) + ",0123456789\n";
    return text;
}

// An unreadable file yields a marker text instead of an empty array, so it cannot pass for a file
// that is merely empty.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(cannot read)");
}

// Closing happens on the writer's own thread, so it is waited for, both after finish() and after a
// failure. Files are compared and final counts taken once this has returned true.
bool waitClosed(const RecordingWriter &writer)
{
    return waitUntil([&] { return writer.closed(); });
}

// What stands in the way of replacing an existing file.
enum class Obstacle {
    FileSizeLimit,  // the first write fails part-way, as on a full disk
    StickyFolder,   // another user's file in a sticky folder: no rename over it
    ReadOnlyFolder, // no temporary file beside it, but the file may be written
};

// How a writer in a child process ended: `lines` written to `path`, finished,
// and waited for until closed.
struct ChildWriting {
    QString error; // why the child could not report; empty if it did
    QString failure;
    std::uint64_t linesWritten = 0;
    OutputFile::Left left = OutputFile::Left::LinesWritten;
};

ChildWriting childFailed(const QString &why)
{
    ChildWriting writing;
    writing.error = why;
    return writing;
}

// Root writes into every folder, so a folder's refusal is met by a child
// that has become user nobody; a file size limit is the child's alone. The
// child waits without an event loop: the parent's is not its own to run.
ChildWriting writeInAChild(const QString &path, const std::string &lines, bool asNobody, rlim_t fileSizeLimit)
{
    int answer[2];
    if (::pipe(answer) != 0)
        return childFailed(QStringLiteral("pipe failed"));
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(answer[0]);
        ::close(answer[1]);
        return childFailed(QStringLiteral("fork failed"));
    }
    if (child == 0) {
        ::close(answer[0]);
        rlimit limit{};
        if (::getrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(2);
        limit.rlim_cur = fileSizeLimit;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0 || (asNobody && !becomeNobody()))
            ::_exit(2);
        RecordingWriter writer;
        if (writer.open(path)) {
            (void)writer.append(lines);
            writer.finish();
        }
        const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
        while (!writer.closed() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!writer.closed())
            ::_exit(3);
        const QByteArray reply = writer.failure().toUtf8() + '\n' + QByteArray::number(writer.linesWritten()) + '\n' +
                                 QByteArray::number(static_cast<int>(writer.left()));
        ::_exit(::write(answer[1], reply.constData(), static_cast<size_t>(reply.size())) == reply.size() ? 0 : 4);
    }
    ::close(answer[1]);
    QByteArray reply;
    char chunk[256];
    for (ssize_t n; (n = ::read(answer[0], chunk, sizeof chunk)) > 0;)
        reply.append(chunk, n);
    ::close(answer[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return childFailed(QStringLiteral("the writing child failed (status %1)").arg(status));
    const QList<QByteArray> fields = reply.split('\n');
    return {QString(), QString::fromUtf8(fields.value(0)), fields.value(1).toULongLong(),
            static_cast<OutputFile::Left>(fields.value(2).toInt())};
}

} // namespace

Q_DECLARE_METATYPE(Obstacle)

class RecordingWriterTest : public QObject {
    Q_OBJECT
private slots:
    void writesEveryLineAndCloses()
    {
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("new.csv"));
        RecordingWriter writer;
        QVERIFY(writer.open(path));
        std::string all;
        // Hands over 50 blocks of 1000 lines, about 1.1 MB, without waiting in between, so
        // appending and writing overlap while the order must still hold.
        for (int block = 0; block < 50; ++block) {
            const std::string lines = numberedLines(block * 1000, 1000);
            QVERIFY(writer.append(lines));
            all += lines;
        }
        writer.finish();
        QVERIFY(waitClosed(writer));
        QVERIFY2(!writer.failed(), qPrintable(writer.failure()));
        QCOMPARE(writer.linesWritten(), std::uint64_t{50'000});
        QCOMPARE(contentOf(path), QByteArray::fromStdString(all));
    }

    // An existing file is replaced at the first line, keeping its mode; a
    // recording that writes nothing leaves it, or no file, as it was.
    void replacesOnlyOnceSomethingIsWritten_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<bool>("writeLines");
        QTest::newRow("existing file, lines") << true << true;
        QTest::newRow("existing file, nothing") << true << false;
        QTest::newRow("new file, nothing") << false << false;
    }
    void replacesOnlyOnceSomethingIsWritten()
    {
        QFETCH(bool, existing);
        QFETCH(bool, writeLines);
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("kept.csv"));
        const QByteArray before("earlier recording\n");
        if (existing) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(before);
            file.close();
            // Under the common umask 022 a new file would get 0644, so 0640 shows whether the mode
            // was carried over.
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0640), 0);
        }
        {
            RecordingWriter writer;
            QVERIFY(writer.open(path));
            if (existing)
                QCOMPARE(contentOf(path), before); // untouched until a line is written
            if (writeLines) {
                QVERIFY(writer.append(numberedLines(0, 3)));
                // Waits before finish() is called, so the count has to rise while the recording is
                // still running, not just on closing.
                QVERIFY(waitUntil([&] { return writer.linesWritten() == 3; }));
            }
            writer.finish();
            QVERIFY(waitClosed(writer));
            QVERIFY2(!writer.failed(), qPrintable(writer.failure()));
        }
        const QByteArray expected = writeLines ? QByteArray::fromStdString(numberedLines(0, 3)) : before;
        if (existing || writeLines) {
            QCOMPARE(contentOf(path), expected);
            struct stat status {};
            QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
            // The mask removes the file type bits from st_mode: a regular file's 0100640 becomes
            // 0640.
            QCOMPARE(status.st_mode & 07777, existing ? 0640u : 0666u & ~currentUmask());
        } else {
            QVERIFY(!QFile::exists(path));
        }
        // Hidden files are counted too, so a temporary file left beside the recording would fail
        // this.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), existing || writeLines ? 1 : 0);
    }

    // Whatever stands in the way, an existing file ends holding the lines
    // written or as it was, with nothing left beside it. A folder that lets
    // no temporary file be made still lets the file be written over in place.
    void existingFileEndsWrittenOrAsItWas_data()
    {
        QTest::addColumn<Obstacle>("obstacle");
        QTest::addColumn<bool>("writeLines");
        QTest::addColumn<QString>("failure"); // {path}; empty for none

        QTest::newRow("a write fails before the replace (file size limit)")
            << Obstacle::FileSizeLimit << true << QStringLiteral("cannot write {path}: File too large");
        QTest::newRow("the replace refused (another user's file in a sticky folder)")
            << Obstacle::StickyFolder << true << QStringLiteral("cannot replace {path}: Operation not permitted");
        QTest::newRow("no temporary file (read-only folder), lines: written over in place")
            << Obstacle::ReadOnlyFolder << true << QString();
        QTest::newRow("no temporary file (read-only folder), nothing")
            << Obstacle::ReadOnlyFolder << false << QString();
    }
    void existingFileEndsWrittenOrAsItWas()
    {
        QFETCH(Obstacle, obstacle);
        QFETCH(bool, writeLines);
        QFETCH(QString, failure);
        const bool asNobody = obstacle != Obstacle::FileSizeLimit;
        if (asNobody && ::geteuid() != 0)
            QSKIP("needs root, to write as another user");
        // In the system's temporary folder: user nobody may not reach the test's own.
        const ReachableFolder folder;
        QVERIFY(folder.isValid());
        if (obstacle == Obstacle::StickyFolder)
            QCOMPARE(::chmod(QFile::encodeName(folder.path()).constData(), 01777), 0);
        const QString path = folder.filePath(QStringLiteral("kept.csv"));
        const QByteArray before("earlier recording\n");
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(before);
        }
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0666), 0);
        const std::string lines = writeLines ? numberedLines(0, 10) : std::string();

        const ChildWriting writing =
            writeInAChild(path, lines, asNobody, obstacle == Obstacle::FileSizeLimit ? 100 : RLIM_INFINITY);
        QVERIFY2(writing.error.isEmpty(), qPrintable(writing.error));
        QCOMPARE(writing.failure, QString(failure).replace(QStringLiteral("{path}"), path));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kept.csv")});
        const bool replaced = failure.isEmpty() && writeLines;
        QCOMPARE(contentOf(path), replaced ? QByteArray::fromStdString(lines) : before);
        QCOMPARE(writing.linesWritten, replaced ? std::uint64_t{10} : std::uint64_t{0});
        QCOMPARE(writing.left, replaced ? OutputFile::Left::LinesWritten : OutputFile::Left::AsItWas);
    }

    // What cannot be written stops the recording with the file and the
    // reason named.
    void failureNamesTheFileAndTheReason_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("failure");
        QTest::newRow("disk full") << QStringLiteral("/dev/full")
                                   << QStringLiteral("cannot write /dev/full: No space left on device");
    }
    // /dev/full opens normally and refuses each write, so open() and the first append() succeed
    // and the error appears later, from the thread. After that append() returns false, and the
    // writer closes without finish().
    void failureNamesTheFileAndTheReason()
    {
        QFETCH(QString, path);
        QFETCH(QString, failure);
        RecordingWriter writer;
        QVERIFY(writer.open(path));
        QVERIFY(writer.append(numberedLines(0, 10)));
        QVERIFY(waitUntil([&] { return writer.failed(); }));
        QCOMPARE(writer.failure(), failure);
        QVERIFY(!writer.append(numberedLines(10, 1)));
        QVERIFY(waitClosed(writer));
        QCOMPARE(writer.linesWritten(), std::uint64_t{0});
    }

    void refusesWhatCannotBeOpened_data()
    {
        QTest::addColumn<QString>("leaf");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("asRootToo");
        QTest::newRow("no such folder") << QStringLiteral("missing/out.csv")
                                        << QStringLiteral("No such file or directory") << true;
        // Opening a FIFO for writing without waiting fails with this error when it has no reader;
        // an open that waits would hang the test.
        QTest::newRow("FIFO nobody reads")
            << QStringLiteral("fifo") << QStringLiteral("No such device or address") << true;
        QTest::newRow("folder without permission")
            << QStringLiteral("locked/out.csv") << QStringLiteral("Permission denied") << false;
    }
    void refusesWhatCannotBeOpened()
    {
        QFETCH(QString, leaf);
        QFETCH(QString, reason);
        QFETCH(bool, asRootToo);
        // Permission bits do not hold root back, so the locked folder would not produce the
        // expected error.
        if (!asRootToo && ::geteuid() == 0)
            QSKIP("root writes into any folder");
        const QTemporaryDir dir;
        QVERIFY(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("fifo"))).constData(), 0600) == 0);
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("locked")));
        // Mode 0500 lets the owner list and enter the folder but not create a file in it.
        QCOMPARE(::chmod(QFile::encodeName(dir.filePath(QStringLiteral("locked"))).constData(), 0500), 0);
        const QString path = dir.filePath(leaf);
        RecordingWriter writer;
        // Unlike a write error, a failed open is known at once: the message is ready and closed()
        // is true with no waiting and no finish().
        QVERIFY(!writer.open(path));
        QVERIFY(writer.failed());
        QCOMPARE(writer.failure(), QStringLiteral("cannot open %1: %2").arg(path, reason));
        QVERIFY(writer.closed());
    }

    // A folder removed under the recording would otherwise go on taking
    // lines into a file nobody can reach.
    void removedFolderStopsTheRecording()
    {
        const QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("session")));
        const QString path = dir.filePath(QStringLiteral("session/out.csv"));
        RecordingWriter writer;
        QVERIFY(writer.open(path));
        QVERIFY(writer.append(numberedLines(0, 5)));
        // The lines must be in the file before the folder goes; otherwise the final count of 5
        // would depend on timing.
        QVERIFY(waitUntil([&] { return writer.linesWritten() == 5; }));
        QVERIFY(QDir(dir.filePath(QStringLiteral("session"))).removeRecursively());
        // Each poll appends another line, giving the writer fresh work until it notices the
        // removal. The result is ignored because a refusal is expected once it has failed. None of
        // these lines may be counted, so the total stays at 5.
        QVERIFY(waitUntil([&] {
            (void)writer.append(numberedLines(5, 1));
            return writer.failed();
        }));
        QCOMPARE(writer.failure(), QStringLiteral("%1 was removed or moved away").arg(path));
        QVERIFY(waitClosed(writer));
        QCOMPARE(writer.linesWritten(), std::uint64_t{5});
    }

    // A reader that stops reading fills the buffer: append() refuses at
    // once rather than waiting, and what reached the FIFO is whole lines.
    void stalledReaderFillsTheBuffer()
    {
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("fifo"));
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        // The read end is opened first, because the writer refuses a FIFO without a reader.
        // O_NONBLOCK lets this open return although nobody writes yet.
        const int reader = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(reader >= 0);
        constexpr std::size_t kBuffer = 256 * 1024;
        RecordingWriter writer(kBuffer);
        QVERIFY(writer.open(path));
        QVERIFY(writer.append(numberedLines(0, 100)));
        // The first 100 lines get through, which shows the FIFO works before it stalls. Nothing is
        // read from it until the writer has closed.
        QVERIFY(waitUntil([&] { return writer.linesWritten() == 100; }));
        int next = 100;
        while (writer.append(numberedLines(next, 100)))
            next += 100; // ends: the FIFO holds far less than it is given
        QVERIFY(writer.failed());
        QCOMPARE(writer.failure(),
                 QStringLiteral("the output is slower than the stream: %1 could not keep up").arg(path));
        QVERIFY(waitClosed(writer));
        QByteArray received;
        char chunk[65536];
        // With the writer's end closed, read() hands out what the FIFO still holds and then
        // returns 0, which ends the loop.
        for (ssize_t n; (n = ::read(reader, chunk, sizeof chunk)) > 0;)
            received.append(chunk, n);
        ::close(reader);
        QVERIFY(received.endsWith('\n'));
        QCOMPARE(std::uint64_t(received.count('\n')), writer.linesWritten());
        QCOMPARE(received, QByteArray::fromStdString(numberedLines(0, int(writer.linesWritten()))));
    }

private:
    // The mask can be read only by setting it, so it is 0 for a moment and then put back. It
    // belongs to the whole process, and a file created in that moment would get wider permissions;
    // the caller asks after its writer has closed and been destroyed.
    static mode_t currentUmask()
    {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return mask;
    }
};

// Creates a QCoreApplication without a GUI, so the tests run where there is no display.
QTEST_GUILESS_MAIN(RecordingWriterTest)
#include "test_recording_writer.moc"
