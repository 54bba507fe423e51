#pragma once

// How a port number names a serial device: the one rule the window, the
// capture, vantrel-ports and every message follow. Port N is, in this order:
//   1. the entry comN in the session port directory: a port a program such as
//      vantrel-sim serves, or a mapping made for this session only;
//   2. the entry comN in the persistent port directory: the user's own map;
//   3. /dev/ttyS{N-1}.
// An entry is a link to the device, followed to its end, or a device node.
// An entry a program registered with a lock names its device only while that
// program runs: once it has ended, port N names nothing (the device its link
// names may by then be another program's terminal) until the entry is
// replaced or removed. Numbers below 1 name nothing.
// See link/ports/PortDirectories.h for where the two directories are. What
// needs the platform (the default device, links, file identities) is in
// PortLookupLinux.cpp.

#include "link/ports/PortRegistration.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace vantrel {

enum class PortRule { Session, Persistent, Default };

// Which file a path is, so that what was opened can be checked against what was looked up.
struct DeviceIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    quint64 specialDevice = 0;
    friend bool operator==(const DeviceIdentity &, const DeviceIdentity &) = default;
};

struct PortLookup {
    enum class Trouble { None, NumberBelowOne, ProgramEnded, LockUnreadable, LinkLoop };

    int number = 0;
    PortRule rule = PortRule::Default;
    Trouble trouble = Trouble::None;
    // The comN that answered; empty under the default rule.
    QString entry;
    // What to open: the end of the entry's links, or the first of them that
    // does not exist. Empty when the number names nothing.
    QString device;
    // Set when the device exists.
    std::optional<DeviceIdentity> identity;
    // The program that registered a session entry, if one did.
    std::optional<PortOwner> owner;
    // Set when there is no usable runtime directory, so no session entry could be looked for.
    QString sessionUnusableBecause;

    [[nodiscard]] bool namesADevice() const { return !device.isEmpty(); }
};

[[nodiscard]] PortLookup lookUpPort(int number);

// Every number some entry maps, in either port directory, in order.
[[nodiscard]] QList<int> mappedPortNumbers();
// The numbers that name `device` now (by any entry, or by the default rule), in order.
[[nodiscard]] QList<int> portNumbersNaming(const QString &device);

// A port number as a command line gives it: digits only, 1 to 32767.
[[nodiscard]] std::optional<std::int16_t> parsePortArgument(const QString &text);

// The device port `number` names when no entry names it: /dev/ttyS{N-1}.
[[nodiscard]] QString defaultPortDevice(int number);
// The number whose default device `device` is, if any.
[[nodiscard]] std::optional<int> defaultPortNumberOf(const QString &device);
// The device at the end of an entry's links, so that a program opening it by
// its own name meets the same lock; for a broken chain, the first name in it
// that does not exist, which is what the user must plug in or map again.
// None for a loop of links.
[[nodiscard]] std::optional<QString> deviceLinkedFrom(const QString &entry);

[[nodiscard]] std::optional<DeviceIdentity> identityOf(const QString &path);
// Of an open descriptor.
[[nodiscard]] std::optional<DeviceIdentity> identityOfOpen(qintptr handle);

} // namespace vantrel
