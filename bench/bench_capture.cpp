// Runs the real vantrel-capture against a unit on a pseudo-terminal and
// reports frames sent, written and lost, whether the rows are the frames sent
// in order, and the CPU time and memory the capture used (from wait4).
//
// At the line rate the unit is the simulated unit (523.6 frames/s, back to
// back); with --viewer the capture also shares a port, watched by a viewer
// that reads everything, never reads, or floods the line with start bytes.
// Timed, the benchmark plays the unit itself at the line rate and notes when
// it wrote each frame, to check every row's time against it. Flooded, the benchmark plays the unit itself, writing
// frames as fast as the pseudo-terminal takes them from a thread of its own: the simulated unit tops out near a million
// frames a second, below the capture's goal.

#include "bench/support/BenchEnvironment.h"
#include "bench/support/UnitLine.h"
#include "link/LineFormat.h"
#include "link/Protocol.h"
#include "link/ports/PortLookup.h"
#include "link/serve/CommandState.h"
#include "tests/support/PrivateUserDirs.h"
#include "tools/sim/RecordFormat.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

using namespace vantrel;
using namespace vantrel::bench;

namespace {

constexpr int kPort = 2;
constexpr int kSharedPort = 3;
constexpr int kStartupTimeoutMs = 10000;
// Beyond the time the frames take on the line: then the capture is stopped
// and whatever it missed counts as lost.
constexpr double kGraceSeconds = 10.0;

enum class Pacing { Line, Timed, Flood };
enum class Viewer { None, Reading, NeverReading, Flooding };

struct Options {
    double seconds = 10.0;
    Pacing pacing = Pacing::Line;
    Viewer viewer = Viewer::None;
    std::optional<QString> outputPath; // default: a file of the run's own (line), /dev/null (flood)
};

std::optional<Options> parseOptions(const QStringList &arguments)
{
    Options options;
    for (qsizetype i = 1; i + 1 < arguments.size(); i += 2) {
        const QString &name = arguments[i];
        const QString &value = arguments[i + 1];
        if (name == u"--seconds") {
            bool ok = false;
            options.seconds = value.toDouble(&ok);
            if (!ok || options.seconds <= 0)
                return std::nullopt;
        } else if (name == u"--rate" && (value == u"line" || value == u"timed" || value == u"flood")) {
            options.pacing = value == u"line" ? Pacing::Line : value == u"timed" ? Pacing::Timed : Pacing::Flood;
        } else if (name == u"--viewer" && value == u"reading") {
            options.viewer = Viewer::Reading;
        } else if (name == u"--viewer" && value == u"never-reading") {
            options.viewer = Viewer::NeverReading;
        } else if (name == u"--viewer" && value == u"flooding") {
            options.viewer = Viewer::Flooding;
        } else if (name == u"--output") {
            options.outputPath = value;
        } else {
            return std::nullopt;
        }
    }
    if (arguments.size() % 2 == 0)
        return std::nullopt; // a name without its value
    return options;
}

// Watches the capture's shared port once it is there: sends the start byte,
// then reads what comes (or never reads, as a stalled viewer), or writes
// start bytes in 256-byte blocks as fast as the line takes them from a thread
// of its own until the capture hangs up.
class SharedPortViewer {
public:
    explicit SharedPortViewer(Viewer kind) : m_kind(kind) {}
    ~SharedPortViewer()
    {
        m_flooding = false;
        if (m_flood.joinable())
            m_flood.join();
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
            const PortLookup shared = lookUpPort(kSharedPort);
            if (shared.rule != PortRule::Session || !shared.identity)
                return; // not served yet
            m_fd = ::open(QFile::encodeName(shared.device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            if (m_fd >= 0)
                (void)!::write(m_fd, "\x23", 1);
            if (m_fd >= 0 && m_kind == Viewer::Flooding)
                m_flood = std::thread([this] { flood(); });
            return;
        }
        if (m_kind != Viewer::Reading)
            return;
        char buffer[4096];
        for (ssize_t n = 0; (n = ::read(m_fd, buffer, sizeof buffer)) > 0;)
            m_bytesReceived += n;
    }
    [[nodiscard]] long long framesReceived() const { return m_bytesReceived / kFrameLength; }
    [[nodiscard]] long long bytesFlooded() const { return m_bytesFlooded; }

private:
    void flood()
    {
        const std::array<char, 256> starts = [] {
            std::array<char, 256> bytes{};
            bytes.fill('\x23');
            return bytes;
        }();
        while (m_flooding) {
            const ssize_t written = ::write(m_fd, starts.data(), starts.size());
            if (written > 0) {
                m_bytesFlooded += written;
            } else if (written < 0 && errno == EAGAIN) {
                pollfd writable{m_fd, POLLOUT, 0};
                ::poll(&writable, 1, 20);
            } else if (written < 0 && errno != EINTR) {
                return; // hung up
            }
        }
    }

    Viewer m_kind;
    int m_fd = -1;
    long long m_bytesReceived = 0;
    std::atomic<long long> m_bytesFlooded{0};
    std::atomic<bool> m_flooding{true};
    std::thread m_flood;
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
std::optional<Capture> runCapture(
    const QStringList &arguments, const QString &errorPath, double deadlineSeconds,
    const std::function<void()> &meanwhile = [] {})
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
    std::vector<Readings> frames;
    std::size_t xoffs = 0;
};

Sent readRecord(const QByteArray &text)
{
    using Kind = sim::recordline::Entry::Kind;
    Sent sent;
    for (const QByteArray &line : text.split('\n')) {
        const std::optional<sim::recordline::Entry> entry = sim::recordline::parse(line.toStdString());
        if (entry && entry->kind == Kind::Frame)
            sent.frames.push_back(entry->readings);
        else if (entry && entry->kind == Kind::Command && entry->byte == serve::kXoff)
            ++sent.xoffs;
    }
    return sent;
}

// The readings of the capture's "time,R0,...,R9" rows (not its comment or header).
std::vector<Readings> rowsOf(const QByteArray &csv)
{
    std::vector<Readings> rows;
    for (const QByteArray &line : csv.split('\n')) {
        const QList<QByteArray> fields = line.split(',');
        if (line.isEmpty() || line.front() < '0' || line.front() > '9' || fields.size() != 1 + kChannelCount)
            continue;
        Readings readings{};
        for (std::size_t k = 0; k < readings.size(); ++k)
            readings[k] = static_cast<Reading>(fields[static_cast<qsizetype>(k) + 1].toInt());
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

void printCapture(const Capture &capture, std::uint64_t rows, const QString &errorPath)
{
    std::printf("capture exit status: %d%s\n", capture.exitStatus,
                capture.stoppedByBench ? " (stopped by the bench: frames missing)" : "");
    std::printf("capture wall time: %.2f s\n", capture.wallSeconds);
    std::printf("capture CPU: %.2f s (%.2f %% of one core, %.4f s per 1000 frames)\n", capture.cpuSeconds,
                100.0 * capture.cpuSeconds / capture.wallSeconds,
                1000.0 * capture.cpuSeconds / std::max<double>(1.0, static_cast<double>(rows)));
    std::printf("capture peak resident memory: %ld KiB\n", capture.maxResidentKiB);
    std::printf("capture said: %s", readAll(errorPath).constData());
}

// ---------------------------------------------------------------- at the line rate

int captureAtLineRate(const Options &options, const test::PrivateUserDirs &dirs)
{
    const QString record = dirs.temporaryPath() + QStringLiteral("/record.txt");
    const QString csvPath = options.outputPath.value_or(dirs.temporaryPath() + QStringLiteral("/capture.csv"));
    const QString errorPath = dirs.temporaryPath() + QStringLiteral("/capture.err");

    // The unit falls silent after this many frames, so the capture can ask
    // for exactly that many and every one of them must arrive.
    const auto frames = static_cast<qint64>(std::llround(options.seconds * kLineRateFramesPerSecond));
    QProcess unit;
    unit.start(QStringLiteral(VANTREL_SIM_PATH),
               {QStringLiteral("--port"), QString::number(kPort), QStringLiteral("--line-rate"),
                QStringLiteral("--frames"), QString::number(frames), QStringLiteral("--record"), record,
                QStringLiteral("--exit-on-stdin-eof")});
    if (!unit.waitForReadyRead(kStartupTimeoutMs) || !unit.readLine().startsWith("vantrel-sim: serving port")) {
        std::fprintf(stderr, "bench_capture: the simulated unit did not start: %s\n",
                     unit.readAllStandardError().constData());
        return 1;
    }

    QStringList arguments{QStringLiteral("--port"), QString::number(kPort),     QStringLiteral("--frames"),
                          QString::number(frames),  QStringLiteral("--output"), csvPath,
                          QStringLiteral("--force")};
    if (options.viewer != Viewer::None)
        arguments << QStringLiteral("--share") << QString::number(kSharedPort);
    SharedPortViewer viewer(options.viewer);
    const std::optional<Capture> capture =
        runCapture(arguments, errorPath, options.seconds + kGraceSeconds, [&viewer] { viewer.poll(); });
    unit.terminate();
    unit.waitForFinished(kStartupTimeoutMs);
    if (!capture) {
        std::fputs("bench_capture: cannot start vantrel-capture\n", stderr);
        return 1;
    }

    const QByteArray csv = readAll(csvPath);
    const Sent unitSent = readRecord(readAll(record));
    const std::vector<Readings> &sent = unitSent.frames;
    const std::vector<Readings> written = rowsOf(csv);
    std::size_t inOrder = 0;
    while (inOrder < written.size() && inOrder < sent.size() && written[inOrder] == sent[inOrder])
        ++inOrder;
    const std::size_t xoffs = unitSent.xoffs;

    const double frameSeconds = static_cast<double>(frames) / kLineRateFramesPerSecond;
    std::printf("rate: line (%.1f frames/s)\n", kLineRateFramesPerSecond);
    std::printf("frames asked for: %lld (%.1f s at %.1f frames/s)\n", static_cast<long long>(frames), frameSeconds,
                kLineRateFramesPerSecond);
    std::printf("frames sent: %zu\n", sent.size());
    std::printf("rows written: %zu\n", written.size());
    std::printf("frames lost: %lld\n", static_cast<long long>(sent.size()) - static_cast<long long>(written.size()));
    std::printf("rows equal to the frames sent, in order: %s\n",
                inOrder == written.size() && written.size() == sent.size() ? "yes" : "no");
    std::printf("XOFF sent by the host: %lld\n", static_cast<long long>(xoffs));
    std::printf("longest gap between rows: %.1f ms\n", longestGapMs(csv));
    if (options.viewer == Viewer::Reading)
        std::printf("frames the viewer received: %lld\n", viewer.framesReceived());
    if (options.viewer == Viewer::Flooding)
        std::printf("bytes the viewer flooded the line with: %lld\n", viewer.bytesFlooded());
    printCapture(*capture, written.size(), errorPath);
    return sent.size() == written.size() && inOrder == written.size() ? 0 : 1;
}

// ---------------------------------------------------------------- timed, at the line rate

// Frame i of the flood and of the timed stream. The count wraps at 65536 and
// so does the whole stream, so one cycle of it is written over and over.
Readings countedReadings(std::uint64_t i)
{
    Readings readings{};
    for (int k = 0; k < kChannelCount; ++k)
        readings[static_cast<std::size_t>(k)] = static_cast<Reading>(
            (i * static_cast<std::uint64_t>(2 * k + 1) + 977 * static_cast<std::uint64_t>(k)) & 0xFFFF);
    return readings;
}

// Plays the unit at the line rate, each frame written whole as the simulated
// unit writes it, from a thread of its own: on 0x23 it writes `frames`
// frames, one every 1/523.6 s, and notes when each write returned, which is
// when the frame reached the host's side.
class PacedSource {
public:
    PacedSource(int port, std::size_t frames) : m_line(port), m_writtenAt(frames)
    {
        m_thread = std::thread([this] { serve(); });
    }
    PacedSource(const PacedSource &) = delete;
    PacedSource &operator=(const PacedSource &) = delete;
    ~PacedSource() { finish(); }

    // Ends the stream; only then are the figures below complete.
    void finish()
    {
        m_finish = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // Seconds from the first frame's write to each frame's, for every frame written.
    [[nodiscard]] std::vector<double> writeTimes() const
    {
        std::vector<double> times;
        for (std::size_t i = 0; i < m_framesWritten; ++i)
            times.push_back(std::chrono::duration<double>(m_writtenAt[i] - m_writtenAt[0]).count());
        return times;
    }
    [[nodiscard]] std::uint64_t xoffReceived() const { return m_xoffs; }

private:
    void serve()
    {
        using namespace std::chrono;
        while (!m_finish && m_line.receive(milliseconds(50)).find('\x23') == std::string::npos) {
        }
        const duration<double> period(1.0 / kLineRateFramesPerSecond);
        const steady_clock::time_point start = steady_clock::now();
        for (std::size_t i = 0; i < m_writtenAt.size() && !m_finish; ++i) {
            std::this_thread::sleep_until(start +
                                          duration_cast<steady_clock::duration>(period * static_cast<double>(i)));
            const std::string commands = m_line.receive();
            if (commands.find('\x20') != std::string::npos)
                break;
            m_xoffs += static_cast<std::uint64_t>(std::count(commands.begin(), commands.end(), '\x13'));
            const Frame frame = encodeFrame(countedReadings(i));
            std::size_t written = 0;
            while (written < frame.size() && !m_finish) {
                written += m_line.writeSome(frame.data() + written, frame.size() - written);
                if (written < frame.size())
                    m_line.waitUntilWritable(milliseconds(50));
            }
            m_writtenAt[i] = steady_clock::now();
            m_framesWritten = i + 1;
        }
    }

    UnitLine m_line;
    std::vector<std::chrono::steady_clock::time_point> m_writtenAt;
    std::atomic<bool> m_finish = false;
    std::atomic<std::size_t> m_framesWritten = 0;
    std::atomic<std::uint64_t> m_xoffs = 0;
    std::thread m_thread;
};

// The times of the capture's rows, in seconds from its first frame.
std::vector<double> rowTimesOf(const QByteArray &csv)
{
    std::vector<double> times;
    for (const QByteArray &line : csv.split('\n'))
        if (!line.isEmpty() && line.front() >= '0' && line.front() <= '9')
            times.push_back(line.left(line.indexOf(',')).toDouble());
    return times;
}

// The value below which `share` of the sorted values lie.
double quantile(const std::vector<double> &sorted, double share)
{
    if (sorted.empty())
        return 0;
    return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(share * static_cast<double>(sorted.size())))];
}

// A row's time is its frame's: when the frame's last byte was read. Both
// clocks start at the first frame, so a row is off by how much later its
// frame was read than the first was, compared with when each was written.
int captureTimed(const Options &options, const test::PrivateUserDirs &dirs)
{
    const QString csvPath = options.outputPath.value_or(dirs.temporaryPath() + QStringLiteral("/capture.csv"));
    const QString errorPath = dirs.temporaryPath() + QStringLiteral("/capture.err");
    const auto frames = static_cast<std::size_t>(std::llround(options.seconds * kLineRateFramesPerSecond));
    std::optional<PacedSource> source;
    try {
        source.emplace(kPort, frames);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "bench_capture: cannot set up the line: %s\n", error.what());
        return 1;
    }
    const std::optional<Capture> capture =
        runCapture({QStringLiteral("--port"), QString::number(kPort), QStringLiteral("--frames"),
                    QString::number(frames), QStringLiteral("--output"), csvPath, QStringLiteral("--force")},
                   errorPath, options.seconds + kGraceSeconds);
    source->finish();
    if (!capture) {
        std::fputs("bench_capture: cannot start vantrel-capture\n", stderr);
        return 1;
    }

    const QByteArray csv = readAll(csvPath);
    const std::vector<Readings> rows = rowsOf(csv);
    const std::vector<double> rowTimes = rowTimesOf(csv);
    const std::vector<double> writeTimes = source->writeTimes();
    bool rowsEqual = rows.size() == writeTimes.size();
    for (std::size_t i = 0; i < rows.size() && rowsEqual; ++i)
        rowsEqual = rows[i] == countedReadings(i);
    std::vector<double> offMs;
    for (std::size_t i = 0; i < std::min(rowTimes.size(), writeTimes.size()); ++i)
        offMs.push_back(std::abs(rowTimes[i] - writeTimes[i]) * 1000.0);
    const auto beyondOneMs = std::count_if(offMs.begin(), offMs.end(), [](double ms) { return ms > 1.0; });
    std::sort(offMs.begin(), offMs.end());

    std::printf("rate: line (523.6 frames/s), the benchmark playing the unit and timing its writes\n");
    std::printf("frames written: %zu\n", writeTimes.size());
    std::printf("rows written: %zu\n", rows.size());
    std::printf("frames lost: %lld\n", static_cast<long long>(writeTimes.size()) - static_cast<long long>(rows.size()));
    std::printf("rows equal to the frames written, in order: %s\n", rowsEqual ? "yes" : "no");
    std::printf("XOFF sent by the host: %llu\n", static_cast<unsigned long long>(source->xoffReceived()));
    std::printf("row time against write time (both from the first frame): median %.3f ms, 99th percentile %.3f ms, "
                "worst %.3f ms; %lld rows off by more than 1 ms\n",
                quantile(offMs, 0.5), quantile(offMs, 0.99), offMs.empty() ? 0.0 : offMs.back(),
                static_cast<long long>(beyondOneMs));
    printCapture(*capture, rows.size(), errorPath);
    return rowsEqual && capture->exitStatus == 0 ? 0 : 1;
}

// ---------------------------------------------------------------- flooded

// Plays the unit at full speed: on 0x23 it writes frames as fast as the
// pseudo-terminal takes them, until 0x20; it holds on XOFF (0x13) until XON.
class FloodSource {
public:
    explicit FloodSource(int port) : m_line(port)
    {
        constexpr std::uint64_t kCycle = 65536;
        m_stream.reserve(kCycle * kFrameLength);
        for (std::uint64_t i = 0; i < kCycle; ++i) {
            const Frame frame = encodeFrame(countedReadings(i));
            m_stream.insert(m_stream.end(), frame.begin(), frame.end());
        }
        m_thread = std::thread([this] { serve(); });
    }
    FloodSource(const FloodSource &) = delete;
    FloodSource &operator=(const FloodSource &) = delete;
    ~FloodSource()
    {
        m_finish = true;
        m_thread.join();
    }

