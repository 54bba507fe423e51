/*
 * Turns a port number into the device it names, and a device back into its numbers. A lookup tries
 * the session entry, then the persistent one, then the default name, and stops at the first entry
 * that exists, even when that entry turns out to name nothing. The reverse direction gathers
 * candidate numbers and runs the forward lookup on each, so an entry hidden by a stronger one
 * drops out by the same rule. No result is kept between calls.
 */
#include "link/ports/PortLookup.h"

#include "link/DigitsOnly.h"
#include "link/ports/PortDirectories.h"

#include <QDir>
#include <QRegularExpression>

#include <algorithm>

namespace vantrel {

namespace {

// On a loop of links the rule and entry stay set while device stays empty, so a caller can still
// say which entry answered.
void resolveInto(PortLookup &lookup, PortRule rule, const QString &entry)
{
    lookup.rule = rule;
    lookup.entry = entry;
    const std::optional<QString> device = deviceLinkedFrom(entry);
    if (!device) {
        lookup.trouble = PortLookup::Trouble::LinkLoop;
        return;
    }
    lookup.device = *device;
    lookup.identity = identityOf(lookup.device);
}

} // namespace

PortLookup lookUpPort(int number)
{
    PortLookup lookup;
    lookup.number = number;
    if (number < 1) {
        lookup.trouble = PortLookup::Trouble::NumberBelowOne;
        return lookup;
    }
    const SessionPortDirectory session = sessionPortDirectory();
    lookup.sessionUnusableBecause = session.unusableBecause;
    if (!session.path.isEmpty()) {
        const QString entry = session.path + u'/' + portEntryName(number);
        if (entryExists(entry)) {
            lookup.owner = registeredOwner(entry);
            // A lock file that cannot be read also leaves running false; the unreadable text tells
            // the two troubles apart. Either way the persistent entry is not tried.
            if (lookup.owner && !lookup.owner->running) {
                lookup.rule = PortRule::Session;
                lookup.entry = entry;
                lookup.trouble = lookup.owner->unreadable.isEmpty() ? PortLookup::Trouble::ProgramEnded
                                                                    : PortLookup::Trouble::LockUnreadable;
                return lookup;
            }
            resolveInto(lookup, PortRule::Session, entry);
            return lookup;
        }
    }
    const QString persistent = persistentPortDirectory() + u'/' + portEntryName(number);
    if (entryExists(persistent)) {
        resolveInto(lookup, PortRule::Persistent, persistent);
        return lookup;
    }
    lookup.device = defaultPortDevice(number);
    lookup.identity = identityOf(lookup.device);
    return lookup;
}

QList<int> mappedPortNumbers()
{
    // The anchors keep com3.lock out of the list, and a leading zero as in com03 does not match.
    static const QRegularExpression entryName(QStringLiteral("^com([1-9][0-9]*)$"));
    QList<int> numbers;
    for (const QString &directory : {sessionPortDirectory().path, persistentPortDirectory()}) {
        if (directory.isEmpty())
            continue;
        // QDir::System brings in dangling links and device nodes, which AllEntries alone would
        // leave out.
        for (const QString &name : QDir(directory).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            const QRegularExpressionMatch match = entryName.match(name);
            const std::optional<std::int16_t> number =
                match.hasMatch() ? parsePortArgument(match.captured(1)) : std::nullopt;
            if (number && !numbers.contains(*number))
                numbers << *number;
        }
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

QList<int> portNumbersNaming(const QString &device)
{
    QList<int> candidates = mappedPortNumbers();
    // The default number has no entry to be listed by; the lookup below drops it if an entry maps
    // that number elsewhere.
    if (const std::optional<int> number = defaultPortNumberOf(device); number && !candidates.contains(*number))
        candidates << *number;
    std::sort(candidates.begin(), candidates.end());
    const std::optional<DeviceIdentity> identity = identityOf(device);
    QList<int> naming;
    for (const int number : candidates) {
        const PortLookup lookup = lookUpPort(number);
        // The name matches even when the device is absent; the identity matches another path to
        // the same node.
        if (lookup.device == device || (identity && lookup.identity == identity))
            naming << number;
    }
    return naming;
}

std::optional<std::int16_t> parsePortArgument(const QString &text)
{
    const std::optional<int> value = parseDigitsOnly(text);
    if (!value || *value < 1 || *value > 32767)
        return std::nullopt;
    return static_cast<std::int16_t>(*value);
}

} // namespace vantrel
