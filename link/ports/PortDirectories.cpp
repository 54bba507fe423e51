/*
 * Builds the persistent directory's path and the comN entry name as plain strings, without
 * touching the disk.
 */
#include "link/ports/PortDirectories.h"

#include <QStandardPaths>

namespace vantrel {

QString persistentPortDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' +
           QLatin1String(kPortsFolder) + QStringLiteral("/ports");
}

QString portEntryName(int port)
{
    return QStringLiteral("com%1").arg(port);
}

} // namespace vantrel
