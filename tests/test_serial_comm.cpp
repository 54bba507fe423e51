// The serial layer against a real pseudo-terminal: line settings as the
// driver holds them, bytes through Input and Output, each open failure with
// its own reason, and a lost line reported once.

#include "link/PortName.h"
#include "tests/support/PseudoTerminal.h"
#include "link/SerialComm.h"
#include "tests/support/TestEnvironment.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using namespace vantrel;
using vantrel::test::PseudoTerminal;
using Handshaking = SerialComm::Handshaking;
using Failure = SerialComm::Failure;

Q_DECLARE_METATYPE(Handshaking)
Q_DECLARE_METATYPE(Failure)

namespace vantrel {

// Readable names in QCOMPARE failures.
char *toString(SerialComm::Failure failure)
{
    static constexpr const char *names[] = {"None", "InvalidPortNumber", "NoSuchPort", "PortInUse",
                                            "PermissionDenied", "InvalidSettings", "DeviceLost", "Other"};
    return qstrdup(names[static_cast<int>(failure)]);
}

} // namespace vantrel

namespace {

const QString kRunSettings = QStringLiteral("115200,n,8,1");
constexpr qint64 kReadBufferBound = 64 * 1024;

// Registers the unit as `port` and opens it the way a run does.
bool openAsTheRunDoes(PseudoTerminal &unit, SerialComm &host, int port = 1)
{
    if (!unit.isValid() || !unit.registerAsPort(port))
        return false;
    host.setCommPort(static_cast<std::int16_t>(port));
    host.setInputLen(1);
    host.setHandshaking(Handshaking::XonXoff);
    host.setInputMode(0);
    host.setSettings(kRunSettings);
    return host.setPortOpen(true);
}

QString whyNotOpen(const PseudoTerminal &unit, const SerialComm &host)
{
    return unit.errorString() + host.failureReason();
}

QByteArray allByteValues()
{
    QByteArray bytes;
    for (int value = 0; value < 256; ++value)
        bytes.append(static_cast<char>(value));
    return bytes;
}

struct DeniedOpen {
    Failure failure = Failure::None;
    QString reason;
};

constexpr uid_t kNobody = 65534;

// Root opens every device, so the open is made by a child that has given up
// root for good; its answer comes back through a pipe.
DeniedOpen openAsNobody(const QString &slave)
{
    QTemporaryDir home; // the child's runtime directory, private to it as a real one is
    const QString portDir = home.path() + QStringLiteral("/vantrel-mixer");
    const QString link = portDir + QStringLiteral("/com1");
    if (!home.isValid() || !QDir().mkpath(portDir) || !QFile::link(slave, link))
        return {Failure::Other, QStringLiteral("cannot prepare the child's runtime directory")};
    for (const QString &path : {home.path(), portDir, link})
        if (::lchown(QFile::encodeName(path).constData(), kNobody, kNobody) != 0)
            return {Failure::Other, QStringLiteral("lchown: %1").arg(QString::fromLocal8Bit(std::strerror(errno)))};

    int answer[2];
    if (::pipe(answer) != 0)
        return {Failure::Other, QStringLiteral("pipe failed")};
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(answer[0]);
        ::close(answer[1]);
        return {Failure::Other, QStringLiteral("fork failed")};
    }
    if (child == 0) {
        ::close(answer[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(2);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.path()));
        SerialComm host;
        host.setCommPort(1);
        host.setSettings(kRunSettings);
        host.setPortOpen(true);
        const QByteArray reply = QByteArray::number(static_cast<int>(host.failure())) + '\n' + host.failureReason().toUtf8();
        const bool written = ::write(answer[1], reply.constData(), static_cast<size_t>(reply.size())) == reply.size();
        ::_exit(written ? 0 : 3);
    }
    ::close(answer[1]);
    QByteArray reply;
    char chunk[256];
    for (ssize_t n; (n = ::read(answer[0], chunk, sizeof chunk)) > 0;)
        reply.append(chunk, n);
    ::close(answer[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {Failure::Other, QStringLiteral("the unprivileged child failed (status %1)").arg(status)};
    const qsizetype newline = reply.indexOf('\n');
    return {static_cast<Failure>(reply.left(newline).toInt()), QString::fromUtf8(reply.mid(newline + 1))};
}

// A user other than root is refused by the device's mode alone.
DeniedOpen openWithoutPermission(PseudoTerminal &unit)
{
    const QByteArray slave = QFile::encodeName(unit.slaveName());
    struct stat before {};
    if (::stat(slave.constData(), &before) != 0 || ::chmod(slave.constData(), 0) != 0 || !unit.registerAsPort(1))
        return {Failure::Other, QStringLiteral("cannot take the permissions away")};
    SerialComm host;
    host.setCommPort(1);
    host.setSettings(kRunSettings);
    host.setPortOpen(true);
    ::chmod(slave.constData(), before.st_mode & 07777);
    return {host.failure(), host.failureReason()};
}

} // namespace

class SerialCommTest : public QObject {
    Q_OBJECT
private slots:
    // A pseudo-terminal's driver forces 8 data bits and clears PARENB on every
    // change, so those two cannot be read back here; what it keeps is checked:
    // speed, stop bits, the parity sense (PARODD, CMSPAR) and flow control.
    void lineSettingsReachTheDriver_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<Handshaking>("handshaking");
        QTest::addColumn<uint>("speed");
        QTest::addColumn<uint>("paritySense"); // PARODD and CMSPAR as set
        QTest::addColumn<bool>("twoStopBits");
        QTest::addColumn<uint>("softwareFlow"); // IXON, IXOFF and IXANY as set
        QTest::addColumn<bool>("hardwareFlow");