    // Whole frames the host's side took, and the time from 0x23 to 0x20.
    [[nodiscard]] std::uint64_t framesSent() const { return m_bytesSent / kFrameLength; }
    [[nodiscard]] double streamingSeconds() const { return m_streamingSeconds; }
    [[nodiscard]] std::uint64_t xoffReceived() const { return m_xoffs; }

private:
    void serve()
    {
        using namespace std::chrono;
        while (!m_finish && m_line.receive(milliseconds(50)).find('\x23') == std::string::npos) {
        }
        const auto started = steady_clock::now();
        bool held = false;
        std::size_t offset = 0;
        while (!m_finish) {
            const std::string commands = m_line.receive();
            if (!commands.empty()) {
                if (commands.find('\x20') != std::string::npos)
                    break;
                for (const char command : commands)
                    if (command == '\x13' || command == '\x11')
                        held = command == '\x13';
                m_xoffs += static_cast<std::uint64_t>(std::count(commands.begin(), commands.end(), '\x13'));
            }
            const std::size_t taken = held ? 0 : m_line.writeSome(m_stream.data() + offset, m_stream.size() - offset);
            m_bytesSent += taken;
            offset = (offset + taken) % m_stream.size();
            if (taken == 0)
                m_line.waitUntilWritable(milliseconds(50));
        }
        m_streamingSeconds = duration<double>(steady_clock::now() - started).count();
    }

