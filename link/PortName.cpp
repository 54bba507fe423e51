#include "link/PortName.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace vantrel {

QString portDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/vantrel-mixer");
}

std::optional<QString> deviceForPort(int portNumber)
{
    if (portNumber < 1)
        return std::nullopt;
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(portNumber);
#else
    const QFileInfo entry(portDirectory() + QStringLiteral("/com%1").arg(portNumber));
    if (entry.isSymLink()) {
        // The device at the end of the chain, so that a program opening it
        // by its own name meets the same lock; a dangling link names its
        // missing target, and opening then says that one does not exist.
        const QString device = entry.canonicalFilePath();
        return device.isEmpty() ? entry.symLinkTarget() : device;
    }
    if (entry.exists())
        return entry.absoluteFilePath(); // a device node made in the directory itself
    return QStringLiteral("/dev/ttyS%1").arg(portNumber - 1);
#endif
}

} // namespace vantrel
