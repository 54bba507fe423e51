// Runs the real main window with the real serial layer against the simulated
// unit over a pseudo-terminal, and reports frames sent, shown and lost, the CPU
// the program (and, under Xvfb, the X server) spends, resident memory and open
// descriptors. The soak runs this same harness for longer.
//
// A click on Start returns only when its run has ended, so everything the
// harness does during the run happens from timers inside the run's own event
// pumps; nothing here blocks while the run is in progress.

#include "app/MainWindow.h"
#include "link/Protocol.h"
#include "tests/support/MessageAnswerer.h"
#include "tests/support/TestEnvironment.h"
#include "tools/sim/CommandState.h"
#include "tools/sim/RecordFormat.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

extern char **environ;

namespace vantrel::bench {

namespace {

constexpr double kLineRateFramesPerSecond = 115200.0 / 10.0 / kFrameLength; // 523.6
constexpr int kTickMs = 250;
// The line counts as drained once no frame has arrived for this long.
constexpr qint64 kQuietBeforeStopMs = 1500;
// Gives up waiting for the line to go quiet after this long, and stops anyway.
constexpr qint64 kDrainLimitMs = 30000;
constexpr int kStartupTimeoutMs = 10000;

// ---------------------------------------------------------------- options

enum class Rate { Hz250, Line, Silent };
enum class Platform { Offscreen, Xcb };

struct Options {
    double seconds = 20;
    double warmupSeconds = 5;
    double sampleEverySeconds = 5;
    Rate rate = Rate::Line;
    Platform platform = Platform::Offscreen;
    QString simPath = QStringLiteral(VANTREL_SIM_PATH);
};

void printUsage()
{
    std::puts(
        "Usage: bench_window [options]\n"
        "\n"
        "Runs the real main window against the simulated unit and reports frames\n"
        "sent, shown and lost, CPU use, resident memory and open descriptors.\n"
        "\n"
        "  --seconds N        length of the measured interval (default 20)\n"
        "  --warmup N         seconds run before measuring starts (default 5)\n"
        "  --rate R           250 (paced at 250 Hz), line (523.6 frames/s, default)\n"
        "                     or silent (the unit never answers: Connecting)\n"
        "  --platform P       offscreen (default) or xcb (starts its own Xvfb and\n"
        "                     counts the X server's CPU too)\n"
        "  --sample-every N   seconds between memory samples (default 5)\n"
        "  --sim PATH         the simulated unit program\n"
        "\n"
        "Exit status: 0 when no frame was lost and the shown sequence equals the\n"
        "sent one, 3 when frames were lost, 1 when the harness could not run.");
}

std::optional<double> positiveNumber(const char *text)
{
    char *end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(value > 0))
        return std::nullopt;
    return value;
}

std::optional<Options> parseOptions(int argc, char **argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        if (name == "--help") {
            printUsage();
            std::exit(0);
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "bench_window: %s needs a value\n", argv[i]);
            return std::nullopt;
        }
        const char *value = argv[++i];
        const std::string_view text = value;
        std::optional<double> number;
        if (name == "--seconds" && (number = positiveNumber(value))) {
            options.seconds = *number;
        } else if (name == "--warmup" && (number = positiveNumber(value))) {
            options.warmupSeconds = *number;
        } else if (name == "--sample-every" && (number = positiveNumber(value))) {
            options.sampleEverySeconds = *number;
        } else if (name == "--rate" && (text == "250" || text == "line" || text == "silent")) {
            options.rate = text == "250" ? Rate::Hz250 : text == "line" ? Rate::Line : Rate::Silent;
        } else if (name == "--platform" && (text == "offscreen" || text == "xcb")) {
            options.platform = text == "xcb" ? Platform::Xcb : Platform::Offscreen;
        } else if (name == "--sim") {
            options.simPath = QString::fromLocal8Bit(value);
        } else {
            std::fprintf(stderr, "bench_window: bad option %s %s (see --help)\n", argv[i - 1], value);
            return std::nullopt;
        }
    }
    return options;
}