    UnitLine m_line;
    std::vector<std::uint8_t> m_stream;
    std::atomic<bool> m_finish = false;
    std::atomic<std::uint64_t> m_bytesSent = 0;
    std::atomic<double> m_streamingSeconds = 0;
    std::atomic<std::uint64_t> m_xoffs = 0;
    std::thread m_thread;
};

// "... N rows written to ... (D frames dropped, B bytes discarded) ..." from the capture's summary.
struct Summary {
    std::uint64_t rows = 0;
    std::uint64_t framesDropped = 0;
    std::uint64_t bytesDiscarded = 0;
    bool found = false;
};

Summary readSummary(const QString &errorPath)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"((\d+) rows written to .* \((\d+) frames dropped, (\d+) bytes discarded\))"));
    const QRegularExpressionMatch match = pattern.match(QString::fromLocal8Bit(readAll(errorPath)));
    if (!match.hasMatch())
        return {};
    return {match.captured(1).toULongLong(), match.captured(2).toULongLong(), match.captured(3).toULongLong(), true};
}

int captureFlooded(const Options &options, const test::PrivateUserDirs &dirs)
{
    const QString csvPath = options.outputPath.value_or(QStringLiteral("/dev/null"));
    const QString errorPath = dirs.temporaryPath() + QStringLiteral("/capture.err");
    std::optional<FloodSource> source;
    try {
        source.emplace(kPort);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "bench_capture: cannot set up the line: %s\n", error.what());
        return 1;
    }
    const std::optional<Capture> capture =
        runCapture({QStringLiteral("--port"), QString::number(kPort), QStringLiteral("--seconds"),
                    QString::number(options.seconds), QStringLiteral("--output"), csvPath, QStringLiteral("--force")},
                   errorPath, options.seconds + kGraceSeconds);
    if (!capture) {
        std::fputs("bench_capture: cannot start vantrel-capture\n", stderr);
        return 1;
    }
    const std::uint64_t sent = source->framesSent();
    const double streaming = source->streamingSeconds();
    const std::uint64_t xoffs = source->xoffReceived();
    source.reset();

    const Summary summary = readSummary(errorPath);
    // Rows can be checked only where they were kept.
    std::optional<bool> rowsEqual;
    if (QFileInfo(csvPath).isFile()) {
        const std::vector<Readings> written = rowsOf(readAll(csvPath));
        rowsEqual = written.size() == summary.rows;
        for (std::size_t i = 0; i < written.size() && *rowsEqual; ++i)
            rowsEqual = written[i] == countedReadings(i);
    }

    std::printf("rate: flood (as fast as the pseudo-terminal takes frames)\n");
    std::printf("output: %s\n", qPrintable(csvPath));
    std::printf(
        "frames sent: %llu (the host's side took them; those after the last row were still on the line at Stop)\n",
        static_cast<unsigned long long>(sent));
    std::printf("rows written: %llu\n", static_cast<unsigned long long>(summary.rows));
    std::printf("frames dropped, bytes discarded (the capture's count): %llu, %llu\n",
                static_cast<unsigned long long>(summary.framesDropped),
                static_cast<unsigned long long>(summary.bytesDiscarded));
    std::printf("rows equal to the frames sent, in order: %s\n", !rowsEqual   ? "not checked (output not a file)"
                                                                 : *rowsEqual ? "yes"
                                                                              : "no");
    std::printf("XOFF sent by the host: %llu\n", static_cast<unsigned long long>(xoffs));
    std::printf("streaming seconds (0x23 to 0x20): %.2f\n", streaming);
    std::printf("capture throughput: %.0f frames/s\n",
                streaming > 0 ? static_cast<double>(summary.rows) / streaming : 0.0);
    printCapture(*capture, summary.rows, errorPath);
    const bool good = summary.found && summary.framesDropped == 0 && summary.bytesDiscarded == 0 && summary.rows > 0 &&
                      summary.rows <= sent && rowsEqual.value_or(true) && capture->exitStatus == 0;
    return good ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const std::optional<Options> options = parseOptions(QCoreApplication::arguments());
    if (!options) {
        std::fputs("Usage: bench_capture [--rate line|timed|flood] [--seconds N] [--output FILE]\n"
                   "                     [--viewer reading|never-reading|flooding]\n"
                   "Captures N seconds (default 10) of frames sent at the full line rate\n"
                   "(default) or as fast as the line takes them, and reports frames lost\n"
                   "and the capture's CPU use and throughput. With --rate timed the bench\n"
                   "plays the unit at the line rate itself and compares every row's time\n"
                   "with when its frame was written. The rows go to FILE if given,\n"
                   "else to a file of the run's own (line) or /dev/null (flood). With\n"
                   "--viewer (line rate) the capture shares a port, and a viewer that reads\n"
                   "all, never reads, or floods it with start bytes watches it.\n",
                   stderr);
        return 2;
    }

    // Port directories of its own, so the bench never meets a user's ports.
    const test::PrivateUserDirs dirs;
    switch (options->pacing) {
    case Pacing::Line:
        return captureAtLineRate(*options, dirs);
    case Pacing::Timed:
        return captureTimed(*options, dirs);
    case Pacing::Flood:
        break;
    }
    return captureFlooded(*options, dirs);
}
