#include "tests/support/TestEnvironment.h"

#include <QFile>

namespace vantrel::test {

PrivateRuntimeDir::PrivateRuntimeDir()
{
    // The runtime directory must be private to the user, as a real one is.
    QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", m_dir.path().toLocal8Bit());
}

} // namespace vantrel::test
