#pragma once

// A program's claim on port N for this session (vantrel-sim's, or any other
// program that serves a port): the entry comN in the session port directory,
// a link to the device it serves, and beside it comN.lock, held locked
// (flock) for the program's whole life and naming its process, the program
// and the device. Such an entry is followed only while its lock is held: once
// its program has ended the entry is stale, and the device its link names may
// by then be someone else's terminal.
//
// A claim leaves alone a port a running program serves and a port the user
// has mapped (an entry without a lock file, in either port directory); it
// replaces an entry that a program which has ended left behind. The
// destructor removes both files. POSIX only.

#include <QString>

#include <optional>
#include <stdexcept>

namespace vantrel {

class PortRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Who registered an entry, as its lock file says.
struct PortOwner {
    qint64 pid = 0;
    QString program;
    QString device;
    bool running = false; // its lock is held
    QString unreadable;   // "cannot read <lock file>: <why>" when the lock vouches for nobody
};

// Nothing for an entry without a lock file, or one that links elsewhere than
// its lock records (edited by hand since): the user's own mapping.
[[nodiscard]] std::optional<PortOwner> registeredOwner(const QString &entryPath);
// "vantrel-sim (process 1234)"
[[nodiscard]] QString describeOwner(const PortOwner &owner);

// Removes an entry whose program has ended, and its lock file. False, and
// nothing removed, if the entry is no stale registration.
bool removeStaleEntry(const QString &entryPath);

class PortRegistration {
public:
    // Throws PortRefused with the reason for the user when the port is not
    // free to claim (there is no usable runtime directory, another program
    // serves it, the user mapped it), std::system_error when the files cannot
    // be made.
    PortRegistration(int port, const QString &device, const QString &program);
    ~PortRegistration();
    PortRegistration(const PortRegistration &) = delete;
    PortRegistration &operator=(const PortRegistration &) = delete;

    [[nodiscard]] QString entryPath() const { return m_linkPath; }

private:
    void takeLock(int port);
    void replaceStaleLink(int port, const QString &previousDevice);
    [[nodiscard]] PortRefused userMapping(int port, const QString &entry) const;

    QString m_linkPath;
    QString m_lockPath;
    QString m_device;
    int m_lockFd = -1;
};

} // namespace vantrel