        // XON/XOFF acts on the receive side only: IXOFF without IXON or IXANY.
        QTest::newRow("the run's line") << kRunSettings << Handshaking::XonXoff << uint(B115200) << 0u << false
                                        << uint(IXOFF) << false;
        QTest::newRow("even, 2 stop, no handshaking") << "9600,e,7,2" << Handshaking::None << uint(B9600) << 0u
                                                      << true << 0u << false;
        QTest::newRow("odd in capitals, RTS/CTS") << "19200,O,8,1" << Handshaking::RtsCts << uint(B19200)
                                                  << uint(PARODD) << false << 0u << true;
        QTest::newRow("mark, both handshakes") << "57600,m,8,1" << Handshaking::RtsCtsXonXoff << uint(B57600)
                                               << uint(PARODD | CMSPAR) << false << uint(IXOFF) << true;
        QTest::newRow("space, 5 bits") << "38400,s,5,1" << Handshaking::None << uint(B38400) << uint(CMSPAR)
                                       << false << 0u << false;
    }
    void lineSettingsReachTheDriver()
    {
        QFETCH(QString, settings);
        QFETCH(Handshaking, handshaking);
        QFETCH(uint, speed);
        QFETCH(uint, paritySense);
        QFETCH(bool, twoStopBits);
        QFETCH(uint, softwareFlow);
        QFETCH(bool, hardwareFlow);

        PseudoTerminal unit;
        QVERIFY2(unit.isValid() && unit.registerAsPort(1), qPrintable(unit.errorString()));
        SerialComm host;
        host.setCommPort(1);
        host.setSettings(settings);
        host.setHandshaking(handshaking);
        QVERIFY2(host.setPortOpen(true), qPrintable(host.failureReason()));

        const termios line = unit.lineSettings();
        QCOMPARE(uint(cfgetispeed(&line)), speed);
        QCOMPARE(uint(cfgetospeed(&line)), speed);
        QCOMPARE(uint(line.c_cflag & (PARODD | CMSPAR)), paritySense);
        QCOMPARE((line.c_cflag & CSTOPB) != 0, twoStopBits);
        QCOMPARE(uint(line.c_iflag & (IXON | IXOFF | IXANY)), softwareFlow);
        QCOMPARE((line.c_cflag & CRTSCTS) != 0, hardwareFlow);
    }

