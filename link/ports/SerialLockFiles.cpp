/*
 * Builds the lock path for a device in each directory in turn and stops at the first that exists.
 */
#include "link/ports/SerialLockFiles.h"

#include <QDir>
#include <QFileInfo>

namespace vantrel {

QStringList serialLockDirectories()
{
    return {QStringLiteral("/var/lock"),         QStringLiteral("/etc/locks"), QStringLiteral("/var/spool/locks"),
            QStringLiteral("/var/spool/uucp"),   QStringLiteral("/tmp"),       QStringLiteral("/var/tmp"),
            QStringLiteral("/var/lock/lockdev"), QStringLiteral("/run/lock"),  QDir::tempPath()};
}

QString existingSerialLockFile(const QString &device)
{
    QString name = device.startsWith(QLatin1String("/dev/")) ? device.mid(5) : device;
    // "/dev/pts/3" ends as "/LCK..pts_3". Replacing comes before prepending, or the prefix's own
    // slash would become '_' too.
    name.replace(u'/', u'_').prepend(QStringLiteral("/LCK.."));
    for (const QString &directory : serialLockDirectories())
        if (const QString path = directory + name; QFileInfo::exists(path))
            return path;
    return {};
}

} // namespace vantrel
