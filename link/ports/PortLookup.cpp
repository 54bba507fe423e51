#include "link/ports/PortLookup.h"

#include "link/DigitsOnly.h"
#include "link/ports/PortDirectories.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vantrel {

namespace {

#ifdef Q_OS_UNIX
// The kernel's own limit on links followed in one path.
constexpr int kMostLinks = 40;

DeviceIdentity identityFrom(const struct stat &info)
{
    return {static_cast<quint64>(info.st_dev), static_cast<quint64>(info.st_ino), static_cast<quint64>(info.st_rdev)};
}

struct Resolved {
    QString device;
    bool loop = false;
};

// The device at the end of the entry's links, so that a program opening it
// by its own name meets the same lock; for a broken chain, the first name in
// it that does not exist, which is what the user must plug in or map again.
Resolved resolveEntry(const QString &entry)
{
    char resolved[PATH_MAX];
    if (::realpath(QFile::encodeName(entry).constData(), resolved))
        return {QFile::decodeName(resolved)};
    if (errno == ELOOP)
        return {{}, true};
    QString path = entry;
    for (int followed = 0; followed <= kMostLinks; ++followed) {
        const QFileInfo link(path);
        if (!link.isSymLink())
            return {path};
        path = link.symLinkTarget();
    }
    return {{}, true};
}

void resolveInto(PortLookup &lookup, PortRule rule, const QString &entry)
{
    lookup.rule = rule;
    lookup.entry = entry;
    const Resolved resolved = resolveEntry(entry);
    if (resolved.loop) {
        lookup.trouble = PortLookup::Trouble::LinkLoop;
        return;
    }
    lookup.device = resolved.device;
    lookup.identity = identityOf(lookup.device);
}
#endif

} // namespace

PortLookup lookUpPort(int number)
{
    PortLookup lookup;
    lookup.number = number;
    if (number < 1) {
        lookup.trouble = PortLookup::Trouble::NumberBelowOne;
        return lookup;
    }
#ifdef Q_OS_WIN
    lookup.device = QStringLiteral("COM%1").arg(number);
#else
    const SessionPortDirectory session = sessionPortDirectory();
    lookup.sessionUnusableBecause = session.unusableBecause;
    if (!session.path.isEmpty()) {
        const QString entry = session.path + u'/' + portEntryName(number);
        if (entryExists(entry)) {
            lookup.owner = registeredOwner(entry);
            if (lookup.owner && !lookup.owner->running) {
                lookup.rule = PortRule::Session;
                lookup.entry = entry;
                lookup.trouble = PortLookup::Trouble::ProgramEnded;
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
    lookup.device = QStringLiteral("/dev/ttyS%1").arg(number - 1);
    lookup.identity = identityOf(lookup.device);
#endif
    return lookup;
}

std::optional<std::int16_t> parsePortArgument(const QString &text)
{
    const std::optional<int> value = parseDigitsOnly(text);
    if (!value || *value < 1 || *value > 32767)
        return std::nullopt;
    return static_cast<std::int16_t>(*value);
}

std::optional<DeviceIdentity> identityOf(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return identityFrom(info);
#else
    Q_UNUSED(path);
    return std::nullopt;
#endif
}

std::optional<DeviceIdentity> identityOfOpen(qintptr handle)
{
#ifdef Q_OS_UNIX
    struct stat info {};
    if (::fstat(static_cast<int>(handle), &info) != 0)
        return std::nullopt;
    return identityFrom(info);
#else
    Q_UNUSED(handle);
    return std::nullopt;
#endif
}

} // namespace vantrel
