#include "tools/sim/PortEntry.h"

#include <cerrno>
#include <sstream>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::sim {

namespace {

[[noreturn]] void fail(const std::string &what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

bool exists(const std::string &path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

std::string linkTarget(const std::string &path)
{
    char target[4096];
    const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
    return length < 0 ? std::string() : std::string(target, static_cast<std::size_t>(length));
}

void makeDirectory(const std::string &path)
{
    // Parents too: without XDG_RUNTIME_DIR the runtime directory may not exist yet.
    for (std::size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0700) < 0 && errno != EEXIST)
            fail("cannot create " + part);
        if (slash == std::string::npos)
            return;
    }
}

// "<pid> <device>" as the owner of a lock file wrote it.
struct LockContents {
    std::string pid;
    std::string device;
};

LockContents readLock(int fd)
{
    char text[4200];
    const ssize_t length = pread(fd, text, sizeof text - 1, 0);
    std::istringstream in(std::string(text, static_cast<std::size_t>(length < 0 ? 0 : length)));
    LockContents contents;
    in >> contents.pid >> contents.device;
    return contents;
}

} // namespace

PortEntry::PortEntry(const std::string &directory, int port, const std::string &device)
    : m_linkPath(directory + "/com" + std::to_string(port))
    , m_lockPath(m_linkPath + ".lock")
    , m_device(device)
{
    // Without a runtime directory the path would be taken from the root.
    if (directory.empty())
        throw PortRefused("there is no usable runtime directory to register port " + std::to_string(port)
                          + " in; set XDG_RUNTIME_DIR to a directory of your own with mode 0700");
    makeDirectory(directory);
    takeLock(port);
    try {
        replaceStaleLink(port, readLock(m_lockFd).device);
        const std::string contents = std::to_string(getpid()) + ' ' + m_device + '\n';
        if (ftruncate(m_lockFd, 0) < 0 || pwrite(m_lockFd, contents.data(), contents.size(), 0) < 0)
            fail("cannot write " + m_lockPath);
        if (symlink(m_device.c_str(), m_linkPath.c_str()) < 0)
            fail("cannot create " + m_linkPath);
    } catch (...) {
        unlink(m_lockPath.c_str());
        close(m_lockFd);
        throw;
    }
}

void PortEntry::takeLock(int port)
{
    // A sim ending at the same moment unlinks its lock file; a lock taken on
    // that unlinked file would guard nothing, so check it is still in place.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (exists(m_linkPath) && !exists(m_lockPath))
            throw userMapping(port);
        const int fd = open(m_lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            fail("cannot open " + m_lockPath);
        if (flock(fd, LOCK_EX | LOCK_NB) < 0) {
            const int error = errno;
            const std::string owner = readLock(fd).pid;
            close(fd);
            if (error != EWOULDBLOCK) {
                errno = error;
                fail("cannot lock " + m_lockPath);
            }
            throw PortRefused("port " + std::to_string(port) + " is already served by another program"
                              + (owner.empty() ? std::string() : " (process " + owner + ")"));
        }
        struct stat locked {};
        struct stat atPath {};
        if (fstat(fd, &locked) == 0 && stat(m_lockPath.c_str(), &atPath) == 0 && locked.st_ino == atPath.st_ino
            && locked.st_dev == atPath.st_dev) {
            m_lockFd = fd;
            return;
        }
        close(fd);
    }
    throw PortRefused("port " + std::to_string(port) + " keeps changing hands; try again");
}

PortRefused PortEntry::userMapping(int port) const
{
    return PortRefused("port " + std::to_string(port) + " is mapped to " + linkTarget(m_linkPath) + " by " + m_linkPath
                       + ", which is not a simulated unit's; leaving it alone");
}

void PortEntry::replaceStaleLink(int port, const std::string &previousDevice)
{
    if (!exists(m_linkPath))
        return;
    // The lock was free, but if the entry points elsewhere than where the dead
    // sim's did, a user has mapped the port since: it is theirs.
    if (linkTarget(m_linkPath) != previousDevice)
        throw userMapping(port);
    if (unlink(m_linkPath.c_str()) < 0)
        fail("cannot remove the stale entry " + m_linkPath);
}

PortEntry::~PortEntry()
{
    if (linkTarget(m_linkPath) == m_device)
        unlink(m_linkPath.c_str());
    unlink(m_lockPath.c_str());
    close(m_lockFd);
}

} // namespace vantrel::sim
