#pragma once

// What a child that gives up root (to become user nobody, so that a device's
// permissions apply to it) needs from the test that starts it: folders it can
// reach. The test's own temporary folder lies in the build tree, and a
// checkout may lie under a folder only its owner can enter (a clone in a
// private temporary folder, or under /root); these lie in the system's
// temporary folder instead, and are removed with everything in them, however
// the test ends.

#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

namespace vantrel::test {

inline constexpr uid_t kNobody = 65534;

// In a child process started as root: gives root up for good and becomes
// user nobody. False if it could not.
bool becomeNobody();

// A folder every user may enter and read, for files such a child opens.
class ReachableFolder {
public:
    ReachableFolder();
    [[nodiscard]] bool isValid() const { return m_valid; }
    [[nodiscard]] QString path() const { return m_folder.path(); }
    [[nodiscard]] QString filePath(const QString &name) const { return m_folder.filePath(name); }

private:
    QTemporaryDir m_folder;
    bool m_valid = false;
};

// A runtime directory for the child, private to nobody as a real one is,
// in which port `port` names `device`.
class NobodysRuntimeDir {
public:
    NobodysRuntimeDir(int port, const QString &device);
    [[nodiscard]] bool isValid() const { return m_error.isEmpty(); }
    [[nodiscard]] QString errorString() const { return m_error; }
    [[nodiscard]] QString path() const;

private:
    ReachableFolder m_parent;
    QString m_error;
};

} // namespace vantrel::test
