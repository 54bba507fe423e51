// Runs the real vantrel-capture against the simulated unit sending back to
// back at the full line rate (523.6 frames/s) over a pseudo-terminal, and
// reports frames sent, written and lost, whether the rows are the frames sent
// in order, and the CPU time and memory the capture used (from wait4). With
// --viewer the capture also shares a port, watched by a viewer that reads
// everything or never reads.

#include "link/PortLookup.h"
#include "link/Protocol.h"
#include "tests/support/TestEnvironment.h"
#include "tools/sim/CommandState.h"
#include "tools/sim/RecordFormat.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

extern char **environ;

namespace {

constexpr double kLineRateFramesPerSecond = 115200.0 / 10.0 / vantrel::kFrameLength; // 523.6
constexpr int kPort = 2;
constexpr int kSharedPort = 3;
constexpr int kStartupTimeoutMs = 10000;
// Beyond the time the frames take on the line: then the capture is stopped
// and whatever it missed counts as lost.
constexpr double kGraceSeconds = 10.0;

enum class Viewer { None, Reading, NeverReading };

struct Options {
    double seconds = 10.0;
    Viewer viewer = Viewer::None;
};

std::optional<Options> parseOptions(const QStringList &arguments)
{
    Options options;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == u"--seconds" && i + 1 < arguments.size()) {
            bool ok = false;
            options.seconds = arguments[++i].toDouble(&ok);
            if (!ok || options.seconds <= 0)
                return std::nullopt;
        } else if (arguments[i] == u"--viewer" && i + 1 < arguments.size()) {
            const QString kind = arguments[++i];
            if (kind == u"reading")
                options.viewer = Viewer::Reading;
            else if (kind == u"never-reading")
                options.viewer = Viewer::NeverReading;
            else
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    return options;
}

// Watches the capture's shared port once it is there: sends the start byte,
// then reads what comes (or never reads, as a stalled viewer).
class SharedPortViewer {
public:
    explicit SharedPortViewer(Viewer kind) : m_kind(kind) {}
    ~SharedPortViewer()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SharedPortViewer(const SharedPortViewer &) = delete;
    SharedPortViewer &operator=(const SharedPortViewer &) = delete;