    // With XON/XOFF on, as a run has it: 0x11 and 0x13 are data, NUL is
    // counted and delivered, nothing is translated (CR, NL, 0xFF...).
    void everyByteValueArrivesUnchangedOnePerRead()
    {
        PseudoTerminal unit;
        SerialComm host;
        QVERIFY2(openAsTheRunDoes(unit, host), qPrintable(whyNotOpen(unit, host)));
        const QByteArray sent = allByteValues();
        QCOMPARE(unit.send(sent), sent.size());

        QTRY_COMPARE(host.inBufferCount(), sent.size());
        for (const char expected : sent) {
            const QByteArray got = host.input();
            QCOMPARE(got.size(), 1);
            QCOMPARE(static_cast<quint8>(got.front()), static_cast<quint8>(expected));
        }
        QCOMPARE(host.inBufferCount(), 0);
        QCOMPARE(host.input(), QByteArray());
    }

    void inputTakesAtMostInputLen_data()
    {
        QTest::addColumn<int>("inputLength");
        QTest::addColumn<QList<int>>("readSizes");
        QTest::newRow("one byte per read") << 1 << QList<int>{1, 1, 1, 1, 1, 0};
        QTest::newRow("three, then the rest") << 3 << QList<int>{3, 2, 0};
        QTest::newRow("zero takes all that wait") << 0 << QList<int>{5, 0};
    }
    void inputTakesAtMostInputLen()
    {
        QFETCH(int, inputLength);
        QFETCH(QList<int>, readSizes);
        PseudoTerminal unit;
        SerialComm host;
        QVERIFY2(openAsTheRunDoes(unit, host), qPrintable(whyNotOpen(unit, host)));
        host.setInputLen(inputLength);
        const QByteArray sent("A\0\0Z\xff", 5);
        unit.send(sent);
        QTRY_COMPARE(host.inBufferCount(), sent.size());

        QByteArray received;
        for (const int size : readSizes) {
            const QByteArray got = host.input();
            QCOMPARE(got.size(), size);
            received += got;
        }
        QCOMPARE(received, sent);
    }

    // Nothing waiting, or no port at all: empty at once, nothing sent.
    void nothingWaitingGivesEmptyInput()
    {
        PseudoTerminal unit;
        SerialComm host;
        QVERIFY2(openAsTheRunDoes(unit, host), qPrintable(whyNotOpen(unit, host)));
        QCOMPARE(host.inBufferCount(), 0);
        QCOMPARE(host.input(), QByteArray());

        SerialComm neverOpened;
        QCOMPARE(neverOpened.portOpen(), false);
        QCOMPARE(neverOpened.inBufferCount(), 0);
        QCOMPARE(neverOpened.input(), QByteArray());
        QCOMPARE(neverOpened.output(QByteArray(1, ' ')), false);
    }

    void outputReachesTheUnit()
    {
        PseudoTerminal unit;
        SerialComm host;
        QVERIFY2(openAsTheRunDoes(unit, host), qPrintable(whyNotOpen(unit, host)));
        const QByteArray commands("\x26\x2B\x23\x00\x11\x13", 6);
        for (const char command : commands)
            QVERIFY(host.output(QByteArray(1, command)));
        QCOMPARE(unit.receive(commands.size()), commands);
    }

    // Qt writes from the event loop; a Stop byte queued just before the
    // port closes (the window going away) must still go out.
    void outputQueuedJustBeforeClosingIsSent()
    {
        PseudoTerminal unit;
        SerialComm host;
        QVERIFY2(openAsTheRunDoes(unit, host), qPrintable(whyNotOpen(unit, host)));
        QVERIFY(host.output(QByteArray(1, '\x20')));
        QVERIFY(host.setPortOpen(false));
        QCOMPARE(host.portOpen(), false);
        QCOMPARE(unit.receive(1), QByteArray(1, '\x20'));
    }

