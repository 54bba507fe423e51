#pragma once

// What a test needs to run a program as user nobody, so that a device's
// permissions apply to it, wherever the checkout lies. A checkout may lie
// under a folder only its owner can enter (a clone in a private temporary
// folder, or under /root), and the test's own temporary folder and home lie
// in the build tree: what such a program reads (itself, its home, the
// sanitizers' suppressions) lies in the system's temporary folder instead, and
// is removed with everything in it, however the test ends.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/types.h>

class QProcess;

namespace vantrel::test {

inline constexpr uid_t kNobody = 65534;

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

// A home and a runtime directory for a child that runs as nobody, private to
// nobody as real ones are; port `port` names `device` in the runtime directory.
class NobodysHome {
public:
    NobodysHome(int port, const QString &device);
    [[nodiscard]] bool isValid() const { return m_error.isEmpty(); }
    [[nodiscard]] QString errorString() const { return m_error; }

    // Has `process`, once started, run a copy of its program, made here, as
    // nobody in this home.
    [[nodiscard]] bool prepare(QProcess &process);
    // Starts a copy of `program`, made here, as nobody in this home.
    [[nodiscard]] bool start(QProcess &process, const QString &program, const QStringList &arguments = {});
    // Puts this process, a child forked that has become nobody, in this home.
    [[nodiscard]] bool moveIn() const;

private:
    [[nodiscard]] QString path() const;
    void copySanitizerSuppressions();

    ReachableFolder m_parent;
    QProcessEnvironment m_environment; // what the child's differs in
    QString m_error;
};

// Gives up root for good, to become nobody, in a process just forked: system
// calls alone, as between fork and exec. The process first loses sight of the
// checkout, as when it lies in a folder only root may enter, so that whatever
// it reads from then on must lie elsewhere; a system that allows it no mount
// namespace of its own (a container) leaves the checkout in view. False, with
// errno set, when it could not.
bool becomeNobody();

// The folders of this process's home (its configuration, cache, data,
// temporary and runtime folders among them) it may not enter and write, as a
// user may their own; empty when there are none.
[[nodiscard]] QString foldersOutOfReach();

} // namespace vantrel::test