    // Called while the capture runs.
    void poll()
    {
        if (m_kind == Viewer::None)
            return;
        if (m_fd < 0) {
            const vantrel::PortLookup shared = vantrel::lookUpPort(kSharedPort);
            if (shared.rule != vantrel::PortRule::Session || !shared.identity)
                return; // not served yet
            m_fd = ::open(QFile::encodeName(shared.device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            if (m_fd >= 0)
                (void)!::write(m_fd, "\x23", 1);
            return;
        }
        if (m_kind != Viewer::Reading)
            return;
        char buffer[4096];
        for (ssize_t n = 0; (n = ::read(m_fd, buffer, sizeof buffer)) > 0;)
            m_bytesReceived += n;
    }
    [[nodiscard]] long long framesReceived() const { return m_bytesReceived / vantrel::kFrameLength; }

private:
    Viewer m_kind;
    int m_fd = -1;
    long long m_bytesReceived = 0;
};

struct Capture {
    double wallSeconds = 0;
    double cpuSeconds = 0;
    long maxResidentKiB = 0;
    int exitStatus = -1;
    bool stoppedByBench = false;
};

// Spawns the capture and reaps it with wait4, which gives its own CPU time
// and peak memory, not the bench's.
std::optional<Capture> runCapture(const QStringList &arguments, const QString &errorPath, double deadlineSeconds,
                                  const std::function<void()> &meanwhile)
{
    std::vector<std::string> texts{VANTREL_CAPTURE_PATH};
    for (const QString &argument : arguments)
        texts.push_back(argument.toStdString());
    std::vector<char *> argv;
    for (std::string &text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string errorFile = errorPath.toStdString();
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return std::nullopt;

    Capture capture;
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid)
            break;
        if (!capture.stoppedByBench && static_cast<double>(clock.elapsed()) / 1000.0 > deadlineSeconds) {
            kill(pid, SIGTERM);
            capture.stoppedByBench = true;
        }
        meanwhile();
        usleep(20'000);
    }
    capture.wallSeconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    const auto seconds = [](const timeval &time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
    capture.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    capture.maxResidentKiB = usage.ru_maxrss;
    capture.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return capture;
}

// What the unit's record says it did: the readings of every intact frame it
// sent, in order, and how many XOFF bytes it received.
struct Sent {
    std::vector<vantrel::Readings> frames;
    std::size_t xoffs = 0;
};

Sent readRecord(const QByteArray &text)
{
    using Kind = vantrel::sim::record::Entry::Kind;
    Sent sent;
    for (const QByteArray &line : text.split('\n')) {
        const std::optional<vantrel::sim::record::Entry> entry = vantrel::sim::record::parse(line.toStdString());
        if (entry && entry->kind == Kind::Frame)
            sent.frames.push_back(entry->readings);
        else if (entry && entry->kind == Kind::Command && entry->byte == vantrel::sim::kXoff)
            ++sent.xoffs;
    }
    return sent;
}

// The readings of the capture's "time,R0,...,R9" rows (not its comment or header).
std::vector<vantrel::Readings> rowsOf(const QByteArray &csv)
{
    std::vector<vantrel::Readings> rows;
    for (const QByteArray &line : csv.split('\n')) {
        const QList<QByteArray> fields = line.split(',');
        if (line.isEmpty() || line.front() < '0' || line.front() > '9' || fields.size() != 1 + vantrel::kChannelCount)
            continue;
        vantrel::Readings readings{};
        for (std::size_t k = 0; k < readings.size(); ++k)
            readings[k] = fields[static_cast<qsizetype>(k) + 1].toInt();
        rows.push_back(readings);
    }
    return rows;
}

// The longest pause between two rows, from their host timestamps.
double longestGapMs(const QByteArray &csv)
{
    double previous = -1;
    double longest = 0;
    for (const QByteArray &line : csv.split('\n')) {
        if (line.isEmpty() || line.front() < '0' || line.front() > '9')
            continue;
        const double time = line.left(line.indexOf(',')).toDouble();
        if (previous >= 0)
            longest = std::max(longest, (time - previous) * 1000.0);
        previous = time;
    }
    return longest;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const std::optional<Options> options = parseOptions(QCoreApplication::arguments());
    if (!options) {
        std::fputs("Usage: bench_capture [--seconds N] [--viewer reading|never-reading]\n"
                   "Captures N seconds (default 10) of frames sent at the full line rate and\n"
                   "reports frames lost and the capture's CPU use. With --viewer the capture\n"
                   "shares a port, and a viewer that reads all or never reads watches it.\n",
                   stderr);
        return 2;
    }

    // Port directories of its own, so the bench never meets a user's ports.
    const vantrel::test::PrivateUserDirs dirs;
    const QString record = dirs.temporaryPath() + QStringLiteral("/record.txt");
    const QString csvPath = dirs.temporaryPath() + QStringLiteral("/capture.csv");
    const QString errorPath = dirs.temporaryPath() + QStringLiteral("/capture.err");

    // The unit falls silent after this many frames, so the capture can ask
    // for exactly that many and every one of them must arrive.
    const auto frames = static_cast<qint64>(std::llround(options->seconds * kLineRateFramesPerSecond));
    QProcess unit;
    unit.start(QStringLiteral(VANTREL_SIM_PATH),
               {QStringLiteral("--port"), QString::number(kPort), QStringLiteral("--line-rate"), QStringLiteral("--frames"),
                QString::number(frames), QStringLiteral("--record"), record, QStringLiteral("--exit-on-stdin-eof")});
    if (!unit.waitForReadyRead(kStartupTimeoutMs) || !unit.readLine().startsWith("vantrel-sim: serving port")) {
        std::fprintf(stderr, "bench_capture: the simulated unit did not start: %s\n",
                     unit.readAllStandardError().constData());
        return 1;
    }

    QStringList arguments{QStringLiteral("--port"), QString::number(kPort), QStringLiteral("--frames"),
                          QString::number(frames), QStringLiteral("--output"), csvPath};
    if (options->viewer != Viewer::None)
        arguments << QStringLiteral("--share") << QString::number(kSharedPort);
    SharedPortViewer viewer(options->viewer);
    const std::optional<Capture> capture =
        runCapture(arguments, errorPath, options->seconds + kGraceSeconds, [&viewer] { viewer.poll(); });
    unit.terminate();
    unit.waitForFinished(kStartupTimeoutMs);
    if (!capture) {
        std::fputs("bench_capture: cannot start vantrel-capture\n", stderr);
        return 1;
    }

    const QByteArray csv = readAll(csvPath);
    const Sent unitSent = readRecord(readAll(record));
    const std::vector<vantrel::Readings> &sent = unitSent.frames;
    const std::vector<vantrel::Readings> written = rowsOf(csv);
    std::size_t inOrder = 0;
    while (inOrder < written.size() && inOrder < sent.size() && written[inOrder] == sent[inOrder])
        ++inOrder;
    const std::size_t xoffs = unitSent.xoffs;

    const double frameSeconds = static_cast<double>(frames) / kLineRateFramesPerSecond;
    std::printf("frames asked for: %lld (%.1f s at %.1f frames/s)\n", static_cast<long long>(frames), frameSeconds,
                kLineRateFramesPerSecond);
    std::printf("frames sent: %zu\n", sent.size());
    std::printf("rows written: %zu\n", written.size());
    std::printf("frames lost: %lld\n", static_cast<long long>(sent.size()) - static_cast<long long>(written.size()));
    std::printf("rows equal to the frames sent, in order: %s\n",
                inOrder == written.size() && written.size() == sent.size() ? "yes" : "no");
    std::printf("XOFF sent by the host: %lld\n", static_cast<long long>(xoffs));
    std::printf("longest gap between rows: %.1f ms\n", longestGapMs(csv));
    std::printf("capture exit status: %d%s\n", capture->exitStatus,
                capture->stoppedByBench ? " (stopped by the bench: frames missing)" : "");
    std::printf("capture wall time: %.2f s\n", capture->wallSeconds);
    std::printf("capture CPU: %.2f s (%.1f %% of one core, %.3f s per 1000 frames)\n", capture->cpuSeconds,
                100.0 * capture->cpuSeconds / capture->wallSeconds,
                1000.0 * capture->cpuSeconds / std::max<double>(1.0, static_cast<double>(written.size())));
    std::printf("capture peak resident memory: %ld KiB\n", capture->maxResidentKiB);
    if (options->viewer == Viewer::Reading)
        std::printf("frames the viewer received: %lld\n", viewer.framesReceived());
    std::printf("capture said: %s", readAll(errorPath).constData());
    return sent.size() == written.size() && inOrder == written.size() ? 0 : 1;
}