double framesPerSecond(Rate rate)
{
    switch (rate) {
    case Rate::Hz250:
        return 250;
    case Rate::Line:
        return kLineRateFramesPerSecond;
    case Rate::Silent:
        break;
    }
    return 0;
}

const char *rateName(Rate rate)
{
    switch (rate) {
    case Rate::Hz250:
        return "250 Hz";
    case Rate::Line:
        return "line rate (523.6 frames/s)";
    case Rate::Silent:
        break;
    }
    return "silent unit (Connecting)";
}

// ---------------------------------------------------------------- process figures

double secondsOf(const timeval &time)
{
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// User plus system time of this process, all its threads.
double ownCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime);
}

// User plus system time of another process, from /proc/<pid>/stat; 0 once it is gone.
double cpuSecondsOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The command name may hold spaces; the fields after it are plain.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    constexpr int kUtime = 11; // field 14 of the whole line
    constexpr int kStime = 12;
    if (fields.size() <= kStime)
        return 0;
    const double ticks = fields[kUtime].toDouble() + fields[kStime].toDouble();
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Memory {
    qint64 residentKiB = 0;
    qint64 peakResidentKiB = 0; // VmHWM
};

Memory ownMemory()
{
    Memory memory;
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return memory;
    for (const QByteArray &line : status.readAll().split('\n')) {
        const auto value = [&line] { return line.mid(line.indexOf(':') + 1).trimmed().split(' ').front().toLongLong(); };
        if (line.startsWith("VmRSS:"))
            memory.residentKiB = value();
        else if (line.startsWith("VmHWM:"))
            memory.peakResidentKiB = value();
    }
    return memory;
}

qint64 openDescriptors()
{
    // The listing itself holds one descriptor while it runs; it is counted
    // the same way every time, so comparisons stay exact.
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size();
}

// ---------------------------------------------------------------- the environment

// An Xvfb of our own on a free display, chosen by the server itself
// (-displayfd), so parallel runs never collide.
class VirtualDisplay {
public:
    VirtualDisplay() = default;
    VirtualDisplay(const VirtualDisplay &) = delete;
    VirtualDisplay &operator=(const VirtualDisplay &) = delete;
    ~VirtualDisplay()
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }

    // Starts the server and points DISPLAY at it; false if it did not come up.
    bool start()
    {
        int pipeFds[2];
        if (pipe(pipeFds) != 0)
            return false;
        fcntl(pipeFds[0], F_SETFD, FD_CLOEXEC); // only the write end goes to the server
        char program[] = "Xvfb";
        char displayFd[] = "-displayfd";
        std::string writeEnd = std::to_string(pipeFds[1]);
        char noTcp[] = "-nolisten";
        char tcp[] = "tcp";
        char screen[] = "-screen";
        char zero[] = "0";
        char geometry[] = "1280x1024x24";
        char *arguments[] = {program, displayFd, writeEnd.data(), noTcp, tcp, screen, zero, geometry, nullptr};
        const int spawned = posix_spawnp(&m_pid, program, nullptr, nullptr, arguments, environ);
        close(pipeFds[1]);
        if (spawned != 0) {
            m_pid = 0;
            close(pipeFds[0]);
            return false;
        }
        const std::optional<int> display = readDisplayNumber(pipeFds[0]);
        close(pipeFds[0]);
        if (!display)
            return false;
        qputenv("DISPLAY", QByteArray(":") + QByteArray::number(*display));
        return true;
    }

    [[nodiscard]] qint64 pid() const { return m_pid; }

private:
    static std::optional<int> readDisplayNumber(int fd)
    {
        std::string text;
        QElapsedTimer waited;
        waited.start();
        while (text.find('\n') == std::string::npos && waited.elapsed() < kStartupTimeoutMs) {
            pollfd ready{fd, POLLIN, 0};
            if (poll(&ready, 1, kStartupTimeoutMs) <= 0)
                break;
            char buffer[32];
            const ssize_t got = read(fd, buffer, sizeof buffer);
            if (got <= 0)
                break;
            text.append(buffer, static_cast<std::size_t>(got));
        }
        if (text.find('\n') == std::string::npos)
            return std::nullopt;
        return std::atoi(text.c_str());
    }

    pid_t m_pid = 0;
};

