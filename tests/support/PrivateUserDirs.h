#pragma once

// Gives a test process its own runtime directory, home, configuration
// directory and temporary folder (where the fallback runtime directory is),
// so that the port entries it and its simulated units make or read are its
// own (never the user's port map) and gone when it ends.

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
    [[nodiscard]] QString temporaryPath() const { return m_dir.filePath(QStringLiteral("tmp")); }
    // Where session entries go, made; the persistent directory is left for the test to make.
    [[nodiscard]] QString sessionPorts() const;
    [[nodiscard]] QString persistentPorts() const;

    // Leaves no usable runtime directory (the runtime directory and the
    // fallback both open to others) until restoreRuntimeDirectory(); returns
    // why there is none, as the lookup says it.
    QString spoilRuntimeDirectory();
    void restoreRuntimeDirectory();
    [[nodiscard]] QString fallbackRuntimePath() const;

private:
    QTemporaryDir m_dir;
    QList<QPair<const char *, std::optional<QByteArray>>> m_before;
};

// For a test's initMain(), which QTest runs before it makes the application:
// Qt reads the configuration directory and makes the runtime directory as the
// application starts, so the process has its own from then until it ends.
void makePrivateUserDirsForTheProcess();

// "<directory>/com<port>"
[[nodiscard]] QString portEntry(const QString &directory, int port);

} // namespace vantrel::test
