// Every way the window's process can be ended from outside during a run, with
// the real window in a child process against the real simulated unit: the
// unit is sent its stop byte, the port's lock file goes, the line's settings
// are as they were before the window opened it, and the process ends with
// the status for it.

#include "link/ports/SerialLockFiles.h"
#include "tests/support/PrivateUserDirs.h"
#include "tests/support/SimulatedUnit.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <optional>
#include <termios.h>
#include <unistd.h>

using namespace vantrel::test;

namespace {

// Hang detectors, not speed goals.
constexpr int kTimeoutMs = 30000;
constexpr int kDisplayGone = 0; // in place of a signal: the X server goes away
constexpr int kQtExitOnLostDisplay = 1;

constexpr int stoppedBy(int signalNumber)
{
    return 128 + signalNumber;
}

// The line's settings, as the next program to open it will find them.
std::optional<termios> lineSettings(const QString &device)
{
    const int fd = ::open(QFile::encodeName(device).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    termios settings{};
    const bool read = ::tcgetattr(fd, &settings) == 0;
    ::close(fd);
    return read ? std::optional<termios>(settings) : std::nullopt;
}

bool sameLineSettings(const termios &a, const termios &b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// Flow-control bytes the host's driver sends of its own accord are no commands.
QByteArray withoutFlowControl(QByteArray bytes)
{
    bytes.removeIf([](char byte) { return byte == '\x11' || byte == '\x13'; });
    return bytes;
}

// An X server of the test's own, on a display no one else uses.
class PrivateXServer {
public:
    PrivateXServer()
    {
        m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (QTest::qWaitFor([this] { return m_server.canReadLine() || m_server.state() == QProcess::NotRunning; },
                            kTimeoutMs))
            m_display = QStringLiteral(":") + QString::fromLatin1(m_server.readLine().trimmed());
    }
    ~PrivateXServer() { goAway(); }

    [[nodiscard]] QString display() const { return m_display; } // empty if it did not start
    void goAway()
    {
        if (m_server.state() == QProcess::NotRunning)
            return;
        m_server.terminate();
        if (!m_server.waitForFinished(kTimeoutMs))
            m_server.kill();
    }

private:
    QProcess m_server;
    QString m_display;
};

} // namespace

class WindowEndingTest : public QObject {
    Q_OBJECT

    PrivateUserDirs m_runtime;

private slots:
    void endsTheRunAndLetsThePortGo_data()
    {
        QTest::addColumn<int>("ending"); // a signal, or kDisplayGone
        QTest::addColumn<QStringList>("childArguments");
        QTest::addColumn<int>("exitCode");

        QTest::newRow("SIGTERM mid-run") << SIGTERM << QStringList{} << stoppedBy(SIGTERM);
        QTest::newRow("SIGHUP mid-run") << SIGHUP << QStringList{} << stoppedBy(SIGHUP);
        QTest::newRow("Ctrl-C mid-run") << SIGINT << QStringList{} << stoppedBy(SIGINT);
        // The run is held inside the message until the signal dismisses it.
        QTest::newRow("SIGTERM with the port-number message up")
            << SIGTERM << QStringList{"--port-message"} << stoppedBy(SIGTERM);
        // The dialog would keep the process alive after the main window.
        QTest::newRow("SIGTERM with the About dialog open") << SIGTERM << QStringList{"--about"} << stoppedBy(SIGTERM);
        QTest::newRow("X server gone mid-run") << kDisplayGone << QStringList{} << kQtExitOnLostDisplay;
    }
    void endsTheRunAndLetsThePortGo()
    {
        QFETCH(int, ending);
        QFETCH(QStringList, childArguments);
        QFETCH(int, exitCode);

        SimulatedUnit unit;
        QVERIFY2(unit.isReady(), qPrintable(unit.errorOutput()));
        const std::optional<termios> before = lineSettings(unit.device());
        QVERIFY(before);

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        std::optional<PrivateXServer> xServer;
        if (ending == kDisplayGone) {
            if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
                QSKIP("Xvfb is not installed (scripts/deps.sh installs it)");
            xServer.emplace();
            QVERIFY2(!xServer->display().isEmpty(), "Xvfb did not start");
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            environment.insert(QStringLiteral("DISPLAY"), xServer->display());
        }
        child.setProcessEnvironment(environment);
        child.start(QStringLiteral(VANTREL_WINDOW_CHILD_PATH), childArguments);
        QVERIFY(
            QTest::qWaitFor([&] { return child.canReadLine() || child.state() == QProcess::NotRunning; }, kTimeoutMs));
        const QByteArray said = child.readLine().trimmed();
        QVERIFY2(said == "running" || said == "message up", child.readAllStandardError().constData());
        const QString lock = vantrel::existingSerialLockFile(unit.device());
        QVERIFY2(!lock.isEmpty(), "the window holds no lock file for the port");
        QCOMPARE(withoutFlowControl(unit.commandsReceived()), QByteArray("\x23"));

        if (ending == kDisplayGone)
            xServer->goAway();
        else
            ::kill(static_cast<pid_t>(child.processId()), ending);
        QVERIFY(QTest::qWaitFor([&] { return child.state() == QProcess::NotRunning; }, kTimeoutMs));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), exitCode);

        QVERIFY2(!QFile::exists(lock), qPrintable(lock));
        const std::optional<termios> after = lineSettings(unit.device());
        QVERIFY(after);
        QVERIFY2(sameLineSettings(*before, *after), "the line was left with the window's settings");
        const std::optional<QByteArray> received = unit.commandsBeforeMarker();
        QVERIFY(received);
        QCOMPARE(withoutFlowControl(*received), QByteArray("\x23\x20"));
    }
};

QTEST_GUILESS_MAIN(WindowEndingTest)
#include "test_window_ending.moc"
