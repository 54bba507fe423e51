// vantrel-analyze: figures from a recording, on the command line. Each
// command word names a function from its arguments to a CommandResult;
// `vantrel-analyze --help` describes them.

#include "tools/analyze/AnalysisArguments.h"
#include "tools/analyze/CalibrateCommand.h"
#include "tools/analyze/CommandResult.h"
#include "tools/analyze/NoiseCommands.h"

#include <QCoreApplication>

#include <cstdio>
#include <functional>
#include <map>

namespace {

using namespace vantrel::analyze;

using Command = std::function<CommandResult(const QStringList &)>;

// Maps a command word to the function that runs it. run() finds commands only through this table,
// so a new one needs an entry here and its paragraph in usageText(). Each function gets the
// arguments after its own word.
const std::map<QString, Command> &commands()
{
    // Built on the first call and kept until the program ends, so the two iterators run() compares
    // belong to the same map.
    static const std::map<QString, Command> table{
        {QStringLiteral("noise"), runNoise},
        {QStringLiteral("spectrum"), runSpectrum},
        {QStringLiteral("adev"), runAdev},
        {QStringLiteral("calibrate"), runCalibrate},
    };
    return table;
}

QString usageText()
{
    // The exit numbers are spelled out in the text while main() returns the values of ExitStatus,
    // so the two have to be kept in step.
    return QStringLiteral("Usage: vantrel-analyze COMMAND FILE [options]\n"
                          "\n"
                          "Figures from a recording that vantrel-capture or the window's Record... wrote\n"
                          "(read as the History window's Open... reads it). Standard output gets only a\n"
                          "CSV, a header line and rows, as pandas.read_csv() reads it (calibrate: the\n"
                          "calibration file, unless --output takes it); the figures read off it and any\n"
                          "message go to standard error.\n"
                          "\n"
                          "Commands:\n") +
           noiseCommandsUsage() + calibrateUsage() +
           QStringLiteral("\n"
                          "Options of the noise commands (calibrate takes only --output and --help):\n"
                          "  --channel NAME   a channel by its name in the recording (\"Acc X\"); again for\n"
                          "                   more; by default every channel but Count\n"
                          "  --from S         only the frames from S seconds of the recording's time on\n"
                          "  --to S           only the frames up to S seconds\n"
                          "  --help           show this text\n"
                          "  --version        show the version\n"
                          "\n"
                          "The sample rate fs is taken from Count and the frames' times: the slope of the\n"
                          "frame number (Count unwrapped, lost frames counted) against the time, by least\n"
                          "squares. A gap (a step of Count other than one) splits the frames; no spectrum\n"
                          "window and no Allan average spans one.\n"
                          "\n"
                          "Exit status:\n"
                          "  0  done\n"
                          "  1  refused: the span holds too few frames for the command (standard error\n"
                          "     says why)\n"
                          "  2  bad arguments: an unknown command or option, a missing or bad value\n"
                          "  3  the recording cannot be read, or is not one\n"
                          "  4  the output cannot be written\n");
}

// Decides from the first argument alone whether to show help, show the version or run a command.
// It prints nothing itself: help and version texts travel as ordinary output with status Done, and
// main() writes them like a CSV.
CommandResult run(const QStringList &arguments)
{
    if (arguments.isEmpty())
        return usageError(QStringLiteral("no command given"));
    const QString &word = arguments.front();
    if (word == u"--help" || word == u"-h")
        return {ExitStatus::Done, usageText(), {}};
    if (word == u"--version")
        return {ExitStatus::Done, QStringLiteral("vantrel-analyze " VANTREL_VERSION "\n"), {}};
    // A command's options come after its word, so "--from 2 noise" is refused at --from and not
    // searched for a command further on.
    if (word.startsWith(u'-'))
        return usageError(QStringLiteral("unknown option '%1'").arg(word));
    const auto command = commands().find(word);
    if (command == commands().end())
        return usageError(QStringLiteral("unknown command '%1'").arg(word));
    const QStringList rest = arguments.mid(1);
    // Looked for before the command runs, so "noise FILE --help" reads no recording, and help wins
    // over any bad argument beside it.
    if (rest.contains(QStringLiteral("--help")) || rest.contains(QStringLiteral("-h")))
        return {ExitStatus::Done, usageText(), {}};
    return command->second(rest);
}

} // namespace

int main(int argc, char **argv)
{
    // QCoreApplication::arguments() needs this object to exist. The list starts with the program's
    // name, which mid(1) drops.
    const QCoreApplication application(argc, argv);
    const CommandResult result = run(QCoreApplication::arguments().mid(1));
    // Messages go out in the encoding of the user's locale, the output in UTF-8 whatever the
    // locale is.
    std::fputs(result.errors.toLocal8Bit().constData(), stderr);
    const QByteArray output = result.output.toUtf8();
    // Standard output may be buffered, so fwrite can succeed with the bytes still in memory; a
    // full disk may show only at fflush. An empty output passes, as fwrite then returns 0, which
    // equals the size.
    if (std::fwrite(output.constData(), 1, static_cast<std::size_t>(output.size()), stdout) !=
            static_cast<std::size_t>(output.size()) ||
        std::fflush(stdout) != 0) {
        std::fputs("vantrel-analyze: cannot write standard output\n", stderr);
        // Takes the place of the command's own status, so a CSV that was cut short does not end
        // with Done.
        return static_cast<int>(ExitStatus::CannotWrite);
    }
    return static_cast<int>(result.status);
}
