#include "app/MainWindow.h"
#include "app/PixelTransfer.h"
#include "bench/support/BenchEnvironment.h"
#include "bench/support/WindowDriving.h"
#include "history/ChartWidget.h"
#include "history/HistoryWindow.h"
#include "history/RecordingPanel.h"
#include "link/LineFormat.h"
#include "link/Protocol.h"
#include "link/serve/CommandState.h"
#include "tests/support/MessageAnswerer.h"
#include "tests/support/PrivateUserDirs.h"
#include "tests/support/ProcessFigures.h"
#include "tests/support/RunDriver.h"
#include "tools/sim/RecordFormat.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTimer>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::bench {

namespace {

constexpr int kTickMs = 250;
// The line counts as drained once no frame has arrived for this long.
constexpr qint64 kQuietBeforeStopMs = 1500;
// Gives up waiting for the line to go quiet after this long, and stops anyway.
constexpr qint64 kDrainLimitMs = 30000;
constexpr int kStartupTimeoutMs = 10000;

// ---------------------------------------------------------------- options

// How the unit sends: paced at the frequency chosen in the window, back to
// back at the line rate, as fast as the pseudo-terminal takes frames, or not
// at all.
enum class Pacing { Frequency, Line, Flood, Silent };
enum class Platform { Offscreen, Xcb };
// The History window: closed throughout, open throughout, or open and closed
// by turns over the measured interval, each state's figures kept apart.
enum class HistoryShown { Closed, Open, ByTurns };

struct Options {
    double seconds = 20;
    double warmupSeconds = 5;
    double sampleEverySeconds = 5;
    Pacing pacing = Pacing::Line;
    int frequency = 250; // the item chosen in the window's list
    Platform platform = Platform::Offscreen;
    HistoryShown history = HistoryShown::Closed;
    double turnSeconds = 5;
    std::optional<QString> display; // an X server already running, e.g. ":13"
    QString simPath = QStringLiteral(VANTREL_SIM_PATH);
    // Where the window records the run (Record… in a hidden History
    // window), if anywhere; kStalledFifo is a FIFO whose reader never reads.
    std::optional<QString> recordTo;
};

const QString kStalledFifo = QStringLiteral("stalled-fifo");

void printUsage()
{
    std::puts("Usage: bench_window [options]\n"
              "\n"
              "Runs the real main window against the simulated unit and reports frames\n"
              "sent, shown and lost, CPU use, resident memory and open descriptors.\n"
              "\n"
              "  --seconds N        length of the measured interval (default 20)\n"
              "  --warmup N         seconds run before measuring starts (default 5)\n"
              "  --rate R           50, 100, 150, 200 or 250 (the unit paced at that\n"
              "                     frequency, chosen in the window), line (523.6\n"
              "                     frames/s, default), flood (as fast as the line takes\n"
              "                     frames: the window's ceiling) or silent (the unit\n"
              "                     never answers: Connecting)\n"
              "  --platform P       offscreen (default) or xcb (an X server; its CPU is\n"
              "                     counted too)\n"
              "  --display :N       with xcb: the X server already running on :N\n"
              "                     (default: start an Xvfb of its own)\n"
              "  --sample-every N   seconds between memory samples (default 5)\n"
              "  --history H        closed (default), open (the History window at\n"
              "                     1000 x 600, span 10 s, throughout) or turns (open\n"
              "                     and closed by turns, the figures of each apart)\n"
              "  --turn N           with turns: seconds of each turn (default 5)\n"
              "  --sim PATH         the simulated unit program\n"
              "  --record FILE      the window records the run to FILE from its start\n"
              "                     (Record... in the History window, kept hidden);\n"
              "                     stalled-fifo: to a FIFO whose reader never reads\n"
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

bool parseRate(std::string_view text, Options &options)
{
    for (const int frequency : {50, 100, 150, 200, 250})
        if (text == std::to_string(frequency)) {
            options.pacing = Pacing::Frequency;
            options.frequency = frequency;
            return true;
        }
    if (text == "line")
        options.pacing = Pacing::Line;
    else if (text == "flood")
        options.pacing = Pacing::Flood;
    else if (text == "silent")
        options.pacing = Pacing::Silent;
    else
        return false;
    return true;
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
        } else if (name == "--turn" && (number = positiveNumber(value))) {
            options.turnSeconds = *number;
        } else if (name == "--history" && (text == "closed" || text == "open" || text == "turns")) {
            options.history = text == "closed" ? HistoryShown::Closed
                              : text == "open" ? HistoryShown::Open
                                               : HistoryShown::ByTurns;
        } else if (name == "--rate" && parseRate(text, options)) {
        } else if (name == "--platform" && (text == "offscreen" || text == "xcb")) {
            options.platform = text == "xcb" ? Platform::Xcb : Platform::Offscreen;
        } else if (name == "--display" && text.starts_with(':')) {
            options.display = QString::fromLocal8Bit(value);
        } else if (name == "--sim") {
            options.simPath = QString::fromLocal8Bit(value);
        } else if (name == "--record" && !text.empty()) {
            options.recordTo = QString::fromLocal8Bit(value);
        } else {
            std::fprintf(stderr, "bench_window: bad option %s %s (see --help)\n", argv[i - 1], value);
            return std::nullopt;
        }
    }
    return options;
}

double framesPerSecond(const Options &options)
{
    switch (options.pacing) {
    case Pacing::Frequency:
        return options.frequency;
    case Pacing::Line:
        return kLineRateFramesPerSecond;
    case Pacing::Flood:
    case Pacing::Silent:
        break;
    }
    return 0;
}

std::string rateName(const Options &options)
{
    switch (options.pacing) {
    case Pacing::Frequency:
        return std::to_string(options.frequency) + " Hz";
    case Pacing::Line:
        return "line rate (523.6 frames/s)";
    case Pacing::Flood:
        return "flood (as fast as the line takes frames)";
    case Pacing::Silent:
        break;
    }
    return "silent unit (Connecting)";
}

// ---------------------------------------------------------------- the environment

// The simulated unit, started with a record file. Its standard error goes
// straight to ours, and nothing it prints is kept, so a long run holds no
// growing buffer of the unit's output.
class SimulatedUnit {
public:
    SimulatedUnit(const Options &options, const QString &recordPath)
    {
        QStringList arguments{QStringLiteral("--port"), QStringLiteral("2"), QStringLiteral("--exit-on-stdin-eof")};
        if (options.pacing == Pacing::Flood) {
            // No record: at this pace it would grow by hundreds of megabytes.
            // The frames shown are checked against the unit's count instead.
            arguments << QStringLiteral("--flood");
        } else {
            if (options.pacing == Pacing::Line)
                arguments << QStringLiteral("--line-rate");
            // A fixed number of frames, a little more than the run needs, so
            // that the unit falls silent by itself and the line can be drained
            // before Stop: every frame sent then has had its chance to be shown.
            const double frames = std::ceil(framesPerSecond(options) * (options.warmupSeconds + options.seconds + 2));
            arguments << QStringLiteral("--frames") << QString::number(static_cast<qint64>(frames))
                      << QStringLiteral("--record") << recordPath;
        }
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

// What the window's stream of frames delivered: every frame, its digest,
// and how often the unit's count did not follow on from the frame before.
class ShownFrames : public FrameSink {
public:
    void receive(const ReceivedFrame &frame) override
    {
        const Readings &readings = frame.readings;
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
    using Kind = sim::recordline::Entry::Kind;
    while (!record.atEnd()) {
        const std::optional<sim::recordline::Entry> entry =
            sim::recordline::parse(record.readLine().trimmed().toStdString());
        if (!entry)
            continue;
        if (entry->kind == Kind::Frame)
            sent.digest.add(entry->readings);
        else if (entry->isFault())
            ++sent.faults;
        else if (entry->kind == Kind::Command && entry->byte == serve::kXoff)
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
    test::Memory memory;
    qint64 descriptors = 0;
    qint64 mainThreadWakeUps = 0; // voluntary context switches of the window's thread
};

// Process and X server CPU, and wall time, over the turns of one state.
struct TurnFigures {
    double wallSeconds = 0;
    double processCpu = 0;
    double displayCpu = 0;
    int turns = 0;
};

struct Measurement {
    Snapshot begin;
    Snapshot end;
    TurnFigures historyOpen;
    TurnFigures historyClosed;
    qint64 peakSampledResidentKiB = 0;
    bool drainTimedOut = false;
};

// Steps the window through one run from timers inside the run's event pumps:
// warm-up, the measured interval, draining the line, Stop, and answering the
// "Unit Stopped" box.
class RunConductor : public QObject {
public:
    RunConductor(Main &window, const Options &options, const ShownFrames &shown, qint64 simPid, qint64 displayPid,
                 history::HistoryWindow *history, std::optional<QString> recordPath)
        : m_window(window), m_options(options), m_shown(shown), m_simPid(simPid), m_displayPid(displayPid),
          m_history(history), m_recordPath(std::move(recordPath))
    {
        m_tick.setSingleShot(true);
        m_tick.setTimerType(Qt::PreciseTimer); // a coarse one may come early, and wake once more
        connect(&m_tick, &QTimer::timeout, this, &RunConductor::onTick);
    }

    // Clicks Start; returns when the run has ended.
    Measurement conduct()
    {
        m_sinceStart.start();
        m_tick.start(nextTickMs());
        clickStart(m_window);
        m_tick.stop();
        m_answerer.reset();
        return m_measurement;
    }

private:
    enum class Phase { WarmingUp, Measuring, Draining, Stopping };

    Snapshot snapshot() const
    {
        return {static_cast<double>(m_sinceStart.nsecsElapsed()) / 1e9,
                test::ownCpuSeconds(),
                test::cpuSecondsOf(m_simPid),
                test::cpuSecondsOf(m_displayPid),
                m_shown.count(),
                test::ownMemory(),
                test::openDescriptors(),
                test::ownThreadVoluntarySwitches()};
    }

    void onTick()
    {
        if (m_window.runInProgress())
            advance();
        m_tick.start(nextTickMs());
    }

    // A silent unit's run is measured for how often the window's thread
    // wakes: then the conductor's own ticks come only when a phase, a turn
    // or a memory sample is due, not every kTickMs.
    int nextTickMs() const
    {
        if (m_options.pacing != Pacing::Silent || m_phase == Phase::Draining || m_phase == Phase::Stopping)
            return kTickMs;
        const double end = m_options.warmupSeconds + m_options.seconds;
        double due = m_phase == Phase::WarmingUp ? m_options.warmupSeconds : std::min(m_nextSample, end);
        if (m_phase == Phase::Measuring && m_options.history == HistoryShown::ByTurns)
            due = std::min(due, m_nextTurn);
        const double elapsed = static_cast<double>(m_sinceStart.elapsed()) / 1000;
        return std::max(1, static_cast<int>(std::ceil((due - elapsed) * 1000)));
    }

    void advance()
    {
        if (m_recordPath && !m_recordingStarted) {
            m_recordingStarted = true;
            // Found, not shown: the History window stays as the options left it.
            m_window.findChild<history::RecordingPanel *>()->record(*m_recordPath);
        }
        const double elapsed = static_cast<double>(m_sinceStart.elapsed()) / 1000;
        switch (m_phase) {
        case Phase::WarmingUp:
            if (elapsed >= m_options.warmupSeconds) {
                m_measurement.begin = snapshot();
                m_turnBegin = m_measurement.begin;
                m_nextTurn = elapsed + m_options.turnSeconds;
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
            if (m_options.history == HistoryShown::ByTurns && elapsed >= m_nextTurn) {
                endTurn();
                m_nextTurn += m_options.turnSeconds;
            }
            if (elapsed >= m_options.warmupSeconds + m_options.seconds) {
                if (m_options.history == HistoryShown::ByTurns)
                    endTurn();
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

    // Books the turn that ends to the state it had, and turns the History window over.
    void endTurn()
    {
        const Snapshot now = snapshot();
        const bool open = m_history->isVisible();
        TurnFigures &figures = open ? m_measurement.historyOpen : m_measurement.historyClosed;
        figures.wallSeconds += now.wallSeconds - m_turnBegin.wallSeconds;
        figures.processCpu += now.ownCpu - m_turnBegin.ownCpu;
        figures.displayCpu += now.displayCpu - m_turnBegin.displayCpu;
        ++figures.turns;
        if (open)
            m_history->hide();
        else
            m_history->show();
        m_turnBegin = snapshot();
    }

    void sampleMemory(double elapsed)
    {
        const test::Memory memory = test::ownMemory();
        noteResident(memory.residentKiB);
        std::fprintf(stderr, "[%7.1f s] frames shown %lld, resident %lld KiB (peak %lld KiB), descriptors %lld\n",
                     elapsed, static_cast<long long>(m_shown.count()), static_cast<long long>(memory.residentKiB),
                     static_cast<long long>(memory.peakResidentKiB), static_cast<long long>(test::openDescriptors()));
    }

    void noteResident(qint64 kib)
    {
        m_measurement.peakSampledResidentKiB = std::max(m_measurement.peakSampledResidentKiB, kib);
    }

    // The unit sends a fixed number of frames; once none has come for a while
    // every frame it sent has been read, and Stop loses nothing. A flooding
    // unit never falls silent: it is stopped at once, and what it sent after
    // the last frame shown is not counted as lost.
    void drain()
    {
        if (m_options.pacing != Pacing::Flood && !lineDrained())
            return;
        m_phase = Phase::Stopping;
        // Only now: a poll during the measured interval would be measured too.
        m_answerer.emplace(std::chrono::milliseconds(20));
        test::clickStop(m_window);
    }

    bool lineDrained()
    {
        const qint64 now = m_sinceStart.elapsed();
        if (m_shown.count() != m_framesAtLastTick) {
            m_framesAtLastTick = m_shown.count();
            m_lastFrameSeen = now;
        }
        m_measurement.drainTimedOut = now - m_drainStarted >= kDrainLimitMs;
        return now - std::max(m_lastFrameSeen, m_drainStarted) >= kQuietBeforeStopMs || m_measurement.drainTimedOut;
    }

    Main &m_window;
    const Options &m_options;
    const ShownFrames &m_shown;
    qint64 m_simPid = 0;
    qint64 m_displayPid = 0;
    history::HistoryWindow *m_history;
    std::optional<QString> m_recordPath;
    bool m_recordingStarted = false;

    QTimer m_tick;
    std::optional<test::MessageAnswerer> m_answerer;
    QElapsedTimer m_sinceStart;
    Phase m_phase = Phase::WarmingUp;
    double m_nextSample = 0;
    double m_nextTurn = 0;
    Snapshot m_turnBegin;
    qint64 m_drainStarted = 0;
    qint64 m_lastFrameSeen = 0;
    qint64 m_framesAtLastTick = 0;
    Measurement m_measurement;
};

// ---------------------------------------------------------------- the report

void report(const Options &options, const Measurement &m, const ShownFrames &shown, const SentFrames &sent,
            const Main &window)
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
    const bool recorded = options.pacing != Pacing::Flood;
    const qint64 lost = recorded ? sent.digest.frames() - shown.count() : shown.countGaps();

    std::printf("platform: %s\n", !xcb ? "offscreen" : options.display ? "xcb (running Xvfb)" : "xcb (own Xvfb)");
    std::printf("rate: %s\n", rateName(options).c_str());
    std::printf("warm-up seconds: %.1f\n", options.warmupSeconds);
    std::printf("measured seconds: %.2f\n", wall);
    if (recorded)
        std::printf("frames sent: %lld\n", static_cast<long long>(sent.digest.frames()));
    else
        std::printf("frames sent: not recorded (flood: frames lost are the breaks in the unit's count)\n");
    std::printf("frames shown: %lld\n", static_cast<long long>(shown.count()));
    std::printf("frames lost: %lld\n", static_cast<long long>(lost));
    if (recorded)
        std::printf("shown sequence equals sent sequence: %s\n", sameSequence(shown, sent) ? "yes" : "no");
    std::printf("breaks in the unit's count: %lld\n", static_cast<long long>(shown.countGaps()));
    if (recorded) {
        std::printf("faults in the record: %lld\n", static_cast<long long>(sent.faults));
        std::printf("XOFF sent by the host: %lld\n", static_cast<long long>(sent.xoffReceived));
    }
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
    if (options.history == HistoryShown::ByTurns) {
        const auto turnPercent = [](const TurnFigures &f, double cpu) {
            return f.wallSeconds > 0 ? 100 * cpu / f.wallSeconds : 0.0;
        };
        for (const auto &[name, f] : {std::pair{"open", m.historyOpen}, std::pair{"closed", m.historyClosed}})
            std::printf("with the History window %s: process %.2f %%, x server %.2f %%, sum %.2f %% of one core "
                        "over %d turns of %.1f s\n",
                        name, turnPercent(f, f.processCpu), turnPercent(f, f.displayCpu),
                        turnPercent(f, f.processCpu + f.displayCpu), f.turns, options.turnSeconds);
        const auto sum = [&](const TurnFigures &f) { return turnPercent(f, f.processCpu + f.displayCpu); };
        std::printf("the History window open adds: %.2f %% of one core\n", sum(m.historyOpen) - sum(m.historyClosed));
    }
    std::printf("simulated unit cpu: %.3f s, %.2f %% of one core\n", simCpu, percent(simCpu));
    const qint64 wakeUps = m.end.mainThreadWakeUps - m.begin.mainThreadWakeUps;
    std::printf("window thread wake-ups (voluntary context switches): %lld, %.1f a second\n",
                static_cast<long long>(wakeUps), wall > 0 ? static_cast<double>(wakeUps) / wall : 0.0);
    std::printf("resident KiB: at warm-up end %lld, final %lld, growth %lld, peak sampled %lld, peak (VmHWM) %lld\n",
                static_cast<long long>(m.begin.memory.residentKiB), static_cast<long long>(m.end.memory.residentKiB),
                static_cast<long long>(m.end.memory.residentKiB - m.begin.memory.residentKiB),
                static_cast<long long>(m.peakSampledResidentKiB), static_cast<long long>(m.end.memory.peakResidentKiB));
    std::printf("open descriptors: at warm-up end %lld, at end %lld\n", static_cast<long long>(m.begin.descriptors),
                static_cast<long long>(m.end.descriptors));
    if (options.recordTo) {
        const history::RecordingSession &recording = window.recording();
        std::printf("recording: %s\n", qPrintable(recording.progressText()));
        if (const QString notice = window.findChild<QLabel *>(QStringLiteral("Notice"))->text(); !notice.isEmpty())
            std::printf("recording notice: %s\n", qPrintable(notice));
    }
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
        if (!display.start(options->display)) {
            std::fprintf(stderr, "bench_window: no X server (Xvfb did not start, or none on --display)\n");
            return 1;
        }
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }

    sendPixelsThroughTheConnection(); // as the program does
    QApplication app(argc, argv);
    const QString recordPath = dirs.temporaryPath() + QStringLiteral("/record.txt");
    SimulatedUnit unit(*options, recordPath);
    if (!unit.waitUntilReady()) {
        std::fprintf(stderr, "bench_window: the simulated unit did not come up (%s)\n", qPrintable(options->simPath));
        return 1;
    }

    ShownFrames shown;
    Main window;
    window.frameStream().add(shown);
    window.show();
    if (!waitUntilExposed(window)) {
        std::fprintf(stderr, "bench_window: the window was never exposed\n");
        return 1;
    }
    chooseFrequency(window, options->frequency);

    history::HistoryWindow *history = nullptr;
    if (options->history != HistoryShown::Closed) {
        history = &window.showHistory();
        history->resize(1000, 600);
        history->chart().setSpan(10'000'000);
    }
    // A FIFO that is opened for reading and never read: the recording's
    // buffer fills, and the recording, not the run, must stop.
    std::optional<QString> recordTo = options->recordTo;
    int stalledReader = -1;
    if (recordTo == kStalledFifo) {
        recordTo = dirs.temporaryPath() + QStringLiteral("/stalled.fifo");
        const QByteArray fifo = QFile::encodeName(*recordTo);
        if (::mkfifo(fifo.constData(), 0600) != 0 ||
            (stalledReader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
            std::fprintf(stderr, "bench_window: cannot make the FIFO %s\n", fifo.constData());
            return 1;
        }
    }
    if (recordTo && !history)
        window.showHistory().hide(); // made for its Record…, never painted

    RunConductor conductor(window, *options, shown, unit.pid(), display.pid(), history, recordTo);
    const Measurement measurement = conductor.conduct();
    unit.stop(); // flushes and closes its record
    const SentFrames sent = readRecord(recordPath);
    report(*options, measurement, shown, sent, window);
    if (stalledReader >= 0)
        ::close(stalledReader);
    const bool nothingLost = options->pacing == Pacing::Flood ? shown.countGaps() == 0 : sameSequence(shown, sent);
    return nothingLost ? 0 : 3;
}

} // namespace

} // namespace vantrel::bench

int main(int argc, char **argv)
{
    return vantrel::bench::run(argc, argv);
}
