#pragma once

// Where serial-port programs, Qt's serial port among them, keep a device's
// UUCP lock file: LCK..<name>, <name> being the device's path below /dev
// with '/' as '_' (LCK..pts_3), in the first of these directories they may
// write to. A lock names its holder's process and stands until the holder
// removes it, after it has closed the device.

#include <QString>
#include <QStringList>

namespace vantrel {

// In the order Qt tries them.
[[nodiscard]] QStringList serialLockDirectories();
// The first path of a lock on `device` that exists; empty when none does.
[[nodiscard]] QString existingSerialLockFile(const QString &device);

} // namespace vantrel
