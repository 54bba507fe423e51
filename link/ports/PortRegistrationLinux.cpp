/*
 * Claims a port for the life of a PortRegistration and reads or clears the claims of other
 * programs. A claim rests on an flock on comN.lock, which the kernel drops once its last
 * descriptor closes, even after a crash. The constructor takes the lock, clears a stale link,
 * records the owner and makes the new link last; the destructor removes both files before it lets
 * the lock go. Lookups probe the same lock without waiting.
 */
#include "link/ports/PortDeviceKind.h"
#include "link/ports/PortDirectories.h"
#include "link/ports/PortRegistration.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace vantrel {

namespace {

// A program that only looks at a lock (a lookup) holds it shared for a few
// microseconds; a claim meeting it tries again for this long before it takes
// the port for served.
constexpr int kLockAttempts = 20;
// Twenty attempts have 19 sleeps of 5 ms between them, so a held lock is reported after about 95
// ms.
constexpr useconds_t kLockRetryMicroseconds = 5000;

// Throws with errno as it stands, so a caller that has made other calls since the failure must put
// it back first, as takeLock does.
[[noreturn]] void fail(const QString &what)
{
    throw std::system_error(errno, std::generic_category(), what.toStdString());
}

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

// The link as written, not made absolute: what a claim compares with the device it recorded.
QString writtenTarget(const QString &path)
{
    char target[4096];
    // readlink writes no terminating null, so length bounds the text. A device node or a missing
    // path gives an empty string.
    const ssize_t length = ::readlink(native(path).constData(), target, sizeof target);
    return length < 0 ? QString() : QFile::decodeName(QByteArray(target, length));
}

// "<pid>\n<program>\n<device>\n" as its owner wrote it.
PortOwner readOwner(int fd)
{
    char text[4200];
    const ssize_t length = ::pread(fd, text, sizeof text, 0);
    // An empty or failed read is no error here: value() supplies empty strings, and the pid
    // becomes 0.
    const QStringList lines = QFile::decodeName(QByteArray(text, length < 0 ? 0 : length)).split(u'\n');
    PortOwner owner;
    owner.pid = lines.value(0).toLongLong();
    owner.program = lines.value(1);
    owner.device = lines.value(2);
    return owner;
}

// Tells a lock file from a later one made under the same name. False too when nothing is at the
// path any more.
bool sameFile(int fd, const QString &path)
{
    struct stat opened {};
    struct stat atPath {};
    return ::fstat(fd, &opened) == 0 && ::stat(native(path).constData(), &atPath) == 0 &&
           opened.st_ino == atPath.st_ino && opened.st_dev == atPath.st_dev;
}

} // namespace

std::optional<PortOwner> registeredOwner(const QString &entryPath)
{
    const QString lockPath = entryPath + QStringLiteral(".lock");
    // With O_NOFOLLOW a symbolic link in the lock file's place fails to open and is reported as
    // unreadable.
    const int fd = ::open(native(lockPath).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        PortOwner owner;
        owner.unreadable =
            QStringLiteral("cannot read %1: %2").arg(lockPath, QString::fromLocal8Bit(std::strerror(errno)));
        return owner;
    }
    PortOwner owner = readOwner(fd);
    if (entryExists(entryPath) && writtenTarget(entryPath) != owner.device) {
        ::close(fd);
        return std::nullopt;
    }
    // A shared lock is refused only while someone holds an exclusive one, as a running owner does.
    // Asking for a shared one also keeps two simultaneous lookups from taking each other for an
    // owner.
    if (::flock(fd, LOCK_SH | LOCK_NB) == 0)
        ::flock(fd, LOCK_UN);
    else
        owner.running = errno == EWOULDBLOCK;
    ::close(fd);
    return owner;
}

QString describeOwner(const PortOwner &owner)
{
    const QString program = owner.program.isEmpty() ? QStringLiteral("a program") : owner.program;
    return owner.pid > 0 ? QStringLiteral("%1 (process %2)").arg(program).arg(owner.pid) : program;
}