// The simulated unit, started with a record file. Its standard error goes
// straight to ours, and nothing it prints is kept, so a long run holds no
// growing buffer of the unit's output.
class SimulatedUnit {
public:
    SimulatedUnit(const Options &options, const QString &recordPath)
    {
        QStringList arguments{QStringLiteral("--port"), QStringLiteral("2"), QStringLiteral("--record"), recordPath,
                              QStringLiteral("--exit-on-stdin-eof")};
        if (options.rate == Rate::Line)
            arguments << QStringLiteral("--line-rate");
        // A fixed number of frames, a little more than the run needs, so that
        // the unit falls silent by itself and the line can be drained before
        // Stop: every frame sent then has had its chance to be shown.
        const double frames = std::ceil(framesPerSecond(options.rate) * (options.warmupSeconds + options.seconds + 2));
        arguments << QStringLiteral("--frames") << QString::number(static_cast<qint64>(frames));
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(options.simPath, arguments);
    }
    SimulatedUnit(const SimulatedUnit &) = delete;
    SimulatedUnit &operator=(const SimulatedUnit &) = delete;
    ~SimulatedUnit() { stop(); }

    // Until it prints its ready line (it has registered port 2 by then).
    bool waitUntilReady()
    {
        QByteArray output;
        QElapsedTimer waited;
        waited.start();
        while (!output.contains('\n') && waited.elapsed() < kStartupTimeoutMs) {
            if (!m_process.waitForReadyRead(kStartupTimeoutMs))
                break;
            output += m_process.readAllStandardOutput();
        }
        return output.startsWith("vantrel-sim: serving port 2 ");
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(kStartupTimeoutMs))
            m_process.kill();
        m_process.waitForFinished(kStartupTimeoutMs);
    }

    [[nodiscard]] qint64 pid() const { return m_process.processId(); }

private:
    QProcess m_process;
};

// ---------------------------------------------------------------- frame sequences

// A running 64-bit FNV-1a over the low 16 bits of every reading of every frame,
// in order: equal for two sequences of frames exactly when they agree (to any
// practical certainty), and kept in constant memory however long the run.
class SequenceDigest {
public:
    void add(const Readings &readings)
    {
        for (const Reading reading : readings) {
            addByte(static_cast<std::uint8_t>(reading & 0xFF));
            addByte(static_cast<std::uint8_t>((reading >> 8) & 0xFF));
        }
        ++m_frames;
    }
    [[nodiscard]] std::uint64_t value() const { return m_hash; }
    [[nodiscard]] qint64 frames() const { return m_frames; }

private:
    void addByte(std::uint8_t byte)
    {
        m_hash ^= byte;
        m_hash *= 0x100000001B3ULL;
    }

    std::uint64_t m_hash = 0xCBF29CE484222325ULL;
    qint64 m_frames = 0;
};

// What the window's frame observer saw: every delivered frame, its digest,
// and how often the unit's count did not follow on from the frame before.
class ShownFrames {
public:
    void see(const FrameBytes &payload)
    {
        const Readings readings = decodeReadings(payload);
        if (m_digest.frames() > 0 && readings[0] != ((m_lastCount + 1) & 0xFFFF))
            ++m_countGaps;
        m_lastCount = readings[0];
        m_digest.add(readings);
    }
    [[nodiscard]] qint64 count() const { return m_digest.frames(); }
    [[nodiscard]] const SequenceDigest &digest() const { return m_digest; }
    [[nodiscard]] qint64 countGaps() const { return m_countGaps; }

private:
    SequenceDigest m_digest;
    Reading m_lastCount = 0;
    qint64 m_countGaps = 0;
};

