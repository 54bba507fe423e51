/*
 * Turns the command line of the capture tool into checked options, and the options into settings
 * for the link. Parsing ends in one of four results: the options, a request for help, a request
 * for the version, or a usage error with its message. Checks run in a fixed order and the first
 * failure is the one reported, so a user sees one error at a time. Nothing is printed and no port
 * is opened here; the help texts are returned as strings.
 */
#include "tools/capture/CaptureOptions.h"

#include "link/ports/PortLookup.h"

#include <QCommandLineParser>
#include <QRegularExpression>

#include <cmath>

namespace vantrel::capture {

namespace {

// In milliseconds this is 2,000,000,000, just under the 2,147,483,647 that a 32-bit int holds. The
// message for a bad --seconds and the usage text below give the limit as well, so all of them
// change together.
constexpr double kLongestSeconds = 2'000'000.0; // about 23 days; a QTimer counts milliseconds in an int

// Needed beside Qt's own conversion, which is more lenient: it would take "+5" or " 5" as a
// number.
bool allDigits(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return digits.match(text).hasMatch();
}

// Gives a count of at least 1, or nothing. A number too large for 64 bits, such as
// 18446744073709551616, clears ok and is refused, not wrapped round. Zero is refused too, so a
// limit that is set stands for at least one row.
std::optional<std::uint64_t> parseFrameCount(const QString &text)
{
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok);
    if (!allDigits(text) || !ok || value == 0)
        return std::nullopt;
    return value;
}

std::optional<std::chrono::milliseconds> parseSeconds(const QString &text)
{
    // Plain decimals only: toDouble would also take "1e3", "inf" and blanks.
    static const QRegularExpression decimal(QStringLiteral("^[0-9]+(\\.[0-9]+)?$"));
    if (!decimal.match(text).hasMatch())
        return std::nullopt;
    const double seconds = text.toDouble();
    // Rounds to the nearest millisecond, so 2.5 gives 2500. What rounds to nothing is refused by
    // the check that follows: 0.0004 s becomes 0 ms, and a capture limited to no time at all would
    // make no sense.
    const auto milliseconds = static_cast<std::int64_t>(std::llround(seconds * 1000.0));
    if (milliseconds < 1 || seconds > kLongestSeconds)
        return std::nullopt;
    return std::chrono::milliseconds(milliseconds);
}

// The parser's "Unknown option 'baud'." as the other tools word an error:
// lower case, options with their dashes, no full stop.
QString asToolsSay(QString text)
{
    // Only the message for a single unknown option has this form. The parser drops the dashes from
    // the name, so they are put back by its length: 'b' becomes '-b' and 'baud' becomes '--baud'.
    static const QRegularExpression unknown(QStringLiteral("^Unknown option '([^']+)'\\.$"));
    if (const QRegularExpressionMatch match = unknown.match(text); match.hasMatch()) {
        const QString name = match.captured(1);
        // Both values go into one arg() call, so a name that itself contains %1 or %2 is left as
        // typed.
        return QStringLiteral("unknown option '%1%2'")
            .arg(name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--"), name);
    }
    // Other messages keep their wording: "Missing value after '--port'." comes out as "missing
    // value after '--port'".
    if (text.endsWith(u'.'))
        text.chop(1);
    // text[0] may not be touched in an empty string.
    if (!text.isEmpty())
        text[0] = text[0].toLower();
    return text;
}

// Words a refused value the same way for each option, for instance "invalid value 'abc' for
// --port: expected a number from 1 to 32767". The option is passed without its dashes. The value
// is the user's own text; since the three strings are filled in by one call, a % in it is not
// taken for a marker.
UsageError invalidValue(const QString &option, const QString &value, const char *expected)
{
    return {
        QStringLiteral("invalid value '%1' for --%2: expected %3").arg(value, option, QString::fromLatin1(expected))};
}

} // namespace

// Takes the whole command line with the program's name in front, since QCommandLineParser skips
// the first entry; without it the first real argument would be lost. Options are filled in one
// after the other, and any error drops the half-filled result, so a caller gets either a complete
// CaptureOptions or none.
ParseResult parseCaptureOptions(const QStringList &arguments)
{
    const QCommandLineOption port(QStringLiteral("port"), {}, QStringLiteral("N"));
    const QCommandLineOption frequency(QStringLiteral("frequency"), {}, QStringLiteral("HZ"));
    const QCommandLineOption range(QStringLiteral("range"), {}, QStringLiteral("R"));
    const QCommandLineOption frames(QStringLiteral("frames"), {}, QStringLiteral("N"));
    const QCommandLineOption seconds(QStringLiteral("seconds"), {}, QStringLiteral("S"));
    const QCommandLineOption output(QStringLiteral("output"), {}, QStringLiteral("FILE"));
    const QCommandLineOption force(QStringLiteral("force"));
    const QCommandLineOption share(QStringLiteral("share"), {}, QStringLiteral("N"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringLiteral("version"));

    QCommandLineParser parser;
    parser.addOptions({port, frequency, range, frames, seconds, output, force, share, help, version});
    // parse() only reports failure, where process() would print a message and end the program
    // itself. The caller thus keeps control over the exit status. An unknown option is reported
    // here even when --help stands beside it.
    if (!parser.parse(arguments))
        return UsageError{asToolsSay(parser.errorText())};
    // Asked before the checks on arguments and on --port, so that "--help" alone is not answered
    // with a complaint about a missing port. Help comes before version if both are given.
    if (parser.isSet(help))
        return HelpRequested{};
    if (parser.isSet(version))
        return VersionRequested{};
    // The tool takes options only. A forgotten dash, as in "port 3", ends here with the stray word
    // named.
    if (!parser.positionalArguments().isEmpty())
        return UsageError{QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().front())};
    // value() returns the last of several values, so without this check "--port 3 --port 4" would
    // quietly use 4. The switches without a value are left out of the list, as repeating them
    // changes nothing.
    for (const QCommandLineOption &option : {port, frequency, range, frames, seconds, output, share}) {
        if (parser.values(option).size() > 1)
            return UsageError{QStringLiteral("--%1 given more than once").arg(option.names().front())};
    }

    CaptureOptions options;
    if (!parser.isSet(port))
        return UsageError{QStringLiteral("--port is required")};
    // The port is read before the options that follow because --share is compared with it at the
    // end.
    const std::optional<std::int16_t> portNumber = parsePortArgument(parser.value(port));
    if (!portNumber)
        return invalidValue(QStringLiteral("port"), parser.value(port), "a number from 1 to 32767");
    options.port = *portNumber;

    // An option that was not given leaves its field unset, which differs from any value:
    // linkSettings() then makes no choice for it. The same holds for the range.
    if (parser.isSet(frequency)) {
        options.frequency = parseFrequency(parser.value(frequency).toStdString());
        if (!options.frequency)
            return invalidValue(QStringLiteral("frequency"), parser.value(frequency), "50, 100, 150, 200 or 250");
    }
    if (parser.isSet(range)) {
        options.range = parseRange(parser.value(range).toStdString());
        if (!options.range)
            return invalidValue(QStringLiteral("range"), parser.value(range), "1.5g, 2g, 4g or 6g");
    }

    // Tested before either value is read, so giving both is reported as such even when one of them
    // is malformed. With neither, no limit is set here and the capture runs until something else
    // ends it.
    if (parser.isSet(frames) && parser.isSet(seconds))
        return UsageError{QStringLiteral("--frames and --seconds cannot be used together")};
    if (parser.isSet(frames)) {
        options.frameLimit = parseFrameCount(parser.value(frames));
        if (!options.frameLimit)
            return invalidValue(QStringLiteral("frames"), parser.value(frames), "a whole number above 0");
    }
    if (parser.isSet(seconds)) {
        options.timeLimit = parseSeconds(parser.value(seconds));
        if (!options.timeLimit)
            return invalidValue(QStringLiteral("seconds"), parser.value(seconds),
                                "a number of seconds from 0.001 to 2000000, such as 2.5");
    }

    if (parser.isSet(output)) {
        options.outputPath = parser.value(output);
        // This must come before the test for "-", because an empty path is how standard output is
        // expressed from there on. Otherwise --output "", as from an unset shell variable, would
        // send the rows to standard output instead of being refused.
        if (options.outputPath.isEmpty())
            return UsageError{QStringLiteral("--output needs a file name (or - for standard output)")};
        if (options.outputPath == u"-")
            options.outputPath.clear();
    }
    // Accepted without --output as well; the combination is not treated as an error.
    options.force = parser.isSet(force);

    if (parser.isSet(share)) {
        // Goes through the same parser as --port, so both options take the same range and the same
        // spelling.
        options.sharePort = parsePortArgument(parser.value(share));
        if (!options.sharePort)
            return invalidValue(QStringLiteral("share"), parser.value(share), "a number from 1 to 32767");
        // Port N would then name the capture's own line.
        if (*options.sharePort == options.port)
            return UsageError{QStringLiteral("--share needs a port other than --port")};
    }
    return options;
}

// Hands on only what the user chose. A frequency or range that was not given is not touched, so
// the settings keep what LinkSettings starts with; filling in a default here would turn an option
// left out into a choice the user did not make.
LinkSettings linkSettings(const CaptureOptions &options)
{
    LinkSettings settings;
    settings.ComPort = options.port;
    if (options.frequency)
        settings.chooseFrequency(*options.frequency);
    if (options.range)
        settings.chooseRange(*options.range);
    return settings;
}

// Kept apart from usageText(), which begins with it, so that the short form can also be shown
// alone. It ends with a line end, and the longer text adds the blank line after it.
QString usageSynopsis()
{
    return QStringLiteral("Usage: vantrel-capture --port N [--frequency 50|100|150|200|250]\n"
                          "                       [--range 1.5g|2g|4g|6g] [--frames N | --seconds S]\n"
                          "                       [--output FILE] [--force] [--share N]\n");
}

QString usageText()
{
    // The text repeats by hand what the parser enforces: ports 1 to 32767, the five frequencies,
    // the four ranges, --frames or --seconds but not both. A new value has to be added to the
    // check, to its error message and here, and to the synopsis if it is listed there. The string
    // is one literal in many pieces, so each piece needs its own line end, or two lines of the
    // help run together.
    return usageSynopsis() +
           QStringLiteral("\n"
                          "Records the frames of a Vantrel IMU on serial port N as CSV. The port is\n"
                          "opened and the unit started as the Vantrel Mixer window does it: 115200 bit/s,\n"
                          "8N1, XON/XOFF; then the range byte (with --range), the frequency byte (with\n"
                          "--frequency) and the start byte 0x23. Every good frame becomes one row. The\n"
                          "capture ends after --frames N rows, after --seconds S, or on Ctrl-C, SIGTERM or\n"
                          "SIGHUP. However it ends, the unit is sent its stop byte 0x20 (if the port is\n"
                          "still there), the rows are written out and a summary line goes to standard\n"
                          "error. A stop signal ends it at once, whatever the output is doing: rows a\n"
                          "reader has not taken by then (a pager waiting for a key) are not written, and\n"
                          "the summary counts them.\n"
                          "\n"
                          "Options:\n"
                          "  --port N          serial port number, 1 to 32767, as the window names it;\n"
                          "                    \"vantrel-ports which N\" says which device that is\n"
                          "  --frequency HZ    ask the unit for 50, 100, 150, 200 or 250 frames a second\n"
                          "  --range R         set the unit's range: 1.5g, 2g, 4g or 6g\n"
                          "  --frames N        stop after N rows\n"
                          "  --seconds S       stop S seconds after the start (decimals allowed: 2.5)\n"
                          "  --output FILE     write the CSV to FILE instead of standard output (\"-\");\n"
                          "                    an existing FILE is refused unless --force is given\n"
                          "  --force           replace FILE if it exists, keeping its mode, once the first\n"
                          "                    row has been written (to a temporary file beside it, or to\n"
                          "                    FILE itself where its folder takes no new file); with no\n"
                          "                    row, or a failure before it is replaced, FILE is left as\n"
                          "                    it was. A device or FIFO is written to as it is\n"
                          "  --share N         while recording, serve port N to a viewer, such as the\n"
                          "                    Vantrel Mixer window, with the frames recorded (below)\n"
                          "  --help            show this text\n"
                          "  --version         show the version\n"
                          "\n"
                          "Output:\n"
                          "  # first frame at 2025-06-01T10:15:30.123456Z\n"
                          "  Time (s),Count,Mag X,Mag Y,MagZ,Acc X,Acc Y,Acc Z,Roll,Pitch,Yaw\n"
                          "  0.000000,0,512,498,530,511,505,760,501,488,516\n"
                          "  0.001910,1,513,498,529,511,506,759,502,488,515\n"
                          "The leading comment gives the wall-clock time of the first frame, ISO 8601 in\n"
                          "UTC. \"Time (s)\" counts seconds from that frame on the host's monotonic clock,\n"
                          "with microseconds; the readings are decimal, 0 to 65535, in frame order. If no\n"
                          "frame came, the comment reads \"# no frames received\". Rows are written out\n"
                          "several times a second and a file never ends in part of a row. When the output\n"
                          "takes no more rows, the capture keeps a few seconds of them and then reads no\n"
                          "more from the line until it does, so XON/XOFF holds the unit back.\n"
                          "\n"
                          "Watching while recording (--share N):\n"
                          "Port N is served as a simulated unit serves one: a pseudo-terminal registered\n"
                          "for this session as \"comN\" in $XDG_RUNTIME_DIR/vantrel-mixer/ (see\n"
                          "vantrel-ports --help), followed only while the capture runs. It is refused if\n"
                          "another program serves port N or a user has mapped it (for this session or\n"
                          "persistently), or if there is no usable runtime directory. A viewer that\n"
                          "opens port N gets nothing until it sends 0x23; from then on every frame the\n"
                          "capture records, as soon as it is recorded, until the viewer sends 0x20. The\n"
                          "viewer's range and frequency bytes are ignored (these options rule the unit).\n"
                          "The recording never waits for the viewer: a frame the viewer's line cannot\n"
                          "take at once is dropped for it and counted. A viewer that closes the port\n"
                          "takes its state with it: the next one gets nothing until its own 0x23, is\n"
                          "held by no XOFF it did not send and reads nothing left for the one before.\n"
                          "When the capture ends, port N hangs up (after at most a second for the viewer\n"
                          "to read the last frames) and its entry goes. A line after the summary gives\n"
                          "the frames relayed, those dropped for the viewer and the range or frequency\n"
                          "bytes ignored.\n"
                          "\n"
                          "While standard error is a terminal it shows a status line: rows written, frames\n"
                          "dropped (no end marker), bytes discarded between frames, and frames a second;\n"
                          "not when the rows go to that same terminal.\n"
                          "\n"
                          "Exit status:\n"
                          "  0      the capture ended as asked: frame or time limit reached\n"
                          "  1      the program could not set itself up\n"
                          "  2      bad arguments\n"
                          "  3      the port cannot be opened\n"
                          "  4      the unit was lost during the capture (the rows so far are kept)\n"
                          "  5      the output file exists and --force was not given\n"
                          "  6      the output cannot be opened or written (the unit is stopped; a line\n"
                          "         says what the file holds and how many rows were lost)\n"
                          "  7      the port given to --share cannot be served (the unit is not started)\n"
                          "  128+N  stopped by signal N, whatever else happened: 130 Ctrl-C (SIGINT),\n"
                          "         143 SIGTERM, 129 SIGHUP (the rows written so far are kept)\n"
                          "\n"
                          "Example, with a simulated unit on port 3 (--background returns once it serves\n"
                          "the port, so the capture finds it):\n"
                          "  vantrel-sim --port 3 --background\n"
                          "  vantrel-capture --port 3 --range 2g --frequency 150 --seconds 10 --output /tmp/imu.csv\n"
                          "  vantrel-sim --port 3 --stop\n"
                          "and to watch it in the window meanwhile, type 4 in its Comm Port field and press\n"
                          "Start after:\n"
                          "  vantrel-capture --port 3 --output /tmp/imu.csv --share 4\n");
}

} // namespace vantrel::capture
