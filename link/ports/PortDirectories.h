#pragma once

// Where the entries that name port numbers live. Each is "comN": a link to
// the device port N names (or the device node itself).
// - The session directory, <runtime dir>/vantrel-mixer: ports registered by
//   programs that serve them (vantrel-sim) and mappings made for this session
//   only. It goes at logout.
// - The persistent directory, <configuration dir>/vantrel-mixer/ports
//   (~/.config/vantrel-mixer/ports): the user's own port map.
// What needs the platform (the runtime directory, what is at a path) is in
// PortDirectoriesLinux.cpp.

#include <QString>

namespace vantrel {

// Ours in the runtime and the configuration directories.
inline constexpr char kPortsFolder[] = "vantrel-mixer";

struct SessionPortDirectory {
    QString path;            // empty when there is no usable runtime directory
    QString unusableBecause; // a sentence for the user when path is empty
};

// The runtime directory is $XDG_RUNTIME_DIR when that is a directory of this
// user's with mode 0700, else Qt's fallback <temp>/runtime-<user> under the
// same rule (it may not exist yet: whoever registers a port makes it). Never
// creates anything and never answers the filesystem root.
[[nodiscard]] SessionPortDirectory sessionPortDirectory();
[[nodiscard]] QString persistentPortDirectory();
[[nodiscard]] QString portEntryName(int port); // "com3"
// Whether anything is at `path`, a dangling link included.
[[nodiscard]] bool entryExists(const QString &path);

// Makes the session directory (and the fallback runtime directory if it is
// the one in use) private to this user; returns its path. Throws
// std::runtime_error saying why when there is none to make.
QString makeSessionPortDirectory();

} // namespace vantrel
