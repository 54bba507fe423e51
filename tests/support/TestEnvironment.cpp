/*
 * Makes a runtime and a home folder inside m_dir, points the environment variables at them and
 * keeps the earlier values in m_before for the destructor to put back. The environment belongs to
 * the whole process, so child processes started meanwhile inherit these values by default, and
 * objects whose lives overlap must go in reverse order of creation.
 */
#include "tests/support/TestEnvironment.h"

#include "link/PortDirectories.h"

#include <QDir>
#include <QFile>

namespace vantrel::test {

PrivateUserDirs::PrivateUserDirs()
{
    QDir().mkpath(runtimePath());
    QDir().mkpath(homePath());
    // The runtime directory must be private to the user, as a real one is.
    QFile::setPermissions(runtimePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QList<QPair<const char *, QString>> variables{{"XDG_RUNTIME_DIR", runtimePath()},
                                                        {"HOME", homePath()},
                                                        {"XDG_CONFIG_HOME", homePath() + QStringLiteral("/.config")}};
    for (const auto &[name, value] : variables) {
        // nullopt records a variable that was unset, as distinct from one set to an empty value,
        // so the destructor can tell which to remove.
        m_before.append({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
        qputenv(name, QFile::encodeName(value));
    }
}

PrivateUserDirs::~PrivateUserDirs()
{
    for (const auto &[name, value] : m_before) {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
}

QString PrivateUserDirs::sessionPorts() const
{
    return makeSessionPortDirectory();
}

QString PrivateUserDirs::persistentPorts() const
{
    return persistentPortDirectory();
}

QString portEntry(const QString &directory, int port)
{
    return directory + u'/' + portEntryName(port);
}

} // namespace vantrel::test
