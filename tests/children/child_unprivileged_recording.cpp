// The real window recording in a process run as nobody, so that a folder's
// permissions apply to it. Started by NobodysHome
// (tests/support/UnprivilegedChild.h), whose runtime directory names port 2
// for a unit that streams, with the file to record to and a file size limit
// in bytes (0 for none) to set when the recording starts: starts a run,
// records from its 20th frame until the recording stops by itself or has
// written 100 rows (then presses Stop Recording), waits until the file is
// closed and prints, one "key<TAB>value" line each, the History window's
// notice and the recording's status beside the button. Finds its home in
// its reach first.

#include "app/MainWindow.h"
#include "history/HistoryWindow.h"
#include "history/RecordingPanel.h"
#include "tests/support/FrameTap.h"
#include "tests/support/MessageAnswerer.h"
#include "tests/support/RunDriver.h"
#include "tests/support/UnprivilegedChild.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

#include <cstdio>
#include <sys/resource.h>

namespace {

void print(const char *key, const QString &value)
{
    std::printf("%s\t%s\n", key, value.toUtf8().constData());
}

// Whether this process still holds `path` open.
bool holdsOpen(const QString &path)
{
    const QString wanted = QFileInfo(path).absoluteFilePath();
    for (const QFileInfo &fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files)) {
        if (fd.symLinkTarget() == wanted)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FILE FILE_SIZE_LIMIT\n", argv[0]);
        return 2;
    }
    if (const QString outOfReach = vantrel::test::foldersOutOfReach(); !outOfReach.isEmpty()) {
        std::fprintf(stderr, "out of reach: %s\n", outOfReach.toLocal8Bit().constData());
        return 5;
    }
    const rlim_t fileSizeLimit = std::strtoull(argv[2], nullptr, 10);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString path = QString::fromLocal8Bit(argv[1]);

    QApplication app(argc, argv);
    vantrel::test::FrameTap frames; // outlives the window
    auto *window = new vantrel::Main;
    window->frameStream().add(frames);
    window->show();
    vantrel::test::MessageAnswerer answerer(*window);
    vantrel::history::HistoryWindow &history = window->showHistory();
    const vantrel::history::RecordingSession &session = window->recording();
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) {
        std::perror("getrlimit");
        return 3;
    }
    const rlimit unlimited = limit;
    std::size_t shown = 0;
    frames.onFrame([&](const vantrel::ReceivedFrame &) { ++shown; });

    bool stoppedByItself = false;
    const bool ran = vantrel::test::runThrough(
        *window, {{[&] { return shown >= 20; },
                   [&] {
                       // Not before: the port's lock file is longer than the limit may be.
                       if (fileSizeLimit != 0) {
                           limit.rlim_cur = fileSizeLimit;
                           (void)::setrlimit(RLIMIT_FSIZE, &limit);
                       }
                       history.findChild<vantrel::history::RecordingPanel *>()->record(path);
                   }},
                  {[&] { return !session.recording() || session.rowsWritten() >= 100; },
                   [&] {
                       stoppedByItself = !session.recording();
                       if (!stoppedByItself)
                           history.findChild<QPushButton *>(QStringLiteral("Record"))->click();
                   }}});
    auto *notice = history.findChild<QLabel *>(QStringLiteral("Notice"));
    // A failure is told once the file is closed.
    const bool closed =
        vantrel::test::waitUntil([&] { return stoppedByItself ? !notice->text().isEmpty() : !holdsOpen(path); });
    (void)::setrlimit(RLIMIT_FSIZE, &unlimited); // for what is printed
    if (!ran || !closed) {
        std::fprintf(stderr, "the recording did not %s\n", ran ? "end" : "run");
        return 4;
    }
    print("notice", notice->text());
    print("status", history.findChild<QLabel *>(QStringLiteral("RecordingStatus"))->text());
    delete window;
    return 0;
}
