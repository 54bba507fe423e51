#pragma once

// Why a port cannot be opened, found from the device, its lock file and the
// processes that hold it, and said so that it leads somewhere (a PortProblem:
// what stands in the way, and what to do about it). Shared by the serial
// layer, whose problems the window and the capture report, and by
// `vantrel-ports which`. What needs the platform (locks, permissions, the
// processes that hold a device) is in PortDiagnosisLinux.cpp.

#include "link/ports/PortDeviceKind.h"
#include "link/ports/PortLookup.h"
#include "link/ports/PortProblems.h"
#include "link/ports/SerialDevices.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel {

// The lock file Qt's serial port takes beside a device it opens, as its holder wrote it.
struct SerialLock {
    QString path;
    qint64 pid = 0;
    QString program;
    bool holderRunning = false;
};

[[nodiscard]] std::optional<SerialLock> serialLockOf(const QString &device);
// Whether Qt's serial port would refuse this process the device for `lock`:
// another program's that runs, or one left behind that it may not remove.
[[nodiscard]] bool keepsThisProcessOut(const SerialLock &lock);
[[nodiscard]] bool deniedByPermissions(const QString &device);

[[nodiscard]] PortProblem explainMissing(const PortLookup &lookup, const QList<SerialDevice> &found);
[[nodiscard]] PortProblem explainNamesNothing(const PortLookup &lookup); // an ended program, a loop of links
[[nodiscard]] PortProblem explainPermissionDenied(const QString &device);
// A live holder (from its lock, or a process that has it open, other than
// `except`), or a lock left by one that has ended.
[[nodiscard]] PortProblem explainInUse(const QString &device, const std::optional<SerialLock> &lock, qint64 except = 0);

// That the looked-up device is no serial device (link/ports/PortDeviceKind.h,
// as `devices` tells it), or, for root, another user's terminal; nothing if
// it is neither.
[[nodiscard]] std::optional<PortProblem> explainNotASerialDevice(const PortLookup &lookup,
                                                                 const SerialDeviceSource &devices);
// What keeps the looked-up device from being opened now, found without
// opening it (which would change its line settings); nothing if it looks free.
[[nodiscard]] std::optional<PortProblem> whyNotOpenable(const PortLookup &lookup, const SerialDeviceSource &devices);
// "process 1234 (bash)": another process that has the device open without
// locking it, so that it would read what the unit sends; empty if none is seen.
[[nodiscard]] QString otherReader(const PortLookup &lookup);

// "Port 3 is mapped to it by <entry>.": where a device that is not there was
// named; empty under the default rule.
[[nodiscard]] QString mappingNote(const PortLookup &lookup);
// The line that says no session entry could be looked for; empty if one could.
[[nodiscard]] QString sessionDirectoryNote(const PortLookup &lookup);

} // namespace vantrel
