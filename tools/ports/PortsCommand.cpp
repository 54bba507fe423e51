/*
 * Runs one vantrel-ports command from its argument list and returns the exit status with the texts
 * for output and errors, printing nothing itself. Arguments are first sorted into words and
 * options, then checked against the command, and after that the number is parsed and the work
 * handed to the report or the mapping code. Usage errors return before anything is written to a
 * port directory. A session directory that cannot be used is mentioned once, in front of the
 * errors of whichever command then runs.
 */
#include "tools/ports/PortsCommand.h"

#include "link/ports/PortDiagnosis.h"
#include "link/ports/PortDirectories.h"
#include "link/ports/PortLookup.h"
#include "tools/ports/PortMapping.h"
#include "tools/ports/PortReport.h"

#include <QMap>

#include <optional>

namespace vantrel::ports {

namespace {

constexpr char kProgram[] = "vantrel-ports: ";

// Output stays empty, so a script that reads it gets nothing from a mistyped command.
CommandResult usageError(const QString &message)
{
    return {ExitStatus::BadArguments,
            {},
            QLatin1String(kProgram) + message + QStringLiteral("\nRun vantrel-ports --help for more.\n")};
}

// The raw result of parsing: nothing here has been checked against the command yet, so session may
// be set for a command that does not take it.
struct Arguments {
    QStringList words; // the command and its operands
    bool session = false;
    bool replace = false;
    bool help = false;
    bool version = false;
    QString unknownOption;
};

// Options may stand before, between or after the words. Parsing does not fail; an unknown option
// is recorded for the caller to report.
Arguments parse(const QStringList &arguments)
{
    Arguments parsed;
    bool operandsOnly = false;
    for (const QString &argument : arguments) {
        // A lone dash counts as a word, as does everything after the first double dash. So map -3
        // ttyUSB0 stops at the unknown option -3, while with -- in front of it -3 becomes an
        // operand and is refused as a port number.
        if (operandsOnly || !argument.startsWith(u'-') || argument == u"-") {
            parsed.words << argument;
        } else if (argument == u"--") {
            operandsOnly = true;
        } else if (argument == u"--session") {
            parsed.session = true;
        } else if (argument == u"--replace") {
            parsed.replace = true;
        } else if (argument == u"--help" || argument == u"-h") {
            parsed.help = true;
        } else if (argument == u"--version") {
            parsed.version = true;
        } else if (parsed.unknownOption.isEmpty()) {
            // Keeps the first unknown option, the one the error names; later ones are dropped.
            parsed.unknownOption = argument;
        }
    }
    return parsed;
}

// Turns a mapping result into a command result. Done messages already end in a newline and go to
// output; the other two are bare phrases, so they get the program name and a newline here and go
// to errors.
CommandResult fromMapping(const MappingResult &mapping, int number, const SerialDeviceSource &devices)
{
    switch (mapping.outcome) {
    // The number is looked up afresh, after the change. If port 3 is mapped persistently while a
    // session entry for it exists, the account shows the session's device; once its last entry is
    // unmapped, it shows /dev/ttyS2.
    case MappingResult::Outcome::Done:
        // What the window opens for the number now, whichever layer answers.
        return {ExitStatus::Done, mapping.message + portAccount(lookUpPort(number), devices), {}};
    case MappingResult::Outcome::Refused:
        return {ExitStatus::Refused, {}, QLatin1String(kProgram) + mapping.message + u'\n'};
    case MappingResult::Outcome::WriteFailed:
        return {ExitStatus::WriteFailed, {}, QLatin1String(kProgram) + mapping.message + u'\n'};
    }
    return {};
}

} // namespace

CommandResult runPortsCommand(const QStringList &arguments, const SerialDeviceSource &source)
{
    const Arguments parsed = parse(arguments);
    // Help and version come before the other checks, so they answer even when the rest of the line
    // is wrong.
    if (parsed.help)
        return {ExitStatus::Done, usageText(), {}};
    if (parsed.version)
        return {ExitStatus::Done, QStringLiteral("vantrel-ports " VANTREL_VERSION "\n"), {}};
    if (!parsed.unknownOption.isEmpty())
        return usageError(QStringLiteral("unknown option '%1'").arg(parsed.unknownOption));
    // With no words at all the command is list, and mid(1) then gives an empty list of operands.
    const QString command = parsed.words.value(0, QStringLiteral("list"));
    const QStringList operands = parsed.words.mid(1);
    // Both the set of known commands and the exact number of operands for each; a new command
    // needs an entry here or it is rejected as unknown.
    static const QMap<QString, int> operandCounts{{QStringLiteral("list"), 0},
                                                  {QStringLiteral("map"), 2},
                                                  {QStringLiteral("unmap"), 1},
                                                  {QStringLiteral("which"), 1}};
    if (!operandCounts.contains(command))
        return usageError(QStringLiteral("unknown command '%1'").arg(command));
    // The count must match exactly, which is what makes operands.front() and operands[1] below
    // valid. For example, map 3 has one operand where two are needed, and is told that map takes a
    // port number and a device.
    if (operands.size() != operandCounts.value(command))
        return usageError(QStringLiteral("%1 takes %2")
                              .arg(command, command == u"map"    ? QStringLiteral("a port number and a device")
                                            : command == u"list" ? QStringLiteral("nothing")
                                                                 : QStringLiteral("a port number")));
    // An option that the command would ignore is refused, so that which --session does not appear
    // to limit the lookup. If both are misplaced, as in list --session --replace, the message
    // names --replace.
    if ((parsed.session && command != u"map" && command != u"unmap") || (parsed.replace && command != u"map"))
        return usageError(QStringLiteral("%1 takes no %2")
                              .arg(command, parsed.replace && command != u"map" ? "--replace" : "--session"));

    // Said once, here, rather than with every port it hides.
    QString note;
    if (const SessionPortDirectory session = sessionPortDirectory(); session.path.isEmpty())
        note = QLatin1String(kProgram) + session.unusableBecause +
               QStringLiteral(": ports served for this session cannot be found, and none can be mapped for it\n");
    // Holds note by reference and adds it to the errors without touching the exit status, so a
    // listing with an unusable session directory still ends as Done. An empty note adds nothing.
    const auto noted = [&note](CommandResult result) {
        result.errors.prepend(note);
        return result;
    };

    // Returns before the number is parsed, as list is the one command without operands.
    if (command == u"list")
        return noted({ExitStatus::Done, listing(source.devices()), {}});
    // Parsed once for the three commands left, so the lookup and mapping code below gets a number
    // from 1 to 32767.
    const std::optional<std::int16_t> number = parsePortArgument(operands.front());
    if (!number)
        return usageError(
            QStringLiteral("invalid port number '%1': expected a number from 1 to 32767").arg(operands.front()));
    // Uses the exit status to answer whether the port can be opened now, while the account goes to
    // output either way, so a script can test the status alone.
    if (command == u"which") {
        bool openable = false;
        const QString account = portAccount(lookUpPort(*number), source, &openable);
        return noted({openable ? ExitStatus::Done : ExitStatus::Refused, account, {}});
    }
    // Without --session both map and unmap work on the persistent directory; neither tries the
    // other layer when the number is not found in the chosen one.
    const Layer layer = parsed.session ? Layer::Session : Layer::Persistent;
    // operands[1] is read just for map, the one command with two operands. The device is passed as
    // typed, and mapPort makes the path absolute.
    const MappingResult mapping =
        command == u"map" ? mapPort(*number, operands[1], layer, parsed.replace, source) : unmapPort(*number, layer);
    return noted(fromMapping(mapping, *number, source));
}

// Describes by hand what parse, operandCounts and the option checks accept, and what the exit
// statuses mean, so a change to any of those needs a matching change here.
QString usageText()
{
    return QStringLiteral("Usage: vantrel-ports\n"
                          "       vantrel-ports map [--session] [--replace] N DEVICE\n"
                          "       vantrel-ports unmap [--session] N\n"
                          "       vantrel-ports which N\n"
                          "\n"
                          "Finds serial devices and gives them port numbers that Vantrel Mixer and\n"
                          "vantrel-capture open. Port N is, in this order:\n"
                          "  1. comN in the session port directory, $XDG_RUNTIME_DIR/vantrel-mixer/:\n"
                          "     a port a program such as vantrel-sim serves, or one mapped with --session;\n"
                          "     gone at logout. An entry of a program that has ended is never followed.\n"
                          "  2. comN in the persistent port directory, ~/.config/vantrel-mixer/ports/\n"
                          "     ($XDG_CONFIG_HOME/vantrel-mixer/ports/): the map vantrel-ports map makes.\n"
                          "  3. /dev/ttyS{N-1}.\n"
                          "\n"
                          "Commands:\n"
                          "  (none), list   list every serial device found: its port number, description,\n"
                          "                 maker, serial number, USB vendor:product and stable name; then\n"
                          "                 the mapped numbers that name none of them, marked missing,\n"
                          "                 stale or pseudo-terminal\n"
                          "  map N DEVICE   make port N name DEVICE (e.g. /dev/ttyUSB0, or ttyUSB0), by its\n"
                          "                 stable /dev/serial/by-id/ name where it has one, so that the\n"
                          "                 number follows the adapter to another USB socket and across\n"
                          "                 reboots; then say what port N opens. DEVICE must be a serial\n"
                          "                 device (a pseudo-terminal with --session), not a file, a device\n"
                          "                 that is no terminal, its own terminal or a console\n"
                          "  unmap N        remove port N's persistent mapping\n"
                          "  which N        say what port N opens, by which rule, and whether it can be\n"
                          "                 opened now (exists, a serial device, permission, in use)\n"
                          "\n"
                          "Options:\n"
                          "  --session      map or unmap in the session directory instead (pseudo-terminals\n"
                          "                 can be mapped only so)\n"
                          "  --replace      map N even if it is mapped to another device\n"
                          "  -h, --help     show this text\n"
                          "  --version      show the version\n"
                          "\n"
                          "vantrel-ports writes nothing outside the two port directories.\n"
                          "\n"
                          "Exit status:\n"
                          "  0  done; which: the port can be opened\n"
                          "  1  map or unmap refused; which: the port cannot be opened\n"
                          "  2  bad arguments\n"
                          "  3  a port directory cannot be written\n"
                          "\n"
                          "Example: an adapter plugged in as /dev/ttyUSB0 becomes port 3 for good:\n"
                          "  vantrel-ports map 3 /dev/ttyUSB0\n");
}

} // namespace vantrel::ports
