#pragma once

// Where a window benchmark runs on a real X server: an Xvfb of the
// benchmark's own or one already running. (The private user directories are
// the tests' PrivateUserDirs.)

#include <QString>

#include <optional>
#include <sys/types.h>

namespace vantrel::bench {

class VirtualDisplay {
public:
    VirtualDisplay() = default;
    VirtualDisplay(const VirtualDisplay &) = delete;
    VirtualDisplay &operator=(const VirtualDisplay &) = delete;
    ~VirtualDisplay(); // ends a server it started

    // Starts an Xvfb of its own on a display the server picks itself
    // (-displayfd), so parallel runs never collide; or, given a name such as
    // ":13", uses the server already running there, whose process it finds
    // from the lock file /tmp/.X13-lock. Points DISPLAY at it. False if there
    // is no server.
    bool start(const std::optional<QString> &existing = std::nullopt);

    // The server's process, for its CPU figure.
    [[nodiscard]] qint64 pid() const { return m_pid; }

private:
    bool startOwn();
    bool useExisting(const QString &name);

    pid_t m_pid = 0;
    bool m_own = false;
};

} // namespace vantrel::bench
