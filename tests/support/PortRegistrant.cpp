/*
 * Starts a helper process for a port and a device, and learns from the first line it prints
 * whether the registration worked. The destructor ends the helper gently, by closing its input,
 * while kill() ends it abruptly.
 */
#include "tests/support/PortRegistrant.h"

#include <QTest>

#include <csignal>

namespace vantrel::test {

namespace {

constexpr int kTimeoutMs = 10000;

} // namespace

PortRegistrant::PortRegistrant(int port, const QString &device)
{
    m_process.start(QStringLiteral(VANTREL_PORT_REGISTRANT_PATH), {QString::number(port), device});
    if (!m_process.waitForStarted(kTimeoutMs))
        return;
    // Kept now because QProcess reports 0 once the process has ended.
    m_pid = m_process.processId();
    (void)QTest::qWaitFor([this] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; },
                          kTimeoutMs);
    m_output = QString::fromLocal8Bit(m_process.readLine().trimmed());
    // "registered " is 11 characters long, so the rest is the entry. Any other line, or none,
    // leaves m_entry empty and isRegistered() false.
    if (m_output.startsWith(QLatin1String("registered ")))
        m_entry = m_output.mid(11);
}

PortRegistrant::~PortRegistrant()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.closeWriteChannel();
    // A helper that has not ended within the time is killed, so that it cannot outlive the test.
    if (!m_process.waitForFinished(kTimeoutMs))
        m_process.kill();
    m_process.waitForFinished(kTimeoutMs);
}

bool PortRegistrant::kill()
{
    ::kill(static_cast<pid_t>(m_pid), SIGKILL);
    // Death by a signal is reported as CrashExit, so a helper that had exited normally gives
    // false.
    return m_process.waitForFinished(kTimeoutMs) && m_process.exitStatus() == QProcess::CrashExit;
}

} // namespace vantrel::test
