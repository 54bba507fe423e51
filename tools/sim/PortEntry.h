#pragma once

// A served port's claim on port N (a simulated unit's, or a capture's shared
// port): the entry comN in the port directory, a symlink to the device it
// serves, and beside it comN.lock, held locked (flock) for the server's whole
// life and naming its process and device. An entry whose lock is held belongs
// to a live server and is left alone; an entry without a lock file is a
// user's own mapping (of real hardware, say) and is left alone too; an entry
// whose lock file is unlocked and names the same device was left by a server
// that died, and is replaced. The destructor removes both files.

#include <stdexcept>
#include <string>

namespace vantrel::sim {

class PortRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PortEntry {
public:
    // Throws PortRefused when the port is someone else's or `directory` is
    // empty (there is no runtime directory), std::system_error when the files
    // cannot be made.
    PortEntry(const std::string &directory, int port, const std::string &device);
    ~PortEntry();
    PortEntry(const PortEntry &) = delete;
    PortEntry &operator=(const PortEntry &) = delete;

private:
    void takeLock(int port);
    void replaceStaleLink(int port, const std::string &previousDevice);
    [[nodiscard]] PortRefused userMapping(int port) const;

    std::string m_linkPath;
    std::string m_lockPath;
    std::string m_device;
    int m_lockFd = -1;
};

} // namespace vantrel::sim
