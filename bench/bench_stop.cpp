// How long Stop takes to end a run of the real main window while the line
// floods it with frames that all fail at the end marker, so that its buffer
// need never run empty: from the Stop click to "Unit Stopped" (stop byte
// sent, buttons back), over a number of runs. Against the simulated unit
// (--flood --bad-end-every 1) over a pseudo-terminal, offscreen, in a private
// runtime directory.

#include "app/MainWindow.h"
#include "app/RunTexts.h"
#include "link/AcquisitionRun.h"
#include "tests/support/MessageAnswerer.h"
#include "tests/support/PrivateUserDirs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kStartupTimeoutMs = 10000;
// A run ends well within this even in a slow build, or Stop went unseen.
constexpr qint64 kGiveUpMs = 30000;

struct Options {
    int runs = 20;
    int floodMs = 500; // from Start to Stop
};

Options parseOptions(int argc, char **argv)
{
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--runs") == 0)
            options.runs = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--flood-ms") == 0)
            options.floodMs = std::max(1, std::atoi(argv[i + 1]));
    }
    return options;
}

QPushButton *button(vantrel::Main &window, const char *name)
{
    return window.findChild<QPushButton *>(QString::fromLatin1(name));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
        std::puts("Usage: bench_stop [--runs N] [--flood-ms MS]\n"
                  "Clicks Start, then Stop MS milliseconds later (default 500), N times (default 20),\n"
                  "while the simulated unit floods the line with frames that all fail at the end\n"
                  "marker; reports the time from each Stop click to \"Unit Stopped\".");
        return 0;
    }
    const Options options = parseOptions(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const vantrel::test::PrivateUserDirs dirs;
    QApplication app(argc, argv);

    QProcess unit;
    unit.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    unit.start(QStringLiteral(VANTREL_SIM_PATH),
               {QStringLiteral("--port"), QStringLiteral("2"), QStringLiteral("--flood"),
                QStringLiteral("--bad-end-every"), QStringLiteral("1"), QStringLiteral("--exit-on-stdin-eof")});
    if (!unit.waitForReadyRead(kStartupTimeoutMs) || !unit.readLine().startsWith("vantrel-sim: serving port 2")) {
        std::fprintf(stderr, "bench_stop: the simulated unit did not start\n");
        return 1;
    }

    vantrel::Main window;
    window.show();
    QElapsedTimer sinceStop;
    std::vector<qint64> stopMs;
    vantrel::test::MessageAnswerer answerer(std::chrono::milliseconds(1));
    answerer.onEach([&](const vantrel::test::MessageAnswerer::Seen &box) {
        if (box.text == vantrel::kMessageStopped && sinceStop.isValid()) {
            stopMs.push_back(sinceStop.elapsed());
            sinceStop.invalidate();
        }
    });

    for (int run = 0; run < options.runs; ++run) {
        QTimer::singleShot(options.floodMs, &window, [&] {
            sinceStop.start();
            button(window, "cmdBreak")->click();
        });
        QTimer::singleShot(kGiveUpMs, &window, [&] {
            if (window.runInProgress()) {
                std::fprintf(stderr, "bench_stop: Stop unseen after %lld ms\n", static_cast<long long>(kGiveUpMs));
                std::exit(3);
            }
        });
        button(window, "cmdOpenLink")->click(); // returns when the run has ended
    }
    unit.closeWriteChannel();
    unit.waitForFinished(kStartupTimeoutMs);

    if (stopMs.empty())
        return 1;
    std::sort(stopMs.begin(), stopMs.end());
    std::printf("runs: %zu\n", stopMs.size());
    std::printf("Stop to \"Unit Stopped\" ms: min %lld, median %lld, max %lld\n",
                static_cast<long long>(stopMs.front()), static_cast<long long>(stopMs[stopMs.size() / 2]),
                static_cast<long long>(stopMs.back()));
    return 0;
}
