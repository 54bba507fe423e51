#include "link/ports/PortLookup.h"

#include "link/DigitsOnly.h"
#include "link/ports/PortDirectories.h"

namespace vantrel {

namespace {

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

std::optional<std::int16_t> parsePortArgument(const QString &text)
{
    const std::optional<int> value = parseDigitsOnly(text);
    if (!value || *value < 1 || *value > 32767)
        return std::nullopt;
    return static_cast<std::int16_t>(*value);
}

} // namespace vantrel
