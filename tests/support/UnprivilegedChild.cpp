/*
 * Builds a folder tree in /tmp that belongs to user nobody and runs programs there as that user.
 * The NobodysHome constructor makes the folders, links the port to the device, hands both over and
 * collects the environment variables that point into the tree. prepare() then copies the program
 * in and has becomeNobody() run in the child before the program does, while moveIn() serves a
 * process that was forked directly. The first step that fails leaves its text in m_error, which
 * isValid() tests.
 */
#include "tests/support/UnprivilegedChild.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace vantrel::test {

namespace {

constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr auto kReadableByAll =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
constexpr auto kRunnableByAll = kReadableByAll | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;

// The build tree first: it may lie inside the source tree, and be hidden with it.
constexpr std::array kCheckout{VANTREL_BUILD_DIR, VANTREL_SOURCE_DIR};

bool hideCheckout()
{
    // Returning on EPERM also keeps the mounts below from being tried in the namespace shared with
    // the rest of the machine.
    if (::unshare(CLONE_NEWNS) != 0)
        return errno == EPERM;
    // The mounts below stay in this process's namespace, never reach the machine's.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    // An empty file system of mode 0700 covers each tree. It belongs to root, who mounts it, so
    // the process can no longer enter once it is nobody.
    for (const char *tree : kCheckout)
        if (::mount("none", tree, "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "mode=0700,size=4k") != 0)
            return false;
    return true;
}

// A copy of `file` in `folder` with `permissions`, whatever the umask gave the original.
QString copyInto(const ReachableFolder &folder, const QString &file, const QString &name,
                 QFileDevice::Permissions permissions)
{
    const QString copy = folder.filePath(name);
    // QFile::copy() does not overwrite, so a name already taken gives an empty string, which
    // callers treat as failure.
    return QFile::copy(file, copy) && QFile::setPermissions(copy, permissions) ? copy : QString();
}

} // namespace

ReachableFolder::ReachableFolder() : m_folder(QStringLiteral("/tmp/vantrel-test-XXXXXX"))
{
    // QTemporaryDir makes its folder for the owner alone. Others get read and enter here, but not
    // write.
    m_valid = m_folder.isValid() &&
              QFile::setPermissions(m_folder.path(), kOwnerOnly | QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                                         QFileDevice::ReadOther | QFileDevice::ExeOther);
}

NobodysHome::NobodysHome(int port, const QString &device)
{
    if (!m_parent.isValid()) {
        m_error = QStringLiteral("cannot make a folder in /tmp");
        return;
    }
    const QString home = path();
    const QString runtime = m_parent.filePath(QStringLiteral("runtime"));
    const QString portDir = runtime + QStringLiteral("/vantrel-mixer");
    const QString entry = portDir + QStringLiteral("/com%1").arg(port);
    m_environment.insert(QStringLiteral("HOME"), home);
    m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    m_environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    m_environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    m_environment.insert(QStringLiteral("TMPDIR"), home + QStringLiteral("/tmp"));
    m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);

    const QStringList folders{home + QStringLiteral("/.config"), home + QStringLiteral("/.cache"),
                              home + QStringLiteral("/.local/share"), home + QStringLiteral("/tmp"), portDir};
    // home and runtime are made by mkpath() as parents of the folders listed, so their permissions
    // can be set only after it.
    if (!std::all_of(folders.begin(), folders.end(), [](const QString &folder) { return QDir().mkpath(folder); }) ||
        !QFile::setPermissions(home, kOwnerOnly) || !QFile::setPermissions(runtime, kOwnerOnly) ||
        !QFile::link(device, entry)) {
        m_error = QStringLiteral("cannot prepare nobody's home in ") + m_parent.path();
        return;
    }
    // The parents that mkpath() made on the way are added by hand, or they would stay root's and
    // nobody could not enter home at all. It is lchown() because `entry` is a symbolic link:
    // chown() would follow it and give nobody the device itself, whose permissions are to apply to
    // the child.
    for (const QString &file : folders + QStringList{home, home + QStringLiteral("/.local"), runtime, entry})
        if (::lchown(QFile::encodeName(file).constData(), kNobody, kNobody) != 0) {
            m_error = QStringLiteral("lchown %1: %2").arg(file, QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
    copySanitizerSuppressions();
}

bool NobodysHome::prepare(QProcess &process)
{
    const QString program = process.program();
    const QString name = QFileInfo(program).fileName();
    // Copies are known by file name, so a program prepared again reuses its copy; copyInto() would
    // fail on the taken name.
    const QString copy = QFileInfo::exists(m_parent.filePath(name)) ? m_parent.filePath(name)
                                                                    : copyInto(m_parent, program, name, kRunnableByAll);
    if (copy.isEmpty()) {
        m_error = QStringLiteral("cannot copy %1 into %2").arg(program, m_parent.path());
        return false;
    }
    process.setProgram(copy);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Replaces the variables of the same name and lets the rest of the test's environment through.
    environment.insert(m_environment);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(path());
    // Runs in the child between fork and exec, where locks may be held by threads that no longer
    // exist. Hence plain write() and _exit(), which flush no buffers and run no exit handlers
    // copied from the parent.
    process.setChildProcessModifier([] {
        if (!becomeNobody()) {
            static constexpr char kFailed[] = "cannot become nobody\n";
            (void)!::write(STDERR_FILENO, kFailed, sizeof kFailed - 1);
            ::_exit(126);
        }
    });
    return true;
}

bool NobodysHome::start(QProcess &process, const QString &program, const QStringList &arguments)
{
    // Set first, because prepare() reads the program from the process and puts the copy in its
    // place.
    process.setProgram(program);
    process.setArguments(arguments);
    if (!prepare(process))
        return false;
    process.start();
    if (!process.waitForStarted()) {
        m_error = process.errorString();
        return false;
    }
    return true;
}

// Gives the calling process the variables and working directory that prepare() gives a child. It
// changes the process's own environment, so it is not for the test process itself.
bool NobodysHome::moveIn() const
{
    for (const QString &name : m_environment.keys())
        qputenv(name.toLatin1().constData(), QFile::encodeName(m_environment.value(name)));
    return QDir::setCurrent(path());
}

QString NobodysHome::path() const
{
    return m_parent.filePath(QStringLiteral("home"));
}

// A sanitizer reads the suppressions its options name when it needs them, by
// then as nobody: the child is given copies of them.
void NobodysHome::copySanitizerSuppressions()
{
    const QString named = QStringLiteral("suppressions=");
    // "a=1:suppressions=/src/x.supp" in ASAN_OPTIONS becomes
    // "a=1:suppressions=<folder>/asan_options.supp". Naming the copy after the variable keeps two
    // variables that name the same file from colliding. A variable without suppressions is left
    // out of m_environment and reaches the child unchanged.
    for (const char *variable : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
        QStringList options = qEnvironmentVariable(variable).split(u':');
        const auto suppressions = std::find_if(options.begin(), options.end(),
                                               [&](const QString &option) { return option.startsWith(named); });
        if (suppressions == options.end())
            continue;
        const QString file = suppressions->mid(named.size());
        const QString copy =
            copyInto(m_parent, file, QString::fromLatin1(variable).toLower() + QStringLiteral(".supp"), kReadableByAll);
        if (copy.isEmpty()) {
            m_error = QStringLiteral("cannot copy %1 into %2").arg(file, m_parent.path());
            return;
        }
        *suppressions = named + copy;
        m_environment.insert(QString::fromLatin1(variable), options.join(u':'));
    }
}

bool becomeNobody()
{
    // The order is binding: mounting, dropping root's supplementary groups and changing the group
    // all need the rights that setuid() gives up, so it comes last. Called as root, setuid() sets
    // the real, effective and saved user ids, which leaves no way back. The chain stops at the
    // first failure, so errno is that step's.
    return hideCheckout() && ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
}

QString foldersOutOfReach()
{
    QStringList outOfReach;
    for (const char *variable :
         {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "TMPDIR", "XDG_RUNTIME_DIR"}) {
        const QByteArray folder = qgetenv(variable);
        // access() checks against the real user id, which becomeNobody() changes too. An unset
        // variable gives an empty path, which fails the check and so is listed.
        if (::access(folder.constData(), R_OK | W_OK | X_OK) != 0)
            outOfReach << QStringLiteral("%1 (%2)").arg(QString::fromLatin1(variable), QFile::decodeName(folder));
    }
    return outOfReach.join(QStringLiteral(", "));
}

} // namespace vantrel::test