// What the unit's record says it sent and received, read once at the end.
struct SentFrames {
    SequenceDigest digest;
    qint64 faults = 0;
    qint64 xoffReceived = 0;
};

SentFrames readRecord(const QString &path)
{
    SentFrames sent;
    QFile record(path);
    if (!record.open(QIODevice::ReadOnly))
        return sent;
    using Kind = sim::record::Entry::Kind;
    while (!record.atEnd()) {
        const std::optional<sim::record::Entry> entry = sim::record::parse(record.readLine().trimmed().toStdString());
        if (!entry)
            continue;
        if (entry->kind == Kind::Frame)
            sent.digest.add(entry->readings);
        else if (entry->isFault())
            ++sent.faults;
        else if (entry->kind == Kind::Command && entry->byte == sim::kXoff)
            ++sent.xoffReceived;
    }
    return sent;
}

bool sameSequence(const ShownFrames &shown, const SentFrames &sent)
{
    return sent.digest.frames() == shown.count() && sent.digest.value() == shown.digest().value();
}

// ---------------------------------------------------------------- the run

struct Snapshot {
    double wallSeconds = 0;
    double ownCpu = 0;
    double simCpu = 0;
    double displayCpu = 0;
    qint64 framesShown = 0;
    Memory memory;
    qint64 descriptors = 0;
};

struct Measurement {
    Snapshot begin;
    Snapshot end;
    qint64 peakSampledResidentKiB = 0;
    bool drainTimedOut = false;
};

// Steps the window through one run from timers inside the run's event pumps:
// warm-up, the measured interval, draining the line, Stop, and answering the
// "Unit Stopped" box.
class RunConductor : public QObject {
public:
    RunConductor(Main &window, const Options &options, const ShownFrames &shown, qint64 simPid, qint64 displayPid)
        : m_window(window), m_options(options), m_shown(shown), m_simPid(simPid), m_displayPid(displayPid)
    {
        connect(&m_tick, &QTimer::timeout, this, &RunConductor::onTick);
    }

    // Clicks Start; returns when the run has ended.
    Measurement conduct()
    {
        m_sinceStart.start();
        m_tick.start(kTickMs);
        button("cmdOpenLink")->click();
        m_tick.stop();
        m_answerer.reset();
        return m_measurement;
    }

private:
    enum class Phase { WarmingUp, Measuring, Draining, Stopping };

    Snapshot snapshot() const
    {
        return {static_cast<double>(m_sinceStart.nsecsElapsed()) / 1e9,
                ownCpuSeconds(),
                cpuSecondsOf(m_simPid),
                cpuSecondsOf(m_displayPid),
                m_shown.count(),
                ownMemory(),
                openDescriptors()};
    }

    void onTick()
    {
        if (!m_window.runInProgress())
            return;
        const double elapsed = static_cast<double>(m_sinceStart.elapsed()) / 1000;
        switch (m_phase) {
        case Phase::WarmingUp:
            if (elapsed >= m_options.warmupSeconds) {
                m_measurement.begin = snapshot();
                m_measurement.peakSampledResidentKiB = m_measurement.begin.memory.residentKiB;
                m_nextSample = elapsed + m_options.sampleEverySeconds;
                m_phase = Phase::Measuring;
            }
            break;
        case Phase::Measuring:
            if (elapsed >= m_nextSample) {
                sampleMemory(elapsed);
                m_nextSample += m_options.sampleEverySeconds;
            }
            if (elapsed >= m_options.warmupSeconds + m_options.seconds) {
                m_measurement.end = snapshot();
                noteResident(m_measurement.end.memory.residentKiB);
                m_phase = Phase::Draining;
                m_drainStarted = m_sinceStart.elapsed();
            }
            break;
        case Phase::Draining:
            drain();
            break;
        case Phase::Stopping:
            break;
        }
    }

