/*
 * Builds a temporary tree with runtime, home and temporary folders, points four environment
 * variables at it, and puts the old values back on destruction. Whatever reads those variables
 * must do so while the object lives, and the paths it hands out last no longer than the object
 * does.
 */
#include "tests/support/PrivateUserDirs.h"

#include "link/ports/PortDirectories.h"

#include <QDir>
#include <QFile>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::test {

PrivateUserDirs::PrivateUserDirs()
{
    QDir().mkpath(runtimePath());
    QDir().mkpath(homePath());
    QDir().mkpath(temporaryPath());
    // The runtime directory must be private to the user, as a real one is;
    // the temporary folder is open to all, as /tmp is, so that a child that
    // has given up root reaches what a test makes for it there.
    ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
    ::chmod(QFile::encodeName(runtimePath()).constData(), 0700);
    ::chmod(QFile::encodeName(temporaryPath()).constData(), 01777);
    const QList<QPair<const char *, QString>> variables{{"XDG_RUNTIME_DIR", runtimePath()},
                                                        {"HOME", homePath()},
                                                        {"XDG_CONFIG_HOME", homePath() + QStringLiteral("/.config")},
                                                        {"TMPDIR", temporaryPath()}};
    for (const auto &[name, value] : variables) {
        // A variable that was not set is saved as std::nullopt rather than as an empty value, so
        // the destructor can remove it again instead of leaving it set but empty.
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
    const QString path = runtimePath() + QStringLiteral("/vantrel-mixer");
    // Made on each call; mkpath() also succeeds when the directory is already there.
    QDir().mkpath(path);
    return path;
}

QString PrivateUserDirs::persistentPorts() const
{
    return persistentPortDirectory();
}

QString PrivateUserDirs::fallbackRuntimePath() const
{
    // The name comes from the effective user's password entry, not from USER, to match the
    // directory Qt falls back to when XDG_RUNTIME_DIR is not usable.
    return temporaryPath() + QStringLiteral("/runtime-") + QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
}

QString PrivateUserDirs::spoilRuntimeDirectory()
{
    // The fallback must exist before its mode can be changed, and chmod() sets the exact mode
    // whatever the umask is. The modes set here, 0755 and 0777, are quoted in the returned text,
    // so change them together.
    QDir().mkpath(fallbackRuntimePath());
    ::chmod(QFile::encodeName(runtimePath()).constData(), 0755);
    ::chmod(QFile::encodeName(fallbackRuntimePath()).constData(), 0777);
    return QStringLiteral(
               "there is no usable runtime directory (XDG_RUNTIME_DIR: %1 has mode 0755, not 0700, and %2 has "
               "mode 0777, not 0700)")
        .arg(runtimePath(), fallbackRuntimePath());
}

void PrivateUserDirs::restoreRuntimeDirectory()
{
    ::chmod(QFile::encodeName(runtimePath()).constData(), 0700);
    // rmdir() removes only an empty directory, so a fallback in which something was left stays
    // there.
    QDir().rmdir(fallbackRuntimePath());
}

void makePrivateUserDirsForTheProcess()
{
    // Being a local static, it is made on the first call, left alone by later ones, and destroyed
    // as the process exits.
    static const PrivateUserDirs dirs;
}

QString portEntry(const QString &directory, int port)
{
    // Only puts the path together; neither the directory nor the entry is made.
    return directory + u'/' + portEntryName(port);
}

} // namespace vantrel::test
