// Open… in the real History window (offscreen) on a long recording: an hour
// at the line rate by default (1,885,000 rows, some 100 MB), written to a
// temporary file first. Prints the time from Open… to the file shown, the
// resident memory it added (and the peak), and the longest the main window
// went without answering its event loop meanwhile.

#include "app/MainWindow.h"
#include "bench/support/LongRecording.h"
#include "history/HistoryWindow.h"
#include "history/RecordingPanel.h"
#include "history/RunHistory.h"
#include "tests/support/PrivateUserDirs.h"
#include "tests/support/ProcessFigures.h"
#include "tests/support/RunDriver.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>

using namespace vantrel;
using Clock = std::chrono::steady_clock;

// Exits with 0 when the figures were printed, 1 when the recording could not be written or the
// wrong number of frames is held afterwards, and 2 on bad arguments.
int main(int argc, char **argv)
{
    std::uint64_t rows = bench::kRowsInAnHour;
    // A count that is zero or not a number fails this test and, as argc is then 3, falls through
    // to the usage text.
    if (argc == 3 && std::string_view(argv[1]) == "--rows" && std::strtoull(argv[2], nullptr, 10) > 0) {
        rows = std::strtoull(argv[2], nullptr, 10);
    } else if (argc != 1) {
        std::fputs("Usage: bench_open_recording [--rows N]   (default 1885000: an hour at the line rate)\n", stderr);
        return 2;
    }
    const test::PrivateUserDirs dirs;
    // Must be set before the QApplication is constructed, which is when Qt chooses its platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Removes the directory and the recording in it on return; declared before the window, it
    // outlives it.
    const QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("recording.csv"));
    if (!directory.isValid() || !bench::writeLongRecording(path, rows)) {
        std::fputs("bench_open_recording: cannot write the recording\n", stderr);
        return 1;
    }

    Main window;
    window.show();
    history::HistoryWindow &historyWindow = window.showHistory();
    historyWindow.resize(1000, 600);
    auto *panel = historyWindow.findChild<history::RecordingPanel *>();
    // Handles the events left by showing and resizing, so that they count neither in the memory
    // baseline nor in the time.
    QApplication::processEvents();

    const test::Memory before = test::ownMemory();
    QEventLoop loop;
    // Connected before open(), and exec() below runs the event loop until this signal quits it;
    // the time therefore ends at openEnded.
    QObject::connect(panel, &history::RecordingPanel::openEnded, &loop, &QEventLoop::quit);
    const test::ResponsivenessProbe probe;
    const auto started = Clock::now();
    panel->open(path);
    loop.exec();
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    const test::Memory after = test::ownMemory();

    const history::FrameStore &frames = window.runHistory().history().frames();
    // The store holds no more than its capacity, so a longer recording is complete with fewer
    // frames than rows: with room for 1000, a file of 5000 rows must leave 1000.
    if (static_cast<std::uint64_t>(frames.held()) != std::min<std::uint64_t>(rows, frames.capacity())) {
        std::fprintf(stderr, "bench_open_recording: %lld frames shown of %llu\n", static_cast<long long>(frames.held()),
                     static_cast<unsigned long long>(rows));
        return 1;
    }
    std::printf("rows: %llu\nframes shown: %lld\nopened in: %.3f s\n", static_cast<unsigned long long>(rows),
                static_cast<long long>(frames.held()), seconds);
    // VmHWM is the peak over the whole life of the process, writing the recording included, so it
    // can lie above both other figures.
    std::printf("resident KiB: before %lld, after %lld, added %lld, peak (VmHWM) %lld\n",
                static_cast<long long>(before.residentKiB), static_cast<long long>(after.residentKiB),
                static_cast<long long>(after.residentKiB - before.residentKiB),
                static_cast<long long>(after.peakResidentKiB));
    std::printf("main window's longest gap between ticks: %lld ms\n", static_cast<long long>(probe.longestGapMs()));
    // A notice is only passed on; it leaves the exit status at 0.
    if (const QString note = historyWindow.findChild<QLabel *>(QStringLiteral("Notice"))->text(); !note.isEmpty())
        std::printf("note: %s\n", qPrintable(note));
    return 0;
}