    void sampleMemory(double elapsed)
    {
        const Memory memory = ownMemory();
        noteResident(memory.residentKiB);
        std::fprintf(stderr, "[%7.1f s] frames shown %lld, resident %lld KiB (peak %lld KiB), descriptors %lld\n",
                     elapsed, static_cast<long long>(m_shown.count()), static_cast<long long>(memory.residentKiB),
                     static_cast<long long>(memory.peakResidentKiB), static_cast<long long>(openDescriptors()));
    }

    void noteResident(qint64 kib)
    {
        m_measurement.peakSampledResidentKiB = std::max(m_measurement.peakSampledResidentKiB, kib);
    }

    // The unit sends a fixed number of frames; once none has come for a while
    // every frame it sent has been read, and Stop loses nothing.
    void drain()
    {
        const qint64 now = m_sinceStart.elapsed();
        if (m_shown.count() != m_framesAtLastTick) {
            m_framesAtLastTick = m_shown.count();
            m_lastFrameSeen = now;
        }
        const bool quiet = now - std::max(m_lastFrameSeen, m_drainStarted) >= kQuietBeforeStopMs;
        m_measurement.drainTimedOut = now - m_drainStarted >= kDrainLimitMs;
        if (!quiet && !m_measurement.drainTimedOut)
            return;
        m_phase = Phase::Stopping;
        // Only now: a poll during the measured interval would be measured too.
        m_answerer.emplace(std::chrono::milliseconds(20));
        button("cmdBreak")->click();
    }

    QPushButton *button(const char *name) const
    {
        return m_window.findChild<QPushButton *>(QString::fromLatin1(name));
    }

    Main &m_window;
    const Options &m_options;
    const ShownFrames &m_shown;
    qint64 m_simPid = 0;
    qint64 m_displayPid = 0;

    QTimer m_tick;
    std::optional<test::MessageAnswerer> m_answerer;
    QElapsedTimer m_sinceStart;
    Phase m_phase = Phase::WarmingUp;
    double m_nextSample = 0;
    qint64 m_drainStarted = 0;
    qint64 m_lastFrameSeen = 0;
    qint64 m_framesAtLastTick = 0;
    Measurement m_measurement;
};

void chooseFrequency250(Main &window)
{
    auto *list = window.findChild<QComboBox *>(QStringLiteral("cboCombo1"));
    const int index = list->findText(QStringLiteral("250"));
    list->setCurrentIndex(index);
    emit list->activated(index); // what a user's choice raises
}

bool waitUntilExposed(Main &window)
{
    QElapsedTimer waited;
    waited.start();
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) && waited.elapsed() < kStartupTimeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::processEvents();
    return window.windowHandle() && window.windowHandle()->isExposed();
}

// ---------------------------------------------------------------- the report