    // An XOFF from the unit must not halt the host's output: the Stop byte
    // would never leave, and with it the way to quiet the unit.
    void receivedXoffDoesNotStallOutput()
    {
        PseudoTerminal unit;
        SerialComm host;
        QVERIFY2(openAsTheRunDoes(unit, host), qPrintable(whyNotOpen(unit, host)));
        unit.send(QByteArray(1, '\x13'));
        QTRY_COMPARE(host.inBufferCount(), 1);
        QCOMPARE(host.input(), QByteArray(1, '\x13'));

        QVERIFY(host.output(QByteArray(1, '\x20')));
        QCOMPARE(unit.receive(1), QByteArray(1, '\x20'));
    }

    // Keeps the two tests above honest: on this line Qt's own XON/XOFF does
    // lose 0x11 and 0x13 and does stall after 0x13, so their passing shows
    // the layer's setting, not a line that ignores flow control.
    void plainQtSoftwareFlowControlLosesThem()
    {
        PseudoTerminal unit;
        QVERIFY2(unit.isValid(), qPrintable(unit.errorString()));
        QSerialPort plain(unit.slaveName());
        plain.setFlowControl(QSerialPort::SoftwareControl);
        QVERIFY2(plain.open(QIODevice::ReadWrite), qPrintable(plain.errorString()));
        unit.send(QByteArray("A\x11\x13Z", 4));
        QTRY_COMPARE(plain.bytesAvailable(), 2);
        QCOMPARE(plain.readAll(), QByteArray("AZ"));

        unit.send(QByteArray(1, '\x13'));
        plain.write(QByteArray(1, '\x20'));
        QCOMPARE(unit.receive(1, 300), QByteArray());
    }

    void openFailures_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("entryTarget"); // what "com<port>" links to; empty: no entry
        QTest::addColumn<QString>("settings");
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<QString>("reason"); // {gone}: a path that does not exist; {file}: a plain file

