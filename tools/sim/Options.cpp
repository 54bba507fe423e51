/*
 * Turns the simulated unit's command line into one of the alternatives of ParseResult, and holds
 * the help text that describes it. parseOptions keeps two tables keyed by option name: setters
 * that check and store a value, and pointers to switches that take none. One pass over the
 * arguments fills a local SimOptions through these tables and stops at the first error or at a
 * request for help or the version. Rules between options are checked only after that pass, so the
 * order of arguments doesn't matter to them. Setters only report success or failure; the pass
 * words the message.
 */
#include "tools/sim/Options.h"

#include "link/serve/CommandState.h"

#include <charconv>
#include <functional>
#include <map>

namespace vantrel::sim {

namespace {

// Both ends are accepted. The help text spells out 0.1 and 100 by hand, so a change here has to be
// made there as well.
constexpr double kSlowestSpeed = 0.1;
constexpr double kFastestSpeed = 100.0;

// Succeeds only if the whole text is one number, and writes `out` only then, so a refused value
// leaves the caller's default in place. All three numeric parameters deduce Number, so callers
// whose field is not of the literals' type have to name it explicitly.
template <typename Number>
bool parseNumber(const std::string &text, Number lowest, Number highest, Number &out)
{
    Number value{};
    // from_chars ignores the locale, so a decimal point is read the same everywhere. It skips no
    // leading blanks and takes no plus sign: " 5" and "+5" fail.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Comparing `end` with the end of the text refuses trailing characters: "250ms" parses as 250
    // but stops at the m. Empty text and a number too large for the type come back as errors, so
    // 3000000000 for a 32-bit int is refused instead of wrapping.
    if (error != std::errc() || end != text.data() + text.size() || value < lowest || value > highest)
        return false;
    out = value;
    return true;
}

} // namespace

// Only the default range and frequency are taken from the constants in serve, so they follow a
// change there. The other defaults and limits, such as port 2, bursts of 4096 bytes and speed 1,
// are plain text and have to be kept in step with Options.h and the setters below.
std::string usageText()
{
    // The 523.6 frames a second for --line-rate is 115200 bit/s divided by 220, a 22-byte frame at
    // 10 bits a byte.
    return std::string("Usage: vantrel-sim [options]\n"
                       "\n"
                       "Plays a Vantrel IMU on a pseudo-terminal registered as port N for this session\n"
                       "(the entry comN in $XDG_RUNTIME_DIR/vantrel-mixer/; see vantrel-ports --help).\n"
                       "Prints one line when ready:\n"
                       "  vantrel-sim: serving port N on /dev/pts/M\n"
                       "Idle until the host sends 0x23; then it streams 22-byte frames until 0x20.\n"
                       "Range bytes 0x25-0x28 (1.5g, 2g, 4g, 6g) and frequency bytes 0x29-0x2D\n"
                       "(50, 100, 150, 200, 250 Hz) take effect at once; until one comes the unit\n"
                       "runs at ") +
           std::string(writtenForm(serve::kDefaultRange)) + " and " +
           std::string(writtenForm(serve::kDefaultFrequency)) +
           " Hz. XOFF (0x13) holds its output until XON\n"
           "(0x11). Other bytes are ignored. Ends on SIGINT, SIGTERM or SIGHUP, removing\n"
           "its port entry; refuses a port that another running program serves or that a\n"
           "user has mapped, and refuses to start with no usable runtime directory.\n"
           "\n"
           "The count rises by one a frame from 0 and wraps at 65536. The sensor readings\n"
           "are 10-bit values that sway smoothly and never hold the bytes 0x11, 0x13, 0x41\n"
           "or 0x5A (only --flow-bytes-every puts them in); the count holds every value.\n"
           "\n"
           "Options:\n"
           "  --port N              serve port N (default 2)\n"
           "  --seed S              random seed, for a repeatable run (default: from the clock)\n"
           "  --frames N            stop sending after N frames, but keep serving commands\n"
           "  --line-rate           send frames back to back at 115200 bit/s (523.6 frames/s),\n"
           "                        whatever the frequency\n"
           "  --flood               send frames as fast as the pseudo-terminal takes them\n"
           "  --record FILE         write a line for every event to FILE (format below)\n"
           "  --replay FILE         send the frames of a recording (a CSV file as\n"
           "                        vantrel-capture and the window's Record... write it)\n"
           "                        instead of generated ones, at their recorded times;\n"
           "                        each 0x23 plays it from its first frame, and at its\n"
           "                        end the unit sends nothing more. Range and frequency\n"
           "                        bytes change nothing: the record lists them, and on\n"
           "                        ending it prints \"vantrel-sim: N range or frequency\n"
           "                        bytes ignored\". A file that is not such a recording\n"
           "                        is refused at once, with exit status 2\n"
           "  --speed X             replay X times faster (0.1 to 100; default 1)\n"
           "  --loop                replay again from the first frame at the end\n"
           "  --exit-on-stdin-eof   also end when standard input reaches end of file\n"
           "  --background          return to the shell once port N is served, the ready\n"
           "                        line printed, and go on serving in the background (in\n"
           "                        a session of its own, its output discarded)\n"
           "  --stop                end the simulated unit that serves port N, such as one\n"
           "                        started with --background, and return once it has\n"
           "  --help                show this text\n"
           "  --version             show the version\n"
           "\n"
           "Options that do not combine: --line-rate with --flood; --speed with either\n"
           "of them; --speed and --loop need --replay. --frames, --seed, the faults and\n"
           "--record work on replayed frames as on generated ones (a replayed frame keeps\n"
           "its recorded count).\n"
           "\n" +
           truthUsage() +
           "\n"
           "Faults (each N counts frames from 1: frames N, 2N, 3N, ... are hit):\n"
           "  --stray-every N       1 to 4 stray bytes after every Nth frame\n"
           "  --drop-byte-every N   every Nth frame loses one payload byte (a receiver also\n"
           "                        loses the frame after it, whose start marker it takes\n"
           "                        for the end marker)\n"
           "  --bad-end-every N     every Nth frame ends in a byte other than 0x5A\n"
           "  --flow-bytes-every N  every Nth frame has Mag X, Mag Y, MagZ, Acc X of\n"
           "                        0x4141, 0x5A5A, 0x1313, 0x1111 (sent intact; a host whose\n"
           "                        driver does XON/XOFF receives it short)\n"
           "  --garbage-every N     a burst of garbage after every Nth frame\n"
           "  --garbage-size BYTES  size of each burst (default 4096)\n"
           "  --lose-every N        every Nth frame is not sent at all, as if lost on the\n"
           "                        way: its count is skipped\n"
           "  --lose-frames K       with --lose-every, K frames in a row from each Nth are\n"
           "                        lost (1 to N - 1; default 1)\n"
           "  --hangup-after N      after N frames, once the host has read them (at most 1 s),\n"
           "                        close the line as if the cable were pulled, and end\n"
           "Stray bytes and garbage never hold 0x41, 0x11 or 0x13, so they never start a\n"
           "false frame and the frame after them arrives intact. Paced modes send no faster\n"
           "than 115200 bit/s, garbage included.\n"
           "\n"
           "Channels at rest (each option again for more; NAME a channel as the recording\n"
           "names it, \"Acc X\", not Count). A channel given any of these reads 512 plus\n"
           "their sum, rounded to counts, instead of swaying; t counts one period a frame\n"
           "from 0 at the first, lost frames included:\n"
           "  --tone NAME:HZ:A      a tone: A sin(2 pi HZ t) counts\n"
           "  --noise NAME:SIGMA    white noise of standard deviation SIGMA counts\n"
           "  --walk NAME:K         a random walk: a step of K sqrt(dt) standard deviation\n"
           "                        each frame, K in counts/sqrt(s) (its Allan deviation is\n"
           "                        K sqrt(tau / 3))\n"
           "They act on generated readings, not with --replay.\n"
           "\n"
           "Record (--record), one line per event, in the order the bytes go out, each\n"
           "written before its bytes:\n"
           "  seed S                      the seed of this run (first line)\n"
           "  command HH                  a byte received, in hex (XON/XOFF included)\n"
           "  frame SEQ R0 ... R9         an intact frame sent: SEQ counts all frames from 0,\n"
           "                              R0 is the count; readings in decimal\n"
           "  fault drop-byte SEQ OFFSET  frame SEQ sent without its byte at OFFSET (1-20)\n"
           "  fault bad-end SEQ HH        frame SEQ sent ending in HH\n"
           "  fault flow-bytes SEQ        frame SEQ, on the next line, holds 11 13 41 5a\n"
           "  fault stray SEQ HH ...      these bytes sent after frame SEQ\n"
           "  fault garbage SEQ SIZE      SIZE bytes of garbage sent after frame SEQ\n"
           "  fault lost SEQ              frame SEQ not sent (--lose-every)\n"
           "  truth tone R HZ A           after the seed line, one line a signal played:\n"
           "  truth noise R SIGMA         channel R (R1 to R9 of the frame line) plays\n"
           "  truth walk R K              this tone, noise or walk\n"
           "  hangup                      the line was closed\n"
           "  calibration OPTION VALUE    the calibration truth played (see above)\n"
           "A spoilt frame (drop-byte, bad-end) has no frame line.\n"
           "\n"
           "Exit status:\n"
           "  0  ended by a stop signal, --hangup-after or the end of standard input\n"
           "     (--exit-on-stdin-eof); with --background, the port is served; with\n"
           "     --stop, the unit serving it has ended\n"
           "  1  port N cannot be served (another program serves it, it is mapped, no\n"
           "     runtime directory), the pseudo-terminal failed, or --stop found no\n"
           "     simulated unit serving port N\n"
           "  2  bad arguments\n";
}

// The first problem met, from left to right, is the one returned. Repeating a plain value option
// overwrites the earlier value, while --tone, --noise and --walk add to their lists.
ParseResult parseOptions(const std::vector<std::string> &arguments)
{
    // Starts with the defaults of Options.h, which stand for each option not given. The setters
    // and switches below refer to this object directly, so none of them may outlive this call.
    SimOptions options;
    // Kept apart from options.pacing so that giving both switches can be noticed; written straight
    // to the one field, the later would silently replace the earlier.
    bool lineRate = false;
    bool flood = false;
    // The default speed is 1, so the value alone can't tell "--speed 1" from no --speed at all.
    bool speedGiven = false;

    bool stop = false;

    using Setter = std::function<bool(const std::string &)>;
    // Makes a setter for an "every N" field. The lowest value is 1 because 0 in the field means
    // the fault is off: leaving the option out is the way to get that.
    auto count = [](int &field) {
        // Capturing the reference parameter by reference binds to the int it names, a member of
        // options, so the setter stays valid after `count` has returned.
        return Setter([&field](const std::string &text) { return parseNumber(text, 1, 1'000'000'000, field); });
    };
    // Makes a setter for an optional limit. Here 0 is a proper value, distinct from an option not
    // given, which leaves the field without one.
    auto total = [](std::optional<std::uint64_t> &field) {
        return Setter([&field](const std::string &text) {
            std::uint64_t value = 0;
            // The type is named because the literal 0 would deduce int and clash with the 64-bit
            // arguments.
            if (!parseNumber<std::uint64_t>(text, 0, UINT64_MAX, value))
                return false;
            field = value;
            return true;
        });
    };
    // Needed because loseFrames is 1 by default, which looks the same as "--lose-frames 1".
    bool loseFramesGiven = false;
    // Makes a setter that appends what `parse` returns to a list, so the option can be given
    // several times. A failed parse adds nothing and is reported as an invalid value.
    auto signal = [](auto parse, auto &played) {
        return Setter([parse, &played](const std::string &text) {
            const auto parsed = parse(text);
            if (parsed)
                played.push_back(*parsed);
            return parsed.has_value();
        });
    };
    std::map<std::string, Setter> withValue{
        {"--port", Setter([&](const std::string &text) { return parseNumber(text, 1, 32767, options.port); })},
        {"--seed", Setter([&](const std::string &text) {
             std::uint32_t value = 0;
             if (!parseNumber<std::uint32_t>(text, 0, UINT32_MAX, value))
                 return false;
             options.seed = value;
             return true;
         })},
        {"--frames", total(options.frameLimit)},
        {"--hangup-after", total(options.hangupAfter)},
        {"--record", Setter([&](const std::string &text) {
             options.recordPath = text;
             return !text.empty();
         })},
        {"--replay", Setter([&](const std::string &text) {
             // An empty path is refused because the checks below read an empty replayPath as "no
             // --replay given".
             options.replayPath = text;
             return !text.empty();
         })},
        {"--speed", Setter([&](const std::string &text) {
             speedGiven = true;
             return parseNumber(text, kSlowestSpeed, kFastestSpeed, options.speed);
         })},
        {"--stray-every", count(options.faults.strayEvery)},
        {"--drop-byte-every", count(options.faults.dropByteEvery)},
        {"--bad-end-every", count(options.faults.badEndEvery)},
        {"--flow-bytes-every", count(options.faults.flowBytesEvery)},
        {"--garbage-every", count(options.faults.garbageEvery)},
        {"--garbage-size", Setter([&](const std::string &text) {
             return parseNumber<std::size_t>(text, 1, kMostGarbageBytes, options.faults.garbageSize);
         })},
        {"--lose-every", count(options.faults.loseEvery)},
        {"--lose-frames", Setter([&](const std::string &text) {
             // Only the plain range is checked here. The comparison with --lose-every has to wait,
             // since that option may come later on the line.
             loseFramesGiven = true;
             return parseNumber(text, 1, 1'000'000'000, options.faults.loseFrames);
         })},
        {"--tone", signal(parseTone, options.atRest.tones)},
        {"--noise", signal(parseWhiteNoise, options.atRest.noises)},
        {"--walk", signal(parseRandomWalk, options.atRest.walks)},
    };
    // merge moves over only the names not already present, so if a name were in both maps the
    // setter above would stay in force.
    withValue.merge(truthOptions(options.calibration));
    // The map is const but the switches it points to are not. Naming one can only turn it on, and
    // repeating it changes nothing.
    const std::map<std::string, bool *> flags{
        {"--line-rate", &lineRate},
        {"--flood", &flood},
        {"--exit-on-stdin-eof", &options.exitOnStdinEof},
        {"--loop", &options.loop},

        {"--background", &options.background},
        {"--stop", &stop},
        {kAllowClippingOption, &options.calibration.clippingAllowed},
    };

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::optional<std::string> value;
        // Splits at the first equals sign, so "--record=a=b.csv" gives the name --record and the
        // value a=b.csv. The value is cut out before the name is shortened, as both come from the
        // same string. "--seed=" yields an empty value, not a missing one, so it is refused and
        // doesn't take the next argument.
        if (const auto equals = name.find('='); name.starts_with("--") && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
        }
        // Returns without looking at the rest: "--help --bogus" shows the help, while "--bogus
        // --help" reports the unknown option.
        if (name == "--help" || name == "-h")
            return HelpRequested{};
        if (name == "--version")
            return VersionRequested{};
        // A switch written with a value, such as --loop=1, is not matched here and ends up
        // reported as an unknown option.
        if (const auto flag = flags.find(name); flag != flags.end() && !value) {
            *flag->second = true;
            continue;
        }
        const auto setter = withValue.find(name);
        if (setter == withValue.end())
            return UsageError{"unknown option '" + arguments[i] + "'"};
        if (!value) {
            if (i + 1 == arguments.size())
                return UsageError{"missing value after '" + name + "'"};
            // Advancing `i` here keeps the loop from reading the value as an option of its own.
            // The next argument is taken whatever it looks like, even if it starts with two
            // dashes.
            value = arguments[++i];
        }
        // A setter may already have stored the value it refuses, such as an empty path; that does
        // no harm because options is dropped with this return.
        if (!setter->second(*value))
            return UsageError{"invalid value '" + *value + "' for " + name};
    }

    if (lineRate && flood)
        return UsageError{"--line-rate and --flood cannot be used together"};
    // The check above has ruled out both switches being on, so the message can name the one that
    // is.
    if (speedGiven && (lineRate || flood))
        return UsageError{std::string("--speed and ") + (lineRate ? "--line-rate" : "--flood") +
                          " cannot be used together"};
    // With both given and no --replay, the message names --speed.
    if ((speedGiven || options.loop) && options.replayPath.empty())
        return UsageError{std::string(speedGiven ? "--speed" : "--loop") + " needs --replay"};
    if (loseFramesGiven && options.faults.loseEvery == 0)
        return UsageError{"--lose-frames needs --lose-every"};
    // A run of K lost frames has to end before the next one starts, or nothing would be sent from
    // frame N on. With N = 5 and K = 2, frames 5, 6, 10 and 11 are lost; K = 5 would lose all from
    // 5. As K is 1 by default, "--lose-every 1" alone is refused here too.
    if (options.faults.loseEvery > 0 && options.faults.loseFrames >= options.faults.loseEvery)
        return UsageError{"--lose-frames must be less than --lose-every"};
    if (!options.atRest.empty() && !options.replayPath.empty())
        return UsageError{"--tone, --noise and --walk play generated readings, not --replay"};
    // Runs even when no calibration option was given, so truthProblem has to find nothing wrong
    // with untouched defaults, or a plain run would be refused.
    if (const std::optional<std::string> problem = truthProblem(options.calibration))
        return UsageError{*problem};
    if (options.calibration.given && !options.replayPath.empty())
        return UsageError{"--replay plays recorded readings: the calibration truth cannot go with it"};
    if (stop && options.background)
        return UsageError{"--stop and --background cannot be used together"};
    // Comes after the checks, so a contradictory line is refused even with --stop. Only the port
    // is passed on; other options that parsed correctly have no effect.
    if (stop)
        return StopRequested{options.port};
    // At most one of the two switches is on by now; with neither, pacing keeps its default of one
    // frame per period.
    if (lineRate)
        options.pacing = Pacing::LineRate;
    if (flood)
        options.pacing = Pacing::Flood;
    return options;
}

} // namespace vantrel::sim