void report(const Options &options, const Measurement &m, const ShownFrames &shown, const SentFrames &sent)
{
    const double wall = m.end.wallSeconds - m.begin.wallSeconds;
    const double ownCpu = m.end.ownCpu - m.begin.ownCpu;
    const double simCpu = m.end.simCpu - m.begin.simCpu;
    const double displayCpu = m.end.displayCpu - m.begin.displayCpu;
    const qint64 framesInInterval = m.end.framesShown - m.begin.framesShown;
    const auto percent = [wall](double cpu) { return wall > 0 ? 100 * cpu / wall : 0.0; };
    const auto perThousand = [framesInInterval](double cpu) {
        return framesInInterval > 0 ? 1000 * cpu / static_cast<double>(framesInInterval) : 0.0;
    };
    const bool xcb = options.platform == Platform::Xcb;
    const qint64 lost = sent.digest.frames() - shown.count();

    std::printf("platform: %s\n", xcb ? "xcb (own Xvfb)" : "offscreen");
    std::printf("rate: %s\n", rateName(options.rate));
    std::printf("warm-up seconds: %.1f\n", options.warmupSeconds);
    std::printf("measured seconds: %.2f\n", wall);
    std::printf("frames sent: %lld\n", static_cast<long long>(sent.digest.frames()));
    std::printf("frames shown: %lld\n", static_cast<long long>(shown.count()));
    std::printf("frames lost: %lld\n", static_cast<long long>(lost));
    std::printf("shown sequence equals sent sequence: %s\n", sameSequence(shown, sent) ? "yes" : "no");
    std::printf("breaks in the unit's count: %lld\n", static_cast<long long>(shown.countGaps()));
    std::printf("faults in the record: %lld\n", static_cast<long long>(sent.faults));
    std::printf("XOFF sent by the host: %lld\n", static_cast<long long>(sent.xoffReceived));
    if (m.drainTimedOut)
        std::printf("line did not go quiet within %lld s before Stop\n", static_cast<long long>(kDrainLimitMs / 1000));
    std::printf("frames shown in measured interval: %lld (%.1f frames/s)\n", static_cast<long long>(framesInInterval),
                wall > 0 ? static_cast<double>(framesInInterval) / wall : 0.0);
    std::printf("process cpu: %.3f s, %.2f %% of one core, %.4f s per 1000 frames\n", ownCpu, percent(ownCpu),
                perThousand(ownCpu));
    if (xcb) {
        std::printf("x server cpu: %.3f s, %.2f %% of one core, %.4f s per 1000 frames\n", displayCpu,
                    percent(displayCpu), perThousand(displayCpu));
        std::printf("process + x server cpu: %.2f %% of one core, %.4f s per 1000 frames\n",
                    percent(ownCpu + displayCpu), perThousand(ownCpu + displayCpu));
    }
    std::printf("simulated unit cpu: %.3f s, %.2f %% of one core\n", simCpu, percent(simCpu));
    std::printf("resident KiB: at warm-up end %lld, final %lld, growth %lld, peak sampled %lld, peak (VmHWM) %lld\n",
                static_cast<long long>(m.begin.memory.residentKiB), static_cast<long long>(m.end.memory.residentKiB),
                static_cast<long long>(m.end.memory.residentKiB - m.begin.memory.residentKiB),
                static_cast<long long>(m.peakSampledResidentKiB), static_cast<long long>(m.end.memory.peakResidentKiB));
    std::printf("open descriptors: at warm-up end %lld, at end %lld\n", static_cast<long long>(m.begin.descriptors),
                static_cast<long long>(m.end.descriptors));
    std::fflush(stdout);
}

int run(int argc, char **argv)
{
    const std::optional<Options> options = parseOptions(argc, argv);
    if (!options)
        return 1;

    // Port entries of this run's own, never a user's.
    const test::PrivateUserDirs dirs;
    VirtualDisplay display;
    if (options->platform == Platform::Xcb) {
        if (!display.start()) {
            std::fprintf(stderr, "bench_window: cannot start Xvfb\n");
            return 1;
        }
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }

    QApplication app(argc, argv);
    const QString recordPath = dirs.temporaryPath() + QStringLiteral("/record.txt");
    SimulatedUnit unit(*options, recordPath);
    if (!unit.waitUntilReady()) {
        std::fprintf(stderr, "bench_window: the simulated unit did not come up (%s)\n", qPrintable(options->simPath));
        return 1;
    }

    Main window;
    ShownFrames shown;
    window.setFrameObserver([&shown](const FrameBytes &payload) { shown.see(payload); });
    window.show();
    if (!waitUntilExposed(window)) {
        std::fprintf(stderr, "bench_window: the window was never exposed\n");
        return 1;
    }
    chooseFrequency250(window);

    RunConductor conductor(window, *options, shown, unit.pid(), display.pid());
    const Measurement measurement = conductor.conduct();
    unit.stop(); // flushes and closes its record
    const SentFrames sent = readRecord(recordPath);
    report(*options, measurement, shown, sent);
    return sameSequence(shown, sent) ? 0 : 3;
}

} // namespace

} // namespace vantrel::bench

int main(int argc, char **argv)
{
    return vantrel::bench::run(argc, argv);
}
