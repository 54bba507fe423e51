#include "link/PortName.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace vantrel {

QString portDirectory()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QString() : runtime + QStringLiteral("/vantrel-mixer");
}

namespace {

#ifndef Q_OS_WIN
// The device the entry "comN" in the port directory names, if there is one.
std::optional<QString> deviceOfEntry(int portNumber)
{
    const QString directory = portDirectory();
    if (directory.isEmpty())
        return std::nullopt; // no runtime directory, so no entries
    const QFileInfo entry(directory + QStringLiteral("/com%1").arg(portNumber));
    if (entry.isSymLink()) {
        // The device at the end of the chain, so that a program opening it
        // by its own name meets the same lock; a dangling link names its
        // missing target, and opening then says that one does not exist.
        const QString device = entry.canonicalFilePath();
        return device.isEmpty() ? entry.symLinkTarget() : device;
    }
    if (entry.exists())
        return entry.absoluteFilePath(); // a device node made in the directory itself
    return std::nullopt;
}
#endif

} // namespace

std::optional<QString> deviceForPort(int portNumber)
{
    if (portNumber < 1)
        return std::nullopt;
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(portNumber);
#else
    if (std::optional<QString> device = deviceOfEntry(portNumber))
        return device;
    return QStringLiteral("/dev/ttyS%1").arg(portNumber - 1);
#endif
}

} // namespace vantrel
