// vantrel-sim: a simulated Vantrel IMU on a pseudo-terminal, for trying the
// window without hardware and for the end-to-end tests and benchmarks.
// `vantrel-sim --help` describes the options and the record file format.

#include "link/ports/PortRegistration.h"
#include "tools/sim/Options.h"
#include "link/serve/PseudoTerminal.h"
#include "tools/sim/RecordFile.h"
#include "tools/sim/RecordFormat.h"
#include "tools/sim/ServeLoop.h"
#include "tools/sim/SimulatedImu.h"
#include "tools/sim/StopSignals.h"

#include <QFile>

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <variant>
#include <vector>

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

std::uint32_t seedFromClock()
{
    return static_cast<std::uint32_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

int serve(const vantrel::sim::SimOptions &options)
{
    using namespace vantrel::sim;
    // Before anything else, so a stop signal during start-up waits for the loop.
    const StopSignals stopSignals;
    vantrel::serve::PseudoTerminal line;
    const vantrel::PortRegistration entry(options.port, QFile::decodeName(line.slavePath().c_str()),
                                          QStringLiteral("vantrel-sim"));
    RecordFile record(options.recordPath);
    const std::uint32_t seed = options.seed.value_or(seedFromClock());
    record.write(record::seed(seed));
    record.flush();
    SimulatedImu unit(options, seed);

    std::printf("vantrel-sim: serving port %d on %s\n", options.port, line.slavePath().c_str());
    std::fflush(stdout);

    ServeLoop loop(line, unit, record, stopSignals, options);
    if (loop.run() == ServeLoop::Ending::LineFailed) {
        std::fprintf(stderr, "vantrel-sim: the pseudo-terminal failed\n");
        return kExitFailure;
    }
    return 0;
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
    if (const auto *error = std::get_if<UsageError>(&parsed)) {
        std::fprintf(stderr, "vantrel-sim: %s\nTry vantrel-sim --help.\n", error->message.c_str());
        return kExitUsage;
    }
    try {
        return serve(std::get<SimOptions>(parsed));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "vantrel-sim: %s\n", error.what());
        return kExitFailure;
    }
}
