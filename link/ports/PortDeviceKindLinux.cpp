/*
 * Judges a device path from its stat() data and the kernel's list of terminal drivers, and words
 * the reason when it is unfit. whyNotASerialDevice() first turns away what is no character device,
 * then looks up the driver of the device number, and last compares that number with the
 * controlling terminal's. An empty answer means only that no objection was found: a path stat()
 * cannot examine and a driver list that cannot be opened give one too.
 */
#include "link/ports/PortDeviceKind.h"

#include <QFile>
#include <QStringList>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace vantrel {

namespace {

// Unix98 pseudo-terminal slaves.
constexpr unsigned kFirstPtyMajor = 136;
constexpr unsigned kLastPtyMajor = 143;

// The last return needs no test, as a character device is the one kind left. "a link" can only
// come up for a mode from lstat(), since stat() follows links.
QString kindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return QStringLiteral("a regular file");
    if (S_ISDIR(mode))
        return QStringLiteral("a directory");
    if (S_ISFIFO(mode))
        return QStringLiteral("a pipe");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISBLK(mode))
        return QStringLiteral("a block device (a disk)");
    if (S_ISLNK(mode))
        return QStringLiteral("a link");
    return QStringLiteral("a character device");
}

bool isPseudoTerminal(const struct stat &info)
{
    // st_rdev is the device the node stands for; st_dev would be the file system the node lies on.
    const unsigned deviceMajor = major(info.st_rdev);
    return S_ISCHR(info.st_mode) && deviceMajor >= kFirstPtyMajor && deviceMajor <= kLastPtyMajor;
}

QString userNamed(uid_t uid)
{
    // A user id without an entry in the user database gives null; the bare number is shown then.
    const passwd *user = ::getpwuid(uid);
    return user ? QString::fromLocal8Bit(user->pw_name) : QString::number(uid);
}

// "4" or "136-143": whether `number` is in it.
bool inRange(const QString &range, unsigned number)
{
    // "64-95" gives 64 and 95, so 70 is in it and 96 is not; "4" gives 4 for both ends. Text that
    // is no number matches nothing.
    const QStringList ends = range.split(u'-');
    bool firstOk = false;
    bool lastOk = false;
    const unsigned first = ends.value(0).toUInt(&firstOk);
    const unsigned last = ends.size() > 1 ? ends.value(1).toUInt(&lastOk) : first;
    return firstOk && (ends.size() == 1 || lastOk) && number >= first && number <= last;
}

struct TerminalDriver {
    bool listed = false; // false also when the list cannot be read
    QString type;        // "serial", "pty:slave", "system:console", ...
};

// The driver that serves the device number, from lines such as
// "serial  /dev/ttyS  4 64-95 serial" (name, node, major, minors, type).
std::optional<TerminalDriver> terminalDriver(dev_t number)
{
    QFile drivers(QStringLiteral("/proc/tty/drivers"));
    if (!drivers.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QStringList lines = QString::fromLocal8Bit(drivers.readAll()).split(u'\n', Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const QStringList fields = line.simplified().split(u' ');
        if (fields.size() < 5)
            continue;
        // Counted from the end, so that extra words in front do not shift the columns: in the
        // example above last is 4, the major "4" is field 2 and the minors "64-95" are field 3.
        const qsizetype last = fields.size() - 1;
        if (inRange(fields[last - 2], major(number)) && inRange(fields[last - 1], minor(number)))
            return TerminalDriver{true, fields[last]};
    }
    // The list was read and no driver in it has the number. whyNotATerminal() takes that as proof
    // of no terminal, unlike the empty optional above, which leaves the question open.
    return TerminalDriver{};
}

// The device number of this process's controlling terminal; 0 when it has none.
dev_t controllingTerminal()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // After "pid (command) ": state, ppid, pgrp, session, tty_nr.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // The major number is in bits 8 to 19, the minor in bits 0 to 7 and 20 to 31. For example
    // 34821 is 0x8805: major 0x88 = 136, minor 5, which is /dev/pts/5. A 0 stays 0.
    const unsigned encoded = fields.value(4).toUInt();
    return makedev((encoded >> 8) & 0xfff, (encoded & 0xff) | ((encoded >> 12) & 0xfff00));
}

std::optional<QString> whyNotATerminal(const QString &device, dev_t number)
{
    const std::optional<TerminalDriver> driver = terminalDriver(number);
    if (!driver)
        return std::nullopt; // no list to tell by: let the open find out
    const QString type = driver->type;
    if (!driver->listed)
        return QStringLiteral("%1 is a character device that is not a terminal, not a serial device").arg(device);
    if (type == u"system:/dev/tty")
        return QStringLiteral(
                   "%1 stands for the controlling terminal of whichever program opens it, not a serial device")
            .arg(device);
    if (type == u"system:console")
        return QStringLiteral("%1 is the system console, not a serial device").arg(device);
    if (type == u"system:vtmaster" || type == u"console")
        return QStringLiteral("%1 is a virtual terminal (a text console), not a serial device").arg(device);
    if (type == u"system")
        return QStringLiteral("%1 makes new pseudo-terminals; it is not a serial device").arg(device);
    if (type == u"pty:master")
        return QStringLiteral("%1 is the controlling end of a pseudo-terminal, not a serial device").arg(device);
    // Catches the driver types not worded above; past this line only serial lines and
    // pseudo-terminal slaves remain.
    if (type != u"serial" && type != u"pty:slave")
        return QStringLiteral("%1 is a terminal of the system (%2), not a serial device").arg(device, type);
    // Compared by number, not by path, so a link to the terminal is recognised as well.
    if (number == controllingTerminal())
        return QStringLiteral("%1 is this program's own controlling terminal, not a serial device").arg(device);
    return std::nullopt;
}

} // namespace

std::optional<QString> whyNotASerialDevice(const QString &device)
{
    struct stat info {};
    if (::stat(QFile::encodeName(device).constData(), &info) != 0)
        return std::nullopt;
    if (!S_ISCHR(info.st_mode))
        return QStringLiteral("%1 is %2, not a serial device").arg(device, kindOf(info.st_mode));
    return whyNotATerminal(device, info.st_rdev);
}

std::optional<QString> anotherUsersTerminal(const QString &device)
{
    // Permissions keep another user's terminal from anyone else.
    if (::geteuid() != 0)
        return std::nullopt;
    struct stat info {};
    if (::stat(QFile::encodeName(device).constData(), &info) != 0 || !isPseudoTerminal(info) ||
        info.st_uid == ::geteuid())
        return std::nullopt;
    return QStringLiteral("%1 is a terminal of user %2, not of %3")
        .arg(device, userNamed(info.st_uid), userNamed(::geteuid()));
}

QString fileKind(const QString &path)
{
    struct stat info {};
    // lstat() looks at the link itself, so a link whose target is gone is still "a link" and not
    // "missing".
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("missing");
    return kindOf(info.st_mode);
}

bool isPseudoTerminal(const QString &device)
{
    struct stat info {};
    return ::stat(QFile::encodeName(device).constData(), &info) == 0 && isPseudoTerminal(info);
}

} // namespace vantrel