bool removeStaleEntry(const QString &entryPath)
{
    const QString lockPath = entryPath + QStringLiteral(".lock");
    // Without O_CREAT, an entry that has no lock file fails here and is left alone.
    const int fd = ::open(native(lockPath).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    // Held while removing, so a program claiming the port meanwhile waits and then starts afresh.
    const bool stale = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && sameFile(fd, lockPath);
    // The link goes before its lock file, because a link without one would pass for the user's own
    // mapping.
    if (stale) {
        ::unlink(native(entryPath).constData());
        ::unlink(native(lockPath).constData());
    }
    ::close(fd);
    return stale;
}

PortRegistration::PortRegistration(int port, const QString &device, const QString &program) : m_device(device)
{
    QString directory;
    try {
        directory = makeSessionPortDirectory();
    } catch (const std::runtime_error &error) {
        throw PortRefused(QStringLiteral("cannot register port %1: %2")
                              .arg(port)
                              .arg(QString::fromStdString(error.what()))
                              .toStdString());
    }
    m_linkPath = directory + u'/' + portEntryName(port);
    m_lockPath = m_linkPath + QStringLiteral(".lock");
    // Checked before the lock file is made, so a refusal here leaves nothing behind.
    const QString persistent = persistentPortDirectory() + u'/' + portEntryName(port);
    if (entryExists(persistent))
        throw userMapping(port, persistent);
    takeLock(port);
    try {
        // The lock file still holds the previous owner's record, and its device is what tells a
        // stale link from the user's. It must be read before the truncation below.
        replaceStaleLink(port, readOwner(m_lockFd).device);
        const QByteArray contents =
            QByteArray::number(::getpid()) + '\n' + native(program) + '\n' + native(m_device) + '\n';
        // Truncating first keeps the tail of a longer earlier record from surviving after a
        // shorter one.
        if (::ftruncate(m_lockFd, 0) < 0 || ::pwrite(m_lockFd, contents.constData(), contents.size(), 0) < 0)
            fail(QStringLiteral("cannot write ") + m_lockPath);
        // Made last, so a lookup that finds the link also finds its owner's record written.
        if (::symlink(native(m_device).constData(), native(m_linkPath).constData()) < 0)
            fail(QStringLiteral("cannot create ") + m_linkPath);
    } catch (...) {
        ::unlink(native(m_lockPath).constData());
        ::close(m_lockFd);
        // The destructor does not run when the constructor throws, hence the clean-up here.
        // Removing the lock file also keeps a link of the user's recognisable as theirs.
        throw;
    }
}

void PortRegistration::takeLock(int port)
{
    // A program ending at the same moment unlinks its lock file; a lock taken
    // on that unlinked file would guard nothing, so check it is still in place.
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        // This test must come before the open, whose O_CREAT would make the missing lock file and
        // so hide that the entry is the user's.
        if (entryExists(m_linkPath) && !entryExists(m_lockPath))
            throw userMapping(port, m_linkPath);
        const int fd = ::open(native(m_lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            fail(QStringLiteral("cannot open ") + m_lockPath);
        if (::flock(fd, LOCK_EX | LOCK_NB) < 0) {
            // Reading the owner and closing may change errno, so the reason flock failed is kept.
            const int error = errno;
            const PortOwner owner = readOwner(fd);
            ::close(fd);
            if (error != EWOULDBLOCK) {
                errno = error;
                fail(QStringLiteral("cannot lock ") + m_lockPath);
            }
            if (attempt + 1 < kLockAttempts) {
                ::usleep(kLockRetryMicroseconds);
                continue;
            }
            throw PortRefused(
                QStringLiteral("port %1 is already served by %2").arg(port).arg(describeOwner(owner)).toStdString());
        }
        if (sameFile(fd, m_lockPath)) {
            m_lockFd = fd;
            return;
        }
        ::close(fd);
    }
    // Reached when the last attempt locked a file that was no longer the one at the path.
    throw PortRefused(QStringLiteral("port %1 keeps changing hands; try again").arg(port).toStdString());
}

PortRefused PortRegistration::userMapping(int port, const QString &entry) const
{
    const QString target = writtenTarget(entry);
    if (target.isEmpty())
        return PortRefused(QStringLiteral("port %1 is taken by %2, which is %3, not a link; leaving it alone")
                               .arg(port)
                               .arg(entry, fileKind(entry))
                               .toStdString());
    return PortRefused(QStringLiteral("port %1 is mapped to %2 by %3, the user's own map; leaving it alone")
                           .arg(port)
                           .arg(target, entry)
                           .toStdString());
}

// Runs with the lock held, so no other registration can be placing a link here meanwhile.
void PortRegistration::replaceStaleLink(int port, const QString &previousDevice)
{
    if (!entryExists(m_linkPath))
        return;
    // The lock was free, but if the entry points elsewhere than where the
    // ended program's did, a user has mapped the port since: it is theirs.
    if (writtenTarget(m_linkPath) != previousDevice)
        throw userMapping(port, m_linkPath);
    if (::unlink(native(m_linkPath).constData()) < 0)
        fail(QStringLiteral("cannot remove the stale entry ") + m_linkPath);
}

PortRegistration::~PortRegistration()
{
    // A link that now points elsewhere is not ours and stays. Both files go before the close: once
    // the lock is free another program may claim the port, and a later unlink would take its
    // files.
    if (writtenTarget(m_linkPath) == m_device)
        ::unlink(native(m_linkPath).constData());
    ::unlink(native(m_lockPath).constData());
    ::close(m_lockFd);
}

} // namespace vantrel
