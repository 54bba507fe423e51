#include "tests/support/UnprivilegedChild.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <unistd.h>

namespace vantrel::test {

bool becomeNobody()
{
    return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
}

ReachableFolder::ReachableFolder() : m_folder(QStringLiteral("/tmp/vantrel-test-XXXXXX"))
{
    m_valid = m_folder.isValid() &&
              QFile::setPermissions(m_folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                         QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                         QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                         QFileDevice::ExeOther);
}

NobodysRuntimeDir::NobodysRuntimeDir(int port, const QString &device)
{
    if (!m_parent.isValid()) {
        m_error = QStringLiteral("cannot make a folder in /tmp");
        return;
    }
    const QString portDir = path() + QStringLiteral("/vantrel-mixer");
    const QString entry = portDir + QStringLiteral("/com%1").arg(port);
    if (!QDir().mkpath(portDir) ||
        !QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner) ||
        !QFile::link(device, entry)) {
        m_error = QStringLiteral("cannot prepare the runtime directory ") + path();
        return;
    }
    for (const QString &file : {path(), portDir, entry})
        if (::lchown(QFile::encodeName(file).constData(), kNobody, kNobody) != 0) {
            m_error = QStringLiteral("lchown %1: %2").arg(file, QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
}

QString NobodysRuntimeDir::path() const
{
    return m_parent.filePath(QStringLiteral("runtime"));
}

} // namespace vantrel::test
