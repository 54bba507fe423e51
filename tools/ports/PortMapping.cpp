/*
 * Makes and removes the comN links that give a serial device its port number, in either the
 * persistent or the session directory. Mapping checks the device first, then the directory, then
 * what already holds the number, and writes the link last, so a refusal leaves an existing mapping
 * as it was. Both operations pass through clearRegistration, which keeps a running program's port
 * from being taken and removes what an ended one left. Results come back as an outcome and a
 * message: a Done message is whole lines ending in a newline, the others are bare phrases for the
 * caller to wrap.
 */
#include "tools/ports/PortMapping.h"

#include "link/ports/PortDiagnosis.h"
#include "link/ports/PortDirectories.h"
#include "link/ports/PortRegistration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <unistd.h>

namespace vantrel::ports {

namespace {

using Outcome = MappingResult::Outcome;

QString layerName(Layer layer)
{
    return layer == Layer::Session ? QStringLiteral("for this session") : QStringLiteral("persistently");
}

// Reads errno, so call it straight after the failed call, before anything else can change errno.
QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// An empty path means the directory cannot be used, and unusableBecause then says why.
struct Directory {
    QString path;
    QString unusableBecause;
};

// Looks the directory up without making it, which is all unmapping needs; mapping goes through
// directoryToWrite.
Directory directoryOf(Layer layer)
{
    if (layer == Layer::Persistent)
        return {persistentPortDirectory(), {}};
    const SessionPortDirectory session = sessionPortDirectory();
    return {session.path, session.unusableBecause};
}

// The session's directory made as every program that serves a port makes it:
// private to the user, the fallback runtime directory too.
Directory directoryToWrite(Layer layer)
{
    if (layer == Layer::Persistent)
        return directoryOf(layer);
    try {
        return {makeSessionPortDirectory(), {}};
    } catch (const std::runtime_error &error) {
        // The failure is turned into an empty path with its reason, so that mapPort can word the
        // refusal itself.
        return {{}, QString::fromStdString(error.what())};
    }
}

// Clears a registration whose program has ended; refuses one whose program runs.
std::optional<MappingResult> clearRegistration(const QString &entry, int number, QString *note)
{
    // No owner means the entry is not a program's registration: it is absent or an ordinary
    // mapping, and the caller deals with it.
    const std::optional<PortOwner> owner = registeredOwner(entry);
    if (!owner)
        return std::nullopt;
    // Whether the owner still runs cannot be told here, so the entry is left alone.
    if (!owner->unreadable.isEmpty())
        return MappingResult{Outcome::WriteFailed, owner->unreadable};
    if (owner->running)
        return MappingResult{Outcome::Refused,
                             QStringLiteral("port %1 is served by %2 for this session; end that program first")
                                 .arg(number)
                                 .arg(describeOwner(*owner))};
    // The entry may have been claimed by a new program since the owner was read; a failed removal
    // is reported as that.
    if (!removeStaleEntry(entry))
        return MappingResult{Outcome::Refused,
                             QStringLiteral("port %1 has just been registered again; try again").arg(number)};
    *note = QStringLiteral("Removed %1, left by %2, which has ended.\n").arg(entry, describeOwner(*owner));
    // Nothing returned means the caller may go on. A note that was set tells it that an entry was
    // removed on the way.
    return std::nullopt;
}

} // namespace

MappingResult mapPort(int number, const QString &device, Layer layer, bool replace, const SerialDeviceSource &devices)
{
    // Absolute: the entry's link would resolve a relative name against the port directory.
    const QString given = QDir::cleanPath(
        QFileInfo(device.contains(u'/') ? device : QStringLiteral("/dev/") + device).absoluteFilePath());
    if (!QFileInfo::exists(given))
        return {Outcome::Refused, QStringLiteral("%1 does not exist").arg(given)};
    // Checked on the name as given, before the stable name replaces it, so that messages speak of
    // what the user typed.
    if (const std::optional<QString> why = devices.whyNotASerialDevice(given))
        return {Outcome::Refused, *why};
    if (const std::optional<QString> theirs = anotherUsersTerminal(given))
        return {Outcome::Refused, *theirs};
    if (layer == Layer::Persistent && isPseudoTerminal(given))
        return {Outcome::Refused,
                QStringLiteral("%1 is a pseudo-terminal: after a reboot it is gone, and once its owner ends "
                               "its number goes to another terminal; give --session to map it for this "
                               "session only")
                    .arg(given)};
    const Directory directory = directoryToWrite(layer);
    if (directory.path.isEmpty())
        return {Outcome::Refused,
                QStringLiteral("cannot map port %1 for this session: %2; without --session it is mapped "
                               "persistently")
                    .arg(number)
                    .arg(directory.unusableBecause)};

    // The stable name follows a USB adapter from socket to socket and across reboots.
    const std::optional<SerialDevice> known = findDevice(devices.devices(), given);
    // With a by-id name the link points there, not at the ttyUSB name the user gave. A device that
    // is not in the list, such as a pseudo-terminal, keeps its absolute path.
    const QString target = known && !known->stablePath.isEmpty() ? known->stablePath : given;
    QString note;
    // Warns just for USB devices, those with a vendor id. The mapping is still made, and the note
    // goes in front of the Done message.
    if (known && known->vendorId && known->stablePath.isEmpty())
        note += QStringLiteral("%1 has no stable name: plugged in elsewhere or after a reboot it may come back under "
                               "another, and port %2 must then be mapped again.\n")
                    .arg(given)
                    .arg(number);

    const QString entry = directory.path + u'/' + portEntryName(number);
    // Comes before the check for an existing entry: a stale registration removed here no longer
    // occupies the number, so mapping over it needs no replace.
    if (const std::optional<MappingResult> refused = clearRegistration(entry, number, &note))
        return *refused;
    if (entryExists(entry)) {
        const QString current = QFile::symLinkTarget(entry);
        // Compares names, not devices. If the entry links to /dev/ttyUSB0 and target is that
        // adapter's by-id name, this does not match, and changing the link needs replace.
        if (QFileInfo(entry).isSymLink() && QFileInfo(current).absoluteFilePath() == target)
            return {
                Outcome::Done,
                note +
                    QStringLiteral("Port %1 is already mapped to %2 %3.\n").arg(number).arg(target, layerName(layer))};
        // An empty link target means that the entry is something other than a link, such as a
        // plain file, so the message names its kind instead of a device.
        if (!replace && current.isEmpty())
            return {Outcome::Refused,
                    QStringLiteral("port %1 is already taken by %2, which is %3, not a link; give --replace "
                                   "to map it to %4 instead")
                        .arg(number)
                        .arg(entry, fileKind(entry), target)};
        if (!replace)
            return {Outcome::Refused,
                    QStringLiteral("port %1 is already mapped to %2 by %3; give --replace to map it to %4 instead")
                        .arg(number)
                        .arg(current, entry, target)};
    }

    // The session directory was already made by directoryToWrite; the persistent one is made here,
    // once nothing stands in the way of the mapping.
    if (layer == Layer::Persistent && !QDir().mkpath(directory.path))
        return {Outcome::WriteFailed, QStringLiteral("cannot create %1").arg(directory.path)};
    // Made beside it and renamed over it, so the entry is never missing or half made.
    const QString made = directory.path + QStringLiteral("/.%1.%2").arg(portEntryName(number)).arg(::getpid());
    ::unlink(QFile::encodeName(made).constData());
    // symlink() fails if the name is taken, hence the unlink before it, which clears what an
    // interrupted run with the same process id may have left.
    if (::symlink(QFile::encodeName(target).constData(), QFile::encodeName(made).constData()) != 0)
        return {Outcome::WriteFailed, QStringLiteral("cannot create %1: %2").arg(made, systemError())};
    // Both names are in one directory, so the rename stays within a file system and swaps the
    // entry in one step.
    if (::rename(QFile::encodeName(made).constData(), QFile::encodeName(entry).constData()) != 0) {
        // Taken before the unlink below, which may overwrite errno.
        const QString why = systemError();
        ::unlink(QFile::encodeName(made).constData());
        return {Outcome::WriteFailed, QStringLiteral("cannot create %1: %2").arg(entry, why)};
    }
    return {Outcome::Done,
            note + QStringLiteral("Mapped port %1 to %2 %3 (%4).\n").arg(number).arg(target, layerName(layer), entry)};
}

// Removes the entry from the given layer alone; one for the same number in the other layer stays
// and may go on answering for it.
MappingResult unmapPort(int number, Layer layer)
{
    const Directory directory = directoryOf(layer);
    if (directory.path.isEmpty())
        return {Outcome::Refused,
                QStringLiteral("nothing is mapped for this session: %1").arg(directory.unusableBecause)};
    const QString entry = directory.path + u'/' + portEntryName(number);
    if (!entryExists(entry))
        return {Outcome::Refused, QStringLiteral("port %1 is not mapped %2").arg(number).arg(layerName(layer))};
    QString note;
    // A port served by a running program is refused here, so unmapping cannot pull the entry from
    // under it.
    if (const std::optional<MappingResult> refused = clearRegistration(entry, number, &note))
        return *refused;
    // A note means that the entry was a stale registration and is already gone; going on to the
    // unlink would report a failure for work that is done.
    if (!note.isEmpty())
        return {Outcome::Done, note};
    // unlink() acts on the link itself, so the device it points to is untouched.
    if (::unlink(QFile::encodeName(entry).constData()) != 0)
        return {Outcome::WriteFailed, QStringLiteral("cannot remove %1: %2").arg(entry, systemError())};
    return {Outcome::Done, QStringLiteral("Removed %1.\n").arg(entry)};
}

} // namespace vantrel::ports
