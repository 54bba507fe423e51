// vantrel-sim: a simulated Vantrel IMU on a pseudo-terminal, for trying the
// window without hardware and for the end-to-end tests and benchmarks.
// `vantrel-sim --help` describes the options and the record file format.

#include "link/ports/PortRegistration.h"
#include "link/serve/HostWatch.h"
#include "link/serve/PseudoTerminal.h"
#include "record/RecordingLoad.h"
#include "tools/sim/Background.h"
#include "tools/sim/Options.h"
#include "tools/sim/RecordFile.h"
#include "tools/sim/RecordFormat.h"
#include "tools/sim/ServeLoop.h"
#include "tools/sim/SimulatedImu.h"
#include "tools/sim/StopSignals.h"

#include <QFile>

#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace {

constexpr int kExitFailure = 1;
// Also returned for a recording that cannot be replayed.
constexpr int kExitUsage = 2;

// Keeps the low 32 bits of the clock count, which change fastest, so runs started at different
// moments normally get different seeds.
std::uint32_t seedFromClock()
{
    return static_cast<std::uint32_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

// The recording to replay, read whole before the port is registered, so a
// file it cannot play is refused before a host could see the unit.
std::optional<std::vector<vantrel::record::CsvRow>> replayedFrames(const std::string &path)
{
    using namespace vantrel::record;
    std::vector<CsvRow> frames;
    LoadProgress progress;
    // Rows arrive in batches and are appended in order, so frames holds the recording in sequence
    // once the load returns.
    const LoadResult result = loadRecording(
        QFile::decodeName(path.c_str()), {},
        [&frames](std::span<const CsvRow> rows) { frames.insert(frames.end(), rows.begin(), rows.end()); }, progress);
    if (result.outcome != LoadResult::Outcome::Loaded) {
        std::fprintf(stderr, "vantrel-sim: %s\n", qPrintable(result.error));
        return std::nullopt;
    }
    // A recording can load and still carry a note; it goes to stderr and the replay goes ahead.
    if (const QString note = loadNote(QFile::decodeName(path.c_str()), result); !note.isEmpty())
        std::fprintf(stderr, "vantrel-sim: %s\n", qPrintable(note));
    return frames;
}

// Builds the unit and its surroundings, announces them and runs the loop to its end. The locals
// are destroyed in reverse order, so the port entry goes before the pseudo-terminal it names, and
// the signal mask is restored last.
int serve(const vantrel::sim::SimOptions &options, const std::function<void()> &ready)
{
    using namespace vantrel::sim;
    std::optional<std::vector<vantrel::record::CsvRow>> replayed;
    if (!options.replayPath.empty()) {
        replayed = replayedFrames(options.replayPath);
        if (!replayed)
            return kExitUsage;
    }
    // Before anything else, so a stop signal during start-up waits for the loop.
    const StopSignals stopSignals;
    vantrel::serve::PseudoTerminal line;
    vantrel::serve::HostWatch hosts(line);
    const vantrel::PortRegistration entry(options.port, QFile::decodeName(line.slavePath().c_str()),
                                          QStringLiteral("vantrel-sim"));
    RecordFile record(options.recordPath);
    // The seed is recorded even when it came from the clock, so a run can be repeated by passing
    // the recorded value as an option.
    const std::uint32_t seed = options.seed.value_or(seedFromClock());
    record.write(recordline::seed(seed));
    record.write(truthLines(options.atRest));
    if (options.calibration.given)
        record.write(truthRecord(options.calibration));
    // The opening lines are flushed before the port is announced and ready() runs.
    record.flush();
    // This empties the vector but leaves the optional engaged, so code further down tests
    // replayPath to tell whether this is a replay.
    SimulatedImu unit = replayed ? SimulatedImu(options, seed, std::move(*replayed)) : SimulatedImu(options, seed);

    std::printf("vantrel-sim: serving port %d on %s\n", options.port, line.slavePath().c_str());
    // Stdout is usually fully buffered when it is a pipe; without the flush, a program waiting for
    // this line could see nothing until exit.
    std::fflush(stdout);
    // Reached only once the port entry, the record and the unit exist. A refused recording or an
    // exception during start-up leaves without calling it.
    ready();

    ServeLoop loop(line, hosts, unit, record, stopSignals, options);
    const ServeLoop::Ending ending = loop.run();
    if (!options.replayPath.empty())
        std::printf("vantrel-sim: %llu range or frequency bytes ignored\n",
                    static_cast<unsigned long long>(unit.settingsIgnored()));
    // Every other ending, such as a requested stop, counts as success and returns 0.
    if (ending == ServeLoop::Ending::LineFailed) {
        std::fprintf(stderr, "vantrel-sim: the pseudo-terminal failed\n");
        return kExitFailure;
    }
    return 0;
}

// Turns an exception into a message and exit status 1. By the time the handler prints, the locals
// of serve() are already destroyed, the port entry among them.
int serveReportingErrors(const vantrel::sim::SimOptions &options, const std::function<void()> &ready)
{
    try {
        return serve(options, ready);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "vantrel-sim: %s\n", error.what());
        return kExitFailure;
    }
}

} // namespace

int main(int argc, char **argv)
{
    using namespace vantrel::sim;
    const ParseResult parsed = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (std::holds_alternative<HelpRequested>(parsed)) {
        std::fputs(usageText().c_str(), stdout);
        return 0;
    }
    if (std::holds_alternative<VersionRequested>(parsed)) {
        std::puts("vantrel-sim " VANTREL_VERSION);
        return 0;
    }
    if (const auto *error = std::get_if<UsageError>(&parsed)) {
        std::fprintf(stderr, "vantrel-sim: %s\nRun vantrel-sim --help for more.\n", error->message.c_str());
        return kExitUsage;
    }
    if (const auto *stop = std::get_if<StopRequested>(&parsed))
        return stopServing(stop->port);
    // The other outcomes have returned by now, and std::get would throw if one were left. The
    // reference points into parsed, which lives until main returns.
    const SimOptions &options = std::get<SimOptions>(parsed);
    if (options.background)
        return serveInBackground(
            [&options](const std::function<void()> &ready) { return serveReportingErrors(options, ready); });
    // In the foreground nobody waits for the start, so ready does nothing.
    return serveReportingErrors(options, [] {});
}