        const QString notValid = QStringLiteral("the line settings \"%1\" are not valid");
        QTest::newRow("port zero") << 0 << "" << kRunSettings << Failure::InvalidPortNumber
                                   << "port 0 does not exist: port numbers start at 1";
        QTest::newRow("negative port") << -3 << "" << kRunSettings << Failure::InvalidPortNumber
                                       << "port -3 does not exist: port numbers start at 1";
        QTest::newRow("no such ttyS") << 32000 << "" << kRunSettings << Failure::NoSuchPort
                                      << "/dev/ttyS31999 does not exist";
        QTest::newRow("registered device gone") << 9 << "{gone}" << kRunSettings << Failure::NoSuchPort
                                                << "{gone} does not exist";
        // A file of this row's own: Qt locks by name, and parallel tests must not meet on one.
        QTest::newRow("not a serial device") << 9 << "{file}" << kRunSettings << Failure::Other
                                             << "cannot open {file}: " + QString::fromLocal8Bit(std::strerror(ENOTTY));
        // The settings rows open the real pseudo-terminal on port 1, so
        // only the text can be what fails.
        for (const char *text : {"", "xyz", "115200,n,8", "115200,n,8,1,1", "+115200,n,8,1", "0,n,8,1",
                                 "115200,x,8,1", "115200,n,4,1", "115200,n,9,1", "115200,n,8,3",
                                 "115200,n,8,1.5"})
            QTest::newRow(qPrintable(QStringLiteral("settings \"%1\"").arg(QLatin1String(text))))
                << 1 << "" << QString::fromLatin1(text) << Failure::InvalidSettings
                << notValid.arg(QLatin1String(text));
    }
    void openFailures()
    {
        QFETCH(int, port);
        QFETCH(QString, entryTarget);
        QFETCH(QString, settings);
        QFETCH(Failure, failure);
        QFETCH(QString, reason);

        PseudoTerminal unit;
        QVERIFY2(unit.isValid() && unit.registerAsPort(1), qPrintable(unit.errorString()));
        QTemporaryDir scratch;
        const QString gone = scratch.filePath(QStringLiteral("gone"));
        const QString file = scratch.filePath(QStringLiteral("file"));
        QFile plain(file);
        QVERIFY(plain.open(QIODevice::WriteOnly));
        for (QString *text : {&entryTarget, &reason})
            text->replace(QStringLiteral("{gone}"), gone).replace(QStringLiteral("{file}"), file);
        if (!entryTarget.isEmpty()) {
            const QString entry = portDirectory() + QStringLiteral("/com%1").arg(port);
            QFile::remove(entry); // rows share the runtime directory
            QVERIFY(QFile::link(entryTarget, entry));
        }

        SerialComm host;
        host.setCommPort(static_cast<std::int16_t>(port));
        host.setSettings(settings);
        QCOMPARE(host.setPortOpen(true), false);
        QCOMPARE(host.portOpen(), false);
        QCOMPARE(host.failure(), failure);
        QCOMPARE(host.failureReason(), reason);
    }

    void portHeldElsewhereIsInUse()
    {
        PseudoTerminal unit;
        QVERIFY2(unit.isValid() && unit.registerAsPort(1), qPrintable(unit.errorString()));
        SerialComm second;
        second.setCommPort(1);
        second.setSettings(kRunSettings);
        {
            SerialComm holder;
            holder.setCommPort(1);
            holder.setSettings(kRunSettings);
            QVERIFY2(holder.setPortOpen(true), qPrintable(holder.failureReason()));

            QCOMPARE(second.setPortOpen(true), false);
            QCOMPARE(second.portOpen(), false);
            QCOMPARE(second.failure(), Failure::PortInUse);
            QCOMPARE(second.failureReason(), unit.slaveName() + QStringLiteral(" is in use by another program"));
        }
        // The holder let go when it went away.
        QVERIFY2(second.setPortOpen(true), qPrintable(second.failureReason()));
        QCOMPARE(second.failure(), Failure::None);
    }

    void deviceWithoutPermissionIsDenied()
    {
        PseudoTerminal unit;
        QVERIFY2(unit.isValid(), qPrintable(unit.errorString()));
        const DeniedOpen denied = ::geteuid() == 0 ? openAsNobody(unit.slaveName()) : openWithoutPermission(unit);
        QCOMPARE(denied.failure, Failure::PermissionDenied);
        QCOMPARE(denied.reason, QStringLiteral("permission denied for ") + unit.slaveName());
    }

    // Qt keeps a failed open's error set; it must not come back later as a
    // loss of the port opened next, nor stop a close and reopen.
    void reopensAfterAFailureAndAfterClosing()
    {
        PseudoTerminal unit;
        SerialComm host;
        QSignalSpy lost(&host, &SerialComm::deviceLost);
        host.setCommPort(32000);
        host.setSettings(kRunSettings);
        QCOMPARE(host.setPortOpen(true), false);
        QCOMPARE(host.failure(), Failure::NoSuchPort);

        QVERIFY2(openAsTheRunDoes(unit, host), qPrintable(whyNotOpen(unit, host)));
        QCOMPARE(host.failure(), Failure::None);
        QCOMPARE(host.failureReason(), QString());
        QCOMPARE(host.deviceName(), unit.slaveName());
        QTest::qWait(100);
        QCOMPARE(host.portOpen(), true);
        QCOMPARE(lost.count(), 0);

        for (int round = 0; round < 2; ++round) {
            unit.send("A");
            QTRY_COMPARE(host.inBufferCount(), 1);
            QCOMPARE(host.input(), QByteArray("A"));
            QVERIFY(host.setPortOpen(false));
            QCOMPARE(host.portOpen(), false);
            QVERIFY2(host.setPortOpen(true), qPrintable(host.failureReason()));
        }
        QCOMPARE(lost.count(), 0);
    }

    void hangupIsReportedOnceWithThePortClosed()
    {
        PseudoTerminal unit;
        SerialComm host;
        QVERIFY2(openAsTheRunDoes(unit, host), qPrintable(whyNotOpen(unit, host)));
        QSignalSpy lost(&host, &SerialComm::deviceLost);
        bool openWhenTold = true;
        connect(&host, &SerialComm::deviceLost, this, [&] { openWhenTold = host.portOpen(); });

        unit.hangUp();
        QTRY_COMPARE(lost.count(), 1);
        QCOMPARE(openWhenTold, false);
        const QString reason = unit.slaveName() + QStringLiteral(" was disconnected or failed");
        QCOMPARE(lost.at(0).at(0).toString(), reason);
        QCOMPARE(host.failure(), Failure::DeviceLost);
        QCOMPARE(host.failureReason(), reason);

        // Qt would go on reporting the error on every pass of the loop.
        QTest::qWait(200);
        QCOMPARE(lost.count(), 1);
        QCOMPARE(host.output(QByteArray(1, '\x20')), false);
        QCOMPARE(host.input(), QByteArray());
        // Closing the lost port keeps the reason for the caller to show.
        QVERIFY(host.setPortOpen(false));
        QCOMPARE(host.failureReason(), reason);
    }

    void bytesReceivedBeforeAHangupCanStillBeRead()
    {
        PseudoTerminal unit;
        SerialComm host;
        QVERIFY2(openAsTheRunDoes(unit, host), qPrintable(whyNotOpen(unit, host)));
        QSignalSpy lost(&host, &SerialComm::deviceLost);
        const QByteArray lastWords("A\x00\x01Z", 4);
        unit.send(lastWords);
        QTRY_COMPARE(host.inBufferCount(), lastWords.size());

        unit.hangUp();
        QTRY_COMPARE(lost.count(), 1);
        QCOMPARE(host.portOpen(), false);
        QCOMPARE(host.inBufferCount(), lastWords.size());
        QByteArray read;
        for (QByteArray byte = host.input(); !byte.isEmpty(); byte = host.input()) {
            QCOMPARE(byte.size(), 1);
            read += byte;
        }
        QCOMPARE(read, lastWords);
        QCOMPARE(host.inBufferCount(), 0);
    }

    // A reader that falls behind: the process holds at most the bound, the
    // line holds the unit back past it, and once the reader catches up every
    // byte arrives, in order.
    void slowReaderLosesNothingAndStaysWithinTheBound()
    {
        PseudoTerminal unit;
        SerialComm host;
        QVERIFY2(openAsTheRunDoes(unit, host), qPrintable(whyNotOpen(unit, host)));
        QByteArray sent;
        for (int i = 0; i < 4 * kReadBufferBound; ++i)
            sent.append(static_cast<char>((i * 7 + i / 251) % 256));

        qsizetype offset = 0;
        qint64 peak = 0;
        for (QDeadlineTimer idle(200); !idle.hasExpired() && offset < sent.size();) {
            const qsizetype taken = unit.send(sent.mid(offset, 4096));
            if (taken > 0)
                idle.setRemainingTime(200);
            offset += taken;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            peak = std::max(peak, host.inBufferCount());
        }
        QVERIFY2(offset < sent.size(), "the line never held the unit back");
        QCOMPARE(peak, kReadBufferBound); // filled to the bound, and not past it

        QByteArray received;
        const QDeadlineTimer deadline(30000);
        while (received.size() < sent.size() && !deadline.hasExpired()) {
            offset += unit.send(sent.mid(offset, 4096));
            QCoreApplication::processEvents();
            peak = std::max(peak, host.inBufferCount());
            for (QByteArray byte = host.input(); !byte.isEmpty(); byte = host.input())
                received += byte;
        }
        QCOMPARE(received.size(), sent.size());
        QVERIFY(received == sent);
        QVERIFY(peak <= kReadBufferBound);
    }

private:
    test::PrivateRuntimeDir m_runtime;
};

QTEST_GUILESS_MAIN(SerialCommTest)
#include "test_serial_comm.moc"
