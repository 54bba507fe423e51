#include "link/ports/PortDiagnosis.h"

namespace vantrel {

namespace {

// At most this many devices are named in a message; vantrel-ports lists them all.
constexpr int kDevicesNamed = 5;

QString mapCommand(const PortLookup &lookup, const QString &device)
{
    QString options;
    if (lookup.rule == PortRule::Session)
        options += QStringLiteral("--session ");
    if (lookup.rule != PortRule::Default)
        options += QStringLiteral("--replace ");
    return QStringLiteral("vantrel-ports map %1%2 %3").arg(options).arg(lookup.number).arg(device);
}

QString deviceList(const QList<SerialDevice> &found)
{
    QStringList named;
    for (const SerialDevice &device : found.mid(0, kDevicesNamed)) {
        const QString about = device.description.isEmpty() ? device.manufacturer : device.description;
        named << (about.isEmpty() ? device.device : QStringLiteral("%1 (%2)").arg(device.device, about));
    }
    QString list = named.join(QStringLiteral(", "));
    if (found.size() > kDevicesNamed)
        list += QStringLiteral(" and %1 more (vantrel-ports lists them all)").arg(found.size() - kDevicesNamed);
    return list;
}

} // namespace

PortProblem explainMissing(const PortLookup &lookup, const QList<SerialDevice> &found)
{
    PortProblem problem{QStringLiteral("%1 does not exist").arg(lookup.device), {}};
    if (found.isEmpty()) {
        problem.advice << QStringLiteral("No serial device was found; once one is plugged in, vantrel-ports lists it.");
    } else {
        problem.advice << QStringLiteral("Serial devices found: %1.").arg(deviceList(found));
        problem.advice << QStringLiteral("To make port %1 name one of them: %2")
                                  .arg(lookup.number)
                                  .arg(mapCommand(lookup, found.front().device));
    }
    return problem;
}

PortProblem explainNamesNothing(const PortLookup &lookup)
{
    if (lookup.trouble == PortLookup::Trouble::ProgramEnded) {
        return {lookup.owner ? QStringLiteral("the program that served port %1, %2, has ended")
                                   .arg(lookup.number)
                                   .arg(describeOwner(*lookup.owner))
                             : QStringLiteral("the program that served port %1 has ended").arg(lookup.number),
                {QStringLiteral("Start it again, or remove its entry: vantrel-ports unmap --session %1").arg(lookup.number)}};
    }
    if (lookup.trouble == PortLookup::Trouble::LockUnreadable)
        return {lookup.owner->unreadable, {}};
    return {QStringLiteral("%1 is a loop of links").arg(lookup.entry),
            {QStringLiteral("Map the port again: %1").arg(mapCommand(lookup, QStringLiteral("DEVICE")))}};
}

std::optional<PortProblem> explainNotASerialDevice(const PortLookup &lookup, const SerialDeviceSource &devices)
{
    if (const std::optional<QString> why = devices.whyNotASerialDevice(lookup.device)) {
        PortProblem problem{*why, {}};
        if (lookup.rule != PortRule::Default)
            problem.advice << QStringLiteral("Map the port to a serial device: %1").arg(mapCommand(lookup, QStringLiteral("DEVICE")));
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
    if (!lookup.identity)
        return explainMissing(lookup, devices.devices());
    if (std::optional<PortProblem> problem = explainNotASerialDevice(lookup, devices))
        return problem;
    if (deniedByPermissions(lookup.device))
        return explainPermissionDenied(lookup.device);
    if (const std::optional<SerialLock> lock = serialLockOf(lookup.device); lock && keepsThisProcessOut(*lock))
        return explainInUse(lookup.device, lock);
    return std::nullopt;
}

QString mappingNote(const PortLookup &lookup)
{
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
