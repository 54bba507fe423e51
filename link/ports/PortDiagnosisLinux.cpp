#include "link/ports/PortDiagnosis.h"
#include "link/ports/SerialLockFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

namespace {

// Whether the lock's holder still runs: its process, and the program the
// lock names. Process numbers are handed out again, to any program, as Qt
// knows when it takes over a lock whose holder has ended. The name a process
// runs under is readable to every user, cut to the kernel's 15 characters.
bool holderRunning(qint64 pid, const QString &program)
{
    if (pid <= 0 || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM))
        return false;
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (program.isEmpty() || !comm.open(QIODevice::ReadOnly))
        return true; // nothing to tell it by
    constexpr qsizetype kCommLength = 15;
    return QString::fromLocal8Bit(comm.readAll()).trimmed() == QFileInfo(program).fileName().left(kCommLength);
}

QString userNamed(uid_t uid)
{
    const passwd *user = ::getpwuid(uid);
    return user ? QString::fromLocal8Bit(user->pw_name) : QString::number(uid);
}

QString groupNamed(gid_t gid)
{
    const group *found = ::getgrgid(gid);
    return found ? QString::fromLocal8Bit(found->gr_name) : QString::number(gid);
}

bool sessionHasGroup(gid_t gid)
{
    if (::getegid() == gid)
        return true;
    gid_t groups[256];
    const int count = std::max(::getgroups(256, groups), 0);
    return std::find(groups, groups + count, gid) != groups + count;
}

// Whether the user database makes this user a member, whatever this session has.
bool listedInGroup(gid_t gid)
{
    const passwd *user = ::getpwuid(::geteuid());
    const group *found = ::getgrgid(gid);
    if (!user || !found)
        return false;
    if (user->pw_gid == gid)
        return true;
    for (char **member = found->gr_mem; member && *member; ++member)
        if (std::strcmp(*member, user->pw_name) == 0)
            return true;
    return false;
}

QString programOf(qint64 pid)
{
    QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!commandLine.open(QIODevice::ReadOnly))
        return {};
    const QByteArray first = commandLine.readAll().split('\0').value(0);
    return first.isEmpty() ? QString() : QFileInfo(QFile::decodeName(first)).fileName();
}

struct Holder {
    qint64 pid = 0;
    QString program;
};

// A process other than this one and `except` that has the device open, as far
// as this user may see (every one, for root).
std::optional<Holder> otherHolder(const QString &device, qint64 except)
{
    const QString canonical = QFileInfo(device).canonicalFilePath();
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &process : processes) {
        bool numeric = false;
        const qint64 pid = process.toLongLong(&numeric);
        if (!numeric || pid == ::getpid() || pid == except)
            continue;
        const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(pid));
        for (const QString &descriptor : descriptors.entryList(QDir::System | QDir::NoDotAndDotDot))
            if (QFile::symLinkTarget(descriptors.filePath(descriptor)) == canonical)
                return Holder{pid, programOf(pid)};
    }
    return std::nullopt;
}

QString processNamed(qint64 pid, const QString &program)
{
    return program.isEmpty() ? QStringLiteral("process %1").arg(pid)
                             : QStringLiteral("process %1 (%2)").arg(pid).arg(program);
}

PortProblem inUseBy(const QString &device, qint64 pid, const QString &program)
{
    return {QStringLiteral("%1 is in use by %2").arg(device, processNamed(pid, program)), {}};
}

// Qt takes a lock left by a program that has ended for itself when it may
// remove the file: root may, and so may the file's owner.
bool staleLockBlocks(const SerialLock &lock)
{
    if (::geteuid() == 0)
        return false;
    struct stat info {};
    return ::stat(QFile::encodeName(lock.path).constData(), &info) == 0 && info.st_uid != ::geteuid();
}

} // namespace

std::optional<SerialLock> serialLockOf(const QString &device)
{
    const QString path = existingSerialLockFile(device);
    if (path.isEmpty())
        return std::nullopt;
    SerialLock lock;
    lock.path = path;
    QString hostName;
    if (!QLockFile(path).getLockInfo(&lock.pid, &hostName, &lock.program))
        return std::nullopt; // being written or removed just now
    lock.holderRunning = holderRunning(lock.pid, lock.program);
    return lock;
}

bool keepsThisProcessOut(const SerialLock &lock)
{
    return lock.holderRunning ? lock.pid != ::getpid() : staleLockBlocks(lock);
}

bool deniedByPermissions(const QString &device)
{
    return ::faccessat(AT_FDCWD, QFile::encodeName(device).constData(), R_OK | W_OK, AT_EACCESS) != 0 &&
           errno == EACCES;
}

PortProblem explainPermissionDenied(const QString &device)
{
    PortProblem problem{QStringLiteral("permission denied for %1").arg(device), {}};
    struct stat info {};
    if (::stat(QFile::encodeName(device).constData(), &info) != 0)
        return problem;
    const QString owner = userNamed(info.st_uid);
    const QString group = groupNamed(info.st_gid);
    const QString user = userNamed(::geteuid());
    const bool groupMayUseIt = (info.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    if (isPseudoTerminal(device)) {
        problem.advice << QStringLiteral("%1 is a terminal of user %2.").arg(device, owner);
    } else if (groupMayUseIt && !sessionHasGroup(info.st_gid) && listedInGroup(info.st_gid)) {
        problem.advice << QStringLiteral("%1 is in the group %2, which may use it, but this session began before "
                                         "that: log out and in again.")
                              .arg(user, group);
    } else if (groupMayUseIt && !sessionHasGroup(info.st_gid)) {
        problem.advice << QStringLiteral("Members of the group %1 may use it: run \"adduser %2 %1\" as root, "
                                         "then log out and in again.")
                              .arg(group, user);
    } else {
        problem.advice << QStringLiteral("It belongs to user %1 and group %2 (mode %3).")
                              .arg(owner, group)
                              .arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'));
    }
    return problem;
}

PortProblem explainInUse(const QString &device, const std::optional<SerialLock> &lock, qint64 except)
{
    if (lock && !lock->holderRunning)
        return {QStringLiteral("%1 is locked by %2, left by %3, which has ended")
                    .arg(device, lock->path, processNamed(lock->pid, lock->program)),
                {QStringLiteral("Remove that file as root: rm %1").arg(lock->path)}};
    if (lock)
        return inUseBy(device, lock->pid, lock->program);
    if (const std::optional<Holder> holder = otherHolder(device, except))
        return inUseBy(device, holder->pid, holder->program);
    return {QStringLiteral("%1 is in use by another program").arg(device), {}};
}

QString otherReader(const PortLookup &lookup)
{
    // The program serving a registered port keeps its terminal open: that is no other reader.
    if (const std::optional<Holder> holder = otherHolder(lookup.device, lookup.owner ? lookup.owner->pid : 0))
        return processNamed(holder->pid, holder->program);
    return {};
}

} // namespace vantrel
