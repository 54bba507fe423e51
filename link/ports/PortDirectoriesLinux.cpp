#include "link/ports/PortDirectories.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <optional>
#include <pwd.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

namespace {

// Why `path` cannot be a runtime directory; nothing when it can. A missing
// one counts as usable only where we may make it ourselves.
std::optional<QString> unusableRuntimeDirectory(const QString &path, bool mayBeMissing)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        if (errno == ENOENT && mayBeMissing)
            return std::nullopt;
        return QStringLiteral("%1 does not exist").arg(path);
    }
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("%1 is not a directory").arg(path);
    if (info.st_uid != ::geteuid())
        return QStringLiteral("%1 belongs to another user").arg(path);
    if ((info.st_mode & 07777) != 0700)
        return QStringLiteral("%1 has mode %2, not 0700").arg(path).arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'));
    return std::nullopt;
}

QString userName()
{
    const passwd *user = ::getpwuid(::geteuid());
    return user ? QFile::decodeName(user->pw_name) : QString::number(::geteuid());
}

// Qt's own fallback, so that a Qt program asking for the runtime location meets the same folder.
QString fallbackRuntimeDirectory()
{
    return QDir::tempPath() + QStringLiteral("/runtime-") + userName();
}

struct RuntimeDirectory {
    QString path;
    bool isFallback = false;
    QString unusableBecause;
};

// Qt's rule for the runtime location, without Qt's warning on every call and
// without its making the directory: a lookup only reads.
RuntimeDirectory runtimeDirectory()
{
    const QString fromEnvironment = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QString why;
    if (fromEnvironment.isEmpty()) {
        why = QStringLiteral("XDG_RUNTIME_DIR is not set");
    } else if (!QDir::isAbsolutePath(fromEnvironment)) {
        why = QStringLiteral("XDG_RUNTIME_DIR (%1) is not an absolute path").arg(fromEnvironment);
    } else if (const std::optional<QString> problem = unusableRuntimeDirectory(fromEnvironment, false)) {
        why = QStringLiteral("XDG_RUNTIME_DIR: ") + *problem;
    } else {
        return {fromEnvironment, false, {}};
    }
    const QString fallback = fallbackRuntimeDirectory();
    if (const std::optional<QString> problem = unusableRuntimeDirectory(fallback, true))
        return {{}, true, QStringLiteral("there is no usable runtime directory (%1, and %2)").arg(why, *problem)};
    return {fallback, true, {}};
}

} // namespace

SessionPortDirectory sessionPortDirectory()
{
    const RuntimeDirectory runtime = runtimeDirectory();
    if (runtime.path.isEmpty())
        return {{}, runtime.unusableBecause};
    return {runtime.path + u'/' + QLatin1String(kPortsFolder), {}};
}

bool entryExists(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

QString makeSessionPortDirectory()
{
    const RuntimeDirectory runtime = runtimeDirectory();
    if (runtime.path.isEmpty())
        throw std::runtime_error(runtime.unusableBecause.toStdString());
    const auto make = [](const QString &path) {
        if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
            throw std::runtime_error(QStringLiteral("cannot create %1: %2")
                                         .arg(path, QString::fromLocal8Bit(std::strerror(errno)))
                                         .toStdString());
    };
    if (runtime.isFallback) {
        make(runtime.path);
        // Made by someone else in a shared temporary folder, it is no private folder of ours.
        if (const std::optional<QString> problem = unusableRuntimeDirectory(runtime.path, false))
            throw std::runtime_error(problem->toStdString());
    }
    const QString session = runtime.path + u'/' + QLatin1String(kPortsFolder);
    make(session);
    struct stat info {};
    if (::lstat(QFile::encodeName(session).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        throw std::runtime_error(QStringLiteral("%1 is not a directory").arg(session).toStdString());
    return session;
}

} // namespace vantrel
