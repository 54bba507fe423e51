#pragma once

// Whether a path can be the device a port opens: a serial line, or a
// pseudo-terminal (a simulated unit's, a shared port's), but never a file,
// a device that is no terminal, the calling program's own controlling
// terminal, a console or a virtual terminal. Told from the kind and number
// of the device against the system's list of terminal drivers
// (/proc/tty/drivers), without opening it: opening a serial device may
// already change its line.

#include <QString>

#include <optional>

namespace vantrel {

// What `device` is instead of a serial device, as a sentence without its
// full stop ("/etc is a directory, not a serial device"); nothing when it
// can be a port's device, or does not exist.
[[nodiscard]] std::optional<QString> whyNotASerialDevice(const QString &device);

// "/dev/pts/6 is a terminal of user nobody, not of root": for root, whom no
// permission stops, a pseudo-terminal another user owns, which no port
// opens (a stale map may name it); nothing otherwise.
[[nodiscard]] std::optional<QString> anotherUsersTerminal(const QString &device);

// "a regular file", "a directory", "a link", ...: what is at `path` itself.
[[nodiscard]] QString fileKind(const QString &path);
[[nodiscard]] bool isPseudoTerminal(const QString &device);

} // namespace vantrel
