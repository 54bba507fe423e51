#pragma once

// The simulated unit's command line: what it serves, how fast it sends, which
// faults it injects and where it records what it did.

#include "tools/sim/CalibrationTruth.h"
#include "tools/sim/SignalModel.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vantrel::sim {

enum class Pacing {
    Frequency, // one frame per period of the frequency the host chose
    LineRate,  // frames back to back, as fast as 115200 bit/s carries them
    Flood,     // as fast as the pseudo-terminal takes them
};

// The largest burst --garbage-size allows.
inline constexpr std::size_t kMostGarbageBytes = 1024 * 1024;

// Each "every N" fault hits frames N, 2N, 3N, ... (counted from 1); 0 is off.
struct FaultPlan {
    int strayEvery = 0;
    int dropByteEvery = 0;
    int badEndEvery = 0;
    int flowBytesEvery = 0;
    int garbageEvery = 0;
    std::size_t garbageSize = 4096;
    int loseEvery = 0; // frames N, 2N, ... and the loseFrames - 1 after each are not sent
    int loseFrames = 1;
};

struct SimOptions {
    int port = 2;
    std::optional<std::uint32_t> seed; // none: taken from the clock
    std::optional<std::uint64_t> frameLimit;
    std::optional<std::uint64_t> hangupAfter;
    Pacing pacing = Pacing::Frequency;
    FaultPlan faults;
    std::string recordPath;
    std::string replayPath; // none: readings are generated
    double speed = 1.0;     // of a replay at its recorded times
    bool loop = false;
    bool exitOnStdinEof = false;
    bool background = false; // return to the shell once the port is served
    SignalPlan atRest;       // channels at rest, playing tones, noise, a walk
    CalibrationTruth calibration;
};

struct HelpRequested {};
struct VersionRequested {};
// End the unit that serves the port.
struct StopRequested {
    int port = 2;
};
struct UsageError {
    std::string message;
};

using ParseResult = std::variant<SimOptions, HelpRequested, VersionRequested, StopRequested, UsageError>;

// Accepts "--name value" and "--name=value".
ParseResult parseOptions(const std::vector<std::string> &arguments);
std::string usageText();

} // namespace vantrel::sim
