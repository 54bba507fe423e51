#pragma once

// Gives a test process its own runtime directory, home and configuration
// directory, so that the port entries it and its simulated units make or
// read are its own (never the user's port map) and gone when it ends.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QTemporaryDir>

#include <optional>

namespace vantrel::test {

// Puts back the variables it set when it goes.
class PrivateUserDirs {
public:
    PrivateUserDirs();
    ~PrivateUserDirs();
    PrivateUserDirs(const PrivateUserDirs &) = delete;
    PrivateUserDirs &operator=(const PrivateUserDirs &) = delete;
    [[nodiscard]] QString runtimePath() const { return m_dir.filePath(QStringLiteral("runtime")); }
    [[nodiscard]] QString homePath() const { return m_dir.filePath(QStringLiteral("home")); }
    // Where session entries go, made; the persistent directory is left for the test to make.
    [[nodiscard]] QString sessionPorts() const;
    [[nodiscard]] QString persistentPorts() const;

private:
    QTemporaryDir m_dir;
    QList<QPair<const char *, std::optional<QByteArray>>> m_before;
};

// "<directory>/com<port>"
[[nodiscard]] QString portEntry(const QString &directory, int port);

} // namespace vantrel::test
