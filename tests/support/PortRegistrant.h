#pragma once

// Another program serving a port, in a process of its own (the real
// registration, as vantrel-sim makes it), for tests of what happens while it
// runs and after it has been killed.

#include <QProcess>
#include <QString>

namespace vantrel::test {

class PortRegistrant {
public:
    // Registers `port` for `device` and waits until it has.
    PortRegistrant(int port, const QString &device);
    ~PortRegistrant();
    PortRegistrant(const PortRegistrant &) = delete;
    PortRegistrant &operator=(const PortRegistrant &) = delete;

    [[nodiscard]] bool isRegistered() const { return !m_entry.isEmpty(); }
    [[nodiscard]] QString entry() const { return m_entry; }
    [[nodiscard]] QString output() const { return m_output; }
    [[nodiscard]] qint64 processId() const { return m_pid; }
    // SIGKILL, as a crash would: its entry and lock file stay behind, unlocked.
    bool kill();

private:
    QProcess m_process;
    QString m_entry;
    QString m_output;
    qint64 m_pid = 0;
};

} // namespace vantrel::test
