/*
 * Puts into words what keeps a port from being opened and what the user can do about it.
 * whyNotOpenable() checks from the general to the particular (number, lookup, existence, kind of
 * device, permissions, lock) and returns the first obstacle, so each check can count on the
 * earlier ones having passed. The explain functions word the obstacle as a PortProblem, one
 * sentence with lines of advice, and take their commands from mapCommand(), which fits the options
 * to the rule that the lookup went by.
 */
#include "link/ports/PortDiagnosis.h"

#include "link/CompanionCommand.h"

#include <algorithm>

namespace vantrel {

namespace {

// At most this many devices are named in a message; vantrel-ports lists them all.
constexpr int kDevicesNamed = 5;

QString portsCommand()
{
    return companionCommand(QStringLiteral("vantrel-ports"));
}

QString mapCommand(const PortLookup &lookup, const QString &device)
{
    // Each option brings its own trailing space, so none leaves a gap. For port 3 and /dev/ttyS1
    // the arguments are "map 3 /dev/ttyS1" under the default rule and "map --session --replace 3
    // /dev/ttyS1" for a session entry. Under a rule other than the default an entry names the port
    // already, hence --replace.
    QString options;
    if (lookup.rule == PortRule::Session)
        options += QStringLiteral("--session ");
    if (lookup.rule != PortRule::Default)
        options += QStringLiteral("--replace ");
    return QStringLiteral("%1 map %2%3 %4").arg(portsCommand(), options).arg(lookup.number).arg(device);
}

struct FoundDevice {
    SerialDevice device;
    QList<int> numbers; // the port numbers that name it now
};

QString numbersWritten(const QList<int> &numbers)
{
    QStringList written;
    for (const int number : numbers)
        written << QString::number(number);
    return (numbers.size() == 1 ? QStringLiteral("port ") : QStringLiteral("ports ")) +
           written.join(QStringLiteral(", "));
}

QString deviceList(const QList<FoundDevice> &found)
{
    QStringList named;
    for (const FoundDevice &entry : found.mid(0, kDevicesNamed)) {
        const SerialDevice &device = entry.device;
        // The manufacturer stands in for a missing description. Both may be empty, and removeAll()
        // below then drops the empty text, so that the brackets read "(ports 2, 3)" without a
        // stray comma, or are left out altogether.
        QStringList about{device.description.isEmpty() ? device.manufacturer : device.description};
        if (!entry.numbers.isEmpty())
            about << numbersWritten(entry.numbers);
        about.removeAll(QString());
        named << (about.isEmpty() ? device.device
                                  : QStringLiteral("%1 (%2)").arg(device.device, about.join(QStringLiteral(", "))));
    }
    QString list = named.join(QStringLiteral(", "));
    // With 7 devices found, 5 are named and " and 2 more" follows.
    if (found.size() > kDevicesNamed)
        list +=
            QStringLiteral(" and %1 more (%2 lists them all)").arg(found.size() - kDevicesNamed).arg(portsCommand());
    return list;
}

} // namespace

PortProblem explainMissing(const PortLookup &lookup, const QList<SerialDevice> &found)
{
    PortProblem problem{QStringLiteral("%1 does not exist").arg(lookup.device), {}};
    // Most often a simulated unit that has not registered its port yet.
    if (lookup.rule == PortRule::Default && lookup.sessionUnusableBecause.isEmpty())
        problem.advice << QStringLiteral("No program serves port %1 for this session. A simulated unit started with "
                                         "\"%2 --port %1 --background\" serves it by the time that command returns.")
                              .arg(lookup.number)
                              .arg(companionCommand(QStringLiteral("vantrel-sim")));
    if (found.isEmpty()) {
        problem.advice
            << QStringLiteral("No serial device was found; once one is plugged in, %1 lists it.").arg(portsCommand());
        return problem;
    }
    QList<FoundDevice> devices;
    for (const SerialDevice &device : found)
        devices << FoundDevice{device, portNumbersNaming(device.device)};
    problem.advice << QStringLiteral("Serial devices found: %1.").arg(deviceList(devices));
    // The command is offered for the first device that no port number names yet, so following it
    // does not give a device a second number.
    const auto unnamed = std::find_if(devices.begin(), devices.end(),
                                      [](const FoundDevice &device) { return device.numbers.isEmpty(); });
    if (unnamed == devices.end())
        problem.advice << QStringLiteral("Each of them has a port number already: use that number.");
    else
        problem.advice << QStringLiteral("To make port %1 name one of them: %2")
                              .arg(lookup.number)
                              .arg(mapCommand(lookup, unnamed->device.device));
    return problem;
}

PortProblem explainNamesNothing(const PortLookup &lookup)
{
    if (lookup.trouble == PortLookup::Trouble::ProgramEnded) {
        // The owner may be unknown; the sentence then does without the program.
        return {lookup.owner ? QStringLiteral("the program that served port %1, %2, has ended")
                                   .arg(lookup.number)
                                   .arg(describeOwner(*lookup.owner))
                             : QStringLiteral("the program that served port %1 has ended").arg(lookup.number),
                {QStringLiteral("Start it again, or remove its entry: %1 unmap --session %2")
                     .arg(portsCommand())
                     .arg(lookup.number)}};
    }
    // A lookup with this trouble must carry an owner: its text is the whole message.
    if (lookup.trouble == PortLookup::Trouble::LockUnreadable)
        return {lookup.owner->unreadable, {}};
    // Whatever trouble is not handled above is worded as a loop of links, so a new kind needs its
    // own branch before this. DEVICE is left for the user to fill in, as the lookup led to no
    // device.
    return {QStringLiteral("%1 is a loop of links").arg(lookup.entry),
            {QStringLiteral("Map the port again: %1").arg(mapCommand(lookup, QStringLiteral("DEVICE")))}};
}

std::optional<PortProblem> explainNotASerialDevice(const PortLookup &lookup, const SerialDeviceSource &devices)
{
    if (const std::optional<QString> why = devices.whyNotASerialDevice(lookup.device)) {
        PortProblem problem{*why, {}};
        // Under the default rule no entry chose the device, so there is no mapping to correct.
        if (lookup.rule != PortRule::Default)
            problem.advice << QStringLiteral("Map the port to a serial device: %1")
                                  .arg(mapCommand(lookup, QStringLiteral("DEVICE")));
        return problem;
    }
    if (const std::optional<QString> theirs = anotherUsersTerminal(lookup.device))
        return PortProblem{*theirs, {}};
    return std::nullopt;
}

std::optional<PortProblem> whyNotOpenable(const PortLookup &lookup, const SerialDeviceSource &devices)
{
    if (lookup.trouble == PortLookup::Trouble::NumberBelowOne)
        return PortProblem{QStringLiteral("port numbers start at 1"), {}};
    if (!lookup.namesADevice())
        return explainNamesNothing(lookup);
    // No identity is taken to mean that nothing is there. The device list is asked for only in
    // this case, to offer alternatives.
    if (!lookup.identity)
        return explainMissing(lookup, devices.devices());
    // Comes before the permissions, so that a directory the user may not write to is called a
    // directory, instead of drawing advice about groups.
    if (std::optional<PortProblem> problem = explainNotASerialDevice(lookup, devices))
        return problem;
    if (deniedByPermissions(lookup.device))
        return explainPermissionDenied(lookup.device);
    // A lock file alone is no obstacle: this process's own lock, or a stale one it may remove,
    // lets the device pass. Only locks are looked at here, so a process that has the device open
    // without one goes unreported; otherReader() finds those.
    if (const std::optional<SerialLock> lock = serialLockOf(lookup.device); lock && keepsThisProcessOut(*lock))
        return explainInUse(lookup.device, lock);
    return std::nullopt;
}

QString mappingNote(const PortLookup &lookup)
{
    // The default rule involves no entry, so there is none to point the user to.
    if (lookup.rule == PortRule::Default)
        return {};
    return QStringLiteral("Port %1 is mapped to it by %2.").arg(lookup.number).arg(lookup.entry);
}

QString sessionDirectoryNote(const PortLookup &lookup)
{
    if (lookup.sessionUnusableBecause.isEmpty())
        return {};
    return QStringLiteral("Ports served for this session cannot be found: %1.").arg(lookup.sessionUnusableBecause);
}

} // namespace vantrel
