/*
 * Answers the platform's part of a lookup: the default device name and its inverse, where an
 * entry's links end, and which file a path or an open descriptor is. Both kinds of identity come
 * from one helper, so they can be compared.
 */
#include "link/ports/PortLookup.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

namespace {

// The kernel's own limit on links followed in one path.
constexpr int kMostLinks = 40;

DeviceIdentity identityFrom(const struct stat &info)
{
    return {static_cast<quint64>(info.st_dev), static_cast<quint64>(info.st_ino), static_cast<quint64>(info.st_rdev)};
}

} // namespace

QString defaultPortDevice(int number)
{
    return QStringLiteral("/dev/ttyS%1").arg(number - 1);
}

std::optional<int> defaultPortNumberOf(const QString &device)
{
    static const QRegularExpression builtIn(QStringLiteral("^/dev/ttyS([0-9]+)$"));
    const QRegularExpressionMatch match = builtIn.match(device);
    if (!match.hasMatch())
        return std::nullopt;
    // Devices count from 0 and ports from 1, so /dev/ttyS2 gives 3; /dev/ttyS32767 gives 32768,
    // which parsePortArgument refuses.
    const std::optional<std::int16_t> number = parsePortArgument(QString::number(match.captured(1).toLongLong() + 1));
    return number ? std::optional<int>(*number) : std::nullopt;
}

std::optional<QString> deviceLinkedFrom(const QString &entry)
{
    char resolved[PATH_MAX];
    if (::realpath(QFile::encodeName(entry).constData(), resolved))
        return QFile::decodeName(resolved);
    if (errno == ELOOP)
        return std::nullopt;
    // realpath also fails when a link's target is missing, so the chain is walked again by hand to
    // find that name.
    QString path = entry;
    // 41 rounds: up to 40 links followed, and one more look at where the last led.
    for (int followed = 0; followed <= kMostLinks; ++followed) {
        const QFileInfo link(path);
        if (!link.isSymLink())
            return path;
        path = link.symLinkTarget();
    }
    return std::nullopt;
}

std::optional<DeviceIdentity> identityOf(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return identityFrom(info);
}

std::optional<DeviceIdentity> identityOfOpen(qintptr handle)
{
    struct stat info {};
    if (::fstat(static_cast<int>(handle), &info) != 0)
        return std::nullopt;
    return identityFrom(info);
}

} // namespace vantrel
