#include "PortName.h"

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
    if (entry.isSymLink())
        return entry.symLinkTarget();
    return QStringLiteral("/dev/ttyS%1").arg(portNumber - 1);
#endif
}

} // namespace vantrel
