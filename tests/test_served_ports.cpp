// What a served port (the simulated unit's, the capture's shared port) leaves
// for the next host: the serving program holds the terminal open itself, so
// whatever the last host set on it stays unless the server ends it. A host
// killed while it holds the port, with its exclusive use set, must still
// leave the port to the next one. Root ignores exclusive use, so the hosts
// give up root first. And what the notices of hosts coming and going add up
// to: exclusive use ends when the last host has left, not before.

#include "link/ports/PortLookup.h"
#include "link/ports/SerialLockFiles.h"
#include "link/serve/HostTally.h"
#include "tests/support/CaptureProcess.h"
#include "tests/support/PrivateUserDirs.h"
#include "tests/support/SimulatedUnit.h"
#include "tests/support/UnprivilegedChild.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <optional>
#include <unistd.h>

using namespace vantrel;
using namespace vantrel::test;
using vantrel::serve::HostTally;

namespace {

constexpr int kSharedPort = 4;

// The real serial layer, as user nobody, holding port `port` until it is
// told to let go or is killed.
class NobodysHost {
public:
    NobodysHost(int port, NobodysHome &home)
    {
        if (!home.start(m_process, QStringLiteral(VANTREL_PORT_HOLDER_PATH), {QString::number(port)}))
            m_answer = QStringLiteral("failed ") + home.errorString();
        else if (waitUntil([&] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; }))
            m_answer = QString::fromLocal8Bit(m_process.readLine().trimmed());
    }
    ~NobodysHost()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(int(kHangGuard.count())))
            m_process.kill();
    }
    NobodysHost(const NobodysHost &) = delete;
    NobodysHost &operator=(const NobodysHost &) = delete;

    // "holding <device>", or "failed <reason>".
    [[nodiscard]] QString answer() const { return m_answer; }
    bool kill()
    {
        m_process.kill();
        return m_process.waitForFinished(int(kHangGuard.count()));
    }

private:
    QProcess m_process;
    QString m_answer;
};

} // namespace

class ServedPortsTest : public QObject {
    Q_OBJECT

public:
    static void initMain() { vantrel::test::makePrivateUserDirsForTheProcess(); }

private:
    PrivateUserDirs m_dirs;
    QTemporaryDir m_files;

private slots:
    // Notices as letters: o a host opened the line, c one closed it, l
    // notices lost; | a look at what they say. The last look is compared.
    void tallyEndsExclusiveUseWithTheLastHost_data()
    {
        QTest::addColumn<QByteArray>("notices");
        QTest::addColumn<bool>("hostLeft");
        QTest::addColumn<bool>("openedAgain");
        QTest::addColumn<bool>("nobodyLeft");
        QTest::newRow("a host comes") << QByteArray("o") << false << false << false;
        QTest::newRow("a host leaves") << QByteArray("o|c") << true << false << true;
        QTest::newRow("a host leaves and the next comes before the look") << QByteArray("oco") << true << true << false;
        QTest::newRow("one of two leaves") << QByteArray("o|o|c") << true << false << false;
        QTest::newRow("then the other") << QByteArray("o|o|c|c") << true << false << true;
        QTest::newRow("notices lost while a host holds it") << QByteArray("o|l") << true << true << true;
        QTest::newRow("that host leaves after") << QByteArray("o|l|c") << true << false << true;
    }
    void tallyEndsExclusiveUseWithTheLastHost()
    {
        QFETCH(QByteArray, notices);
        HostTally tally;
        HostTally::Changes changes;
        for (const char letter : notices + '|') {
            if (letter == '|')
                changes = tally.takeChanges();
            else
                tally.take(letter == 'o'   ? HostTally::Notice::Opened
                           : letter == 'c' ? HostTally::Notice::Closed
                                           : HostTally::Notice::Lost);
        }
        QTEST(changes.hostLeft, "hostLeft");
        QTEST(changes.openedAgain, "openedAgain");
        QTEST(changes.nobodyLeft, "nobodyLeft");
    }

    void aKilledHostLeavesThePortToTheNext_data()
    {
        QTest::addColumn<bool>("shared"); // served by the capture's shared port, not the unit itself
        QTest::newRow("simulated unit") << false;
        QTest::newRow("shared port") << true;
    }
    void aKilledHostLeavesThePortToTheNext()
    {
        QFETCH(bool, shared);
        if (::geteuid() != 0)
            QSKIP("the hosts give up root, which needs root to start with");

        SimulatedUnit unit;
        QVERIFY2(unit.isReady(), qPrintable(unit.errorOutput()));
        std::optional<Capture> capture;
        const auto endCapture = qScopeGuard([&] {
            if (capture && capture->isRunning()) {
                ::kill(pid_t(capture->process().processId()), SIGTERM);
                (void)capture->waitForExit();
            }
        });
        if (shared) {
            capture.emplace(QStringList{"--port", "2", "--share", QString::number(kSharedPort), "--output",
                                        m_files.filePath(QStringLiteral("shared.csv"))});
            capture->start();
            QVERIFY2(capture->waitForStandardError(QStringLiteral("sharing port %1 on").arg(kSharedPort)),
                     qPrintable(capture->standardError()));
        }
        const int port = shared ? kSharedPort : unit.port();
        const QString device = lookUpPort(port).device;
        // The server's terminal, given to nobody as a user's own terminal is.
        QVERIFY(::chown(QFile::encodeName(device).constData(), kNobody, kNobody) == 0);
        NobodysHome home(port, device);
        QVERIFY2(home.isValid(), qPrintable(home.errorString()));
        // A killed host's lock stays behind, but in the system's lock folder only.
        const auto removeLock = qScopeGuard([&] {
            if (const QString lock = existingSerialLockFile(device); !lock.isEmpty())
                QFile::remove(lock);
        });

        {
            NobodysHost killed(port, home);
            QCOMPARE(killed.answer(), QStringLiteral("holding ") + device);
            QVERIFY(killed.kill());
        }
        // The server learns of the kill a moment after it: a host that comes
        // sooner is refused, one that comes later gets the port.
        const QString inUse = QStringLiteral("is in use by another program");
        QString answer;
        const QDeadlineTimer guard(kHangGuard);
        do {
            const NobodysHost next(port, home);
            answer = next.answer();
        } while (answer.contains(inUse) && !guard.hasExpired());
        QCOMPARE(answer, QStringLiteral("holding ") + device);
    }
};

QTEST_GUILESS_MAIN(ServedPortsTest)
#include "test_served_ports.moc"
