/*
 * Turns port lookups and the list of serial devices into the text that users read. The listing
 * looks each candidate number up once, matches numbers to devices by identity rather than by name,
 * and puts the mapped numbers left over into a second table. The account of a single number takes
 * a finished lookup, explains the rule behind it, then asks whether the port can be opened. Both
 * parts share the helpers that describe owners, links and pseudo-terminals, and nothing here
 * changes an entry.
 */
#include "tools/ports/PortReport.h"

#include "link/CompanionCommand.h"
#include "link/ports/PortDiagnosis.h"
#include "link/ports/PortDirectories.h"

#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <map>

namespace vantrel::ports {

namespace {

const QString kIndent = QStringLiteral("  ");

// Shows one step of the link, what the entry itself says, so that a by-id name appears as it was
// written and not as the device behind it.
QString linkWritten(const QString &entry)
{
    const QFileInfo info(entry);
    return info.isSymLink() ? QStringLiteral("%1 -> %2").arg(entry, QFile::symLinkTarget(entry)) : entry;
}

// How the lookup came to its answer.
QString rule(const PortLookup &lookup)
{
    switch (lookup.rule) {
    case PortRule::Default:
        return QStringLiteral("by the default rule: with no entry for it, port %1 is %2")
            .arg(lookup.number)
            .arg(defaultPortDevice(lookup.number));
    case PortRule::Session:
        // The order matters: a running owner is the plain case, an unreadable lock must be caught
        // before the owner is said to have ended, and an entry without an owner is a mapping made
        // by hand.
        if (lookup.owner && lookup.owner->running)
            return QStringLiteral("through %1, served by %2 for this session")
                .arg(linkWritten(lookup.entry), describeOwner(*lookup.owner));
        if (lookup.trouble == PortLookup::Trouble::LockUnreadable)
            return QStringLiteral("%1 was registered by a program whose lock file cannot be read").arg(lookup.entry);
        if (lookup.owner)
            return QStringLiteral("%1 was registered by %2, which has ended")
                .arg(lookup.entry, describeOwner(*lookup.owner));
        return QStringLiteral("through the map for this session, %1").arg(linkWritten(lookup.entry));
    case PortRule::Persistent:
        return QStringLiteral("through the persistent map, %1").arg(linkWritten(lookup.entry));
    }
    // Reached by no listed rule; it also keeps compilers content that a value is returned.
    return {};
}

// Falls back to the bare path when the device is not in the list or has nothing to describe.
QString deviceAbout(const QString &device, const QList<SerialDevice> &devices)
{
    const std::optional<SerialDevice> known = findDevice(devices, device);
    const QString about = known ? describeDevice(*known) : QString();
    return about.isEmpty() ? device : QStringLiteral("%1 (%2)").arg(device, about);
}

// A map for this session to a pseudo-terminal follows whichever terminal has
// the number once its owner ends.
bool unlockedPseudoTerminal(const PortLookup &lookup)
{
    // An owner's registration is excluded because its end can be noticed, whereas a plain map has
    // nothing that shows the terminal has changed hands. Identity is required so that a missing
    // device is not described as a terminal.
    return lookup.rule != PortRule::Default && !lookup.owner && lookup.identity && isPseudoTerminal(lookup.device);
}

// One line of a table. Each further item in about gets a line of its own beneath the first.
struct Row {
    QString port;
    QString device;
    QStringList about;
};

QString table(const QList<Row> &rows)
{
    // The lengths of the headings PORT and DEVICE. They are minimums, so the table without a
    // heading row keeps at least those widths.
    qsizetype portWidth = 4;
    qsizetype deviceWidth = 6;
    for (const Row &row : rows) {
        portWidth = std::max(portWidth, row.port.size());
        deviceWidth = std::max(deviceWidth, row.device.size());
    }
    QString text;
    for (const Row &row : rows) {
        QString line = kIndent + row.port.leftJustified(portWidth + 2) + row.device;
        for (qsizetype i = 0; i < row.about.size(); ++i) {
            // Pads just when there is text to follow, so a row without any gets no trailing
            // spaces. With a port width of 4 and /dev/ttyUSB0 as the longest device (12), the text
            // starts after 2 + 4 + 2 + 12 + 2 = 22 characters, and continuation lines are indented
            // by the same 22.
            if (i == 0)
                line = line.leftJustified(kIndent.size() + portWidth + 2 + deviceWidth + 2) + row.about[i];
            else
                line += u'\n' + QString(kIndent.size() + portWidth + 2 + deviceWidth + 2, u' ') + row.about[i];
        }
        text += line.trimmed().isEmpty() ? QString() : line + u'\n';
    }
    return text;
}

// The first condition that holds decides the text, so trouble is reported before the ordinary
// descriptions: a port whose program has ended reads as stale even if its device is missing too.
QString mappedAbout(const PortLookup &lookup)
{
    const QString layer = lookup.rule == PortRule::Session ? QStringLiteral("session") : QStringLiteral("persistent");
    if (lookup.trouble == PortLookup::Trouble::ProgramEnded)
        return QStringLiteral("stale: %1, which served it, has ended; %2 unmap --session %3 removes it")
            .arg(lookup.owner ? describeOwner(*lookup.owner) : QStringLiteral("the program"))
            .arg(companionCommand(QStringLiteral("vantrel-ports")))
            .arg(lookup.number);
    if (lookup.trouble == PortLookup::Trouble::LockUnreadable)
        return lookup.owner->unreadable;
    if (lookup.trouble == PortLookup::Trouble::LinkLoop)
        return QStringLiteral("a loop of links (%1, %2)").arg(layer, lookup.entry);
    // No identity means that the entry leads to no device that exists now, for instance an adapter
    // that is unplugged.
    if (!lookup.identity)
        return QStringLiteral("missing (%1 map, %2)").arg(layer, lookup.entry);
    if (lookup.owner)
        return QStringLiteral("served by %1 for this session").arg(describeOwner(*lookup.owner));
    // Tested after the owner, since a served port may be a pseudo-terminal as well and is then
    // described by its program.
    if (unlockedPseudoTerminal(lookup))
        return QStringLiteral("pseudo-terminal (%1 map): its number goes to another terminal once its owner ends")
            .arg(layer);
    return QStringLiteral("%1 map, %2").arg(layer, lookup.entry);
}

} // namespace

QString listing(const QList<SerialDevice> &devices)
{
    // The numbers that may name each device: every mapped one, and each ttyS's default.
    QList<int> candidates = mappedPortNumbers();
    // Adds the numbers that would reach a listed device with no entry at all: /dev/ttyS0 is port 1
    // by default. The lookup below still decides, as an entry for port 1 may send it elsewhere.
    for (const SerialDevice &device : devices) {
        const std::optional<int> number = defaultPortNumberOf(device.device);
        if (number && !candidates.contains(*number))
            candidates << *number;
    }
    std::sort(candidates.begin(), candidates.end());

    std::map<int, PortLookup> lookups;
    for (const int number : candidates)
        lookups.emplace(number, lookUpPort(number));

    QList<Row> found;
    QList<int> namingAListedDevice;
    for (const SerialDevice &device : devices) {
        // Identity makes different names for one device equal, so a map through a by-id link is
        // found under its ttyUSB name.
        const std::optional<DeviceIdentity> identity = identityOf(device.device);
        QStringList numbers;
        for (const auto &[number, lookup] : lookups) {
            // The first test is needed because two empty optionals compare equal: without it, a
            // device that has no identity would be matched with every missing port.
            if (identity && lookup.identity == identity) {
                numbers << QString::number(number);
                namingAListedDevice << number;
            }
        }
        // Several numbers may name one device and are then joined, as in 1,3. The dash for none is
        // also what the hint after the table looks for.
        Row row{numbers.isEmpty() ? QStringLiteral("-") : numbers.join(u','), device.device, {}};
        if (const QString about = describeDevice(device); !about.isEmpty())
            row.about << about;
        if (!device.stablePath.isEmpty())
            row.about << QStringLiteral("stable name ") + device.stablePath;
        found << row;
    }

    QList<Row> mapped;
    for (const auto &[number, lookup] : lookups) {
        // A number that came in just as a ttyS default has no entry to report, so it is skipped
        // even when it matched no device.
        if (namingAListedDevice.contains(number) || lookup.rule == PortRule::Default)
            continue;
        mapped << Row{QString::number(number),
                      lookup.device.isEmpty() ? QStringLiteral("-") : lookup.device,
                      {mappedAbout(lookup)}};
    }

    QString text;
    if (devices.isEmpty()) {
        text += QStringLiteral("No serial devices found.\n");
    } else {
        text +=
            QStringLiteral("Serial devices:\n") +
            table(QList<Row>{{QStringLiteral("PORT"), QStringLiteral("DEVICE"), {QStringLiteral("ABOUT")}}} + found);
        // Looks through found, which does not hold the heading row, and prints the hint once
        // however many devices lack a number.
        if (std::any_of(found.begin(), found.end(), [](const Row &row) { return row.port == u"-"; }))
            text += QStringLiteral("A device without a port number gets one with: %1 map N DEVICE\n")
                        .arg(companionCommand(QStringLiteral("vantrel-ports")));
    }
    if (!mapped.isEmpty())
        text += QStringLiteral("\nMapped ports that name none of these:\n") + table(mapped);
    return text;
}

// Expects a lookup already made. openable may be null; otherwise it is set in each case, including
// a number below one.
QString portAccount(const PortLookup &lookup, const SerialDeviceSource &devices, bool *openable)
{
    QStringList lines;
    // Such a number has no rule or device to explain, so this one line is the whole account.
    if (lookup.trouble == PortLookup::Trouble::NumberBelowOne) {
        lines << QStringLiteral("Port %1 names nothing: port numbers start at 1").arg(lookup.number);
    } else {
        lines << QStringLiteral("Port %1 names %2")
                     .arg(lookup.number)
                     .arg(lookup.namesADevice() ? deviceAbout(lookup.device, devices.devices())
                                                : QStringLiteral("nothing"));
        // Given even when the port names nothing, since the rule tells the user which entry to
        // mend.
        lines << kIndent + rule(lookup);
        if (unlockedPseudoTerminal(lookup))
            lines << kIndent + QStringLiteral("It is a pseudo-terminal: once its owner ends, the system gives its "
                                              "number to another terminal.");
    }
    const std::optional<PortProblem> why = whyNotOpenable(lookup, devices);
    if (openable)
        *openable = !why.has_value();
    if (!why) {
        // Another program reading the port does not count against openable; it is a warning that
        // each would get part of the data.
        const QString reader = otherReader(lookup);
        lines << kIndent + (reader.isEmpty()
                                ? QStringLiteral("It can be opened now.")
                                : QStringLiteral("It can be opened now, but %1 has it open too: both would "
                                                 "read what arrives.")
                                      .arg(reader));
    } else if (lookup.trouble != PortLookup::Trouble::NumberBelowOne) {
        // Left out for a number below one, whose first line has already given the reason.
        lines << kIndent + QStringLiteral("It cannot be opened: %1.").arg(why->reason);
        for (const QString &advice : why->advice)
            lines << kIndent + advice;
    }
    // Ends in a newline, so the account can be put straight after a mapping's message.
    return lines.join(u'\n') + u'\n';
}

} // namespace vantrel::ports
