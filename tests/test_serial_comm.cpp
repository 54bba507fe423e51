// The serial layer against a real pseudo-terminal: line settings as the
// driver holds them, bytes in and out as a run reads and writes them, each
// open failure with its own reason and what to do about it, a lost line
// reported once, and another reader of the line taken for no loss.

#include "link/CompanionCommand.h"
#include "link/SerialComm.h"
#include "link/ports/PortDirectories.h"
#include "link/ports/SerialLockFiles.h"
#include "tests/support/DeviceTable.h"
#include "tests/support/PortRegistrant.h"
#include "tests/support/PrivateUserDirs.h"
#include "tests/support/SerialInput.h"
#include "tests/support/TestLine.h"
#include "tests/support/UnprivilegedChild.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSerialPort>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using namespace std::chrono_literals;
using namespace vantrel;
using vantrel::test::passEventLoop;
using vantrel::test::takeWaiting;
using vantrel::test::TestLine;
using vantrel::test::Times;
using Handshaking = SerialComm::Handshaking;
using Failure = SerialComm::Failure;

Q_DECLARE_METATYPE(Handshaking)
Q_DECLARE_METATYPE(Failure)

namespace vantrel {

// Readable names in QCOMPARE failures.
char *toString(SerialComm::Failure failure)
{
    static constexpr const char *names[] = {
        "None",       "InvalidPortNumber", "NoSuchPort",       "ProgramEnded",    "PortInUse",
        "PortLocked", "PermissionDenied",  "NotASerialDevice", "InvalidSettings", "DeviceLost",
        "Other"};
    return qstrdup(names[static_cast<int>(failure)]);
}

} // namespace vantrel

namespace {

const QString kRunSettings = settingsText(kLine);
constexpr qint64 kReadBufferBound = 64 * 1024;

// Registers the unit as `port` and opens it the way a run does.
bool openAsTheRunDoes(TestLine &unit, SerialComm &host, int port = 1)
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

QString whyNotOpen(const TestLine &unit, const SerialComm &host)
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

// Names process `pid` as the holder in a lock Qt wrote, as if the holder's
// number had come round again.
bool rewriteLockHolder(const QString &lock, qint64 pid)
{
    QFile file(lock);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QList<QByteArray> lines = file.readAll().split('\n');
    file.close();
    lines[0] = QByteArray::number(pid);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(lines.join('\n')) > 0;
}

struct DeniedOpen {
    Failure failure = Failure::None;
    QString reason;
    QStringList advice = {};
};

// Root opens every device, so the open is made by a child that has become
// nobody, with port 1 naming `device`; its answer comes back through a pipe.
DeniedOpen openAsNobody(const QString &device)
{
    const test::NobodysHome home(1, device);
    if (!home.isValid())
        return {Failure::Other, home.errorString()};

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
        if (!test::becomeNobody() || !home.moveIn() || !test::foldersOutOfReach().isEmpty())
            ::_exit(2);
        // A file standing in for a device with the group and mode of one.
        SerialDevice standInDevice;
        standInDevice.device = device;
        const test::DeviceTable standIn({standInDevice});
        SerialComm host;
        host.setDeviceSource(standIn);
        host.setCommPort(1);
        host.setSettings(kRunSettings);
        host.setPortOpen(true);
        const QByteArray reply = QByteArray::number(static_cast<int>(host.failure())) + '\n' +
                                 (QStringList{host.failureReason()} + host.failureAdvice()).join(u'\n').toUtf8();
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
    const QStringList lines = QString::fromUtf8(reply).split(u'\n');
    return {static_cast<Failure>(lines.value(0).toInt()), lines.value(1), lines.mid(2)};
}

// A user other than root is refused by the device's mode alone.
DeniedOpen openWithoutPermission(TestLine &unit)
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
    return {host.failure(), host.failureReason(), host.failureAdvice()};
}

} // namespace

class SerialCommTest : public QObject {
    Q_OBJECT

public:
    static void initMain() { vantrel::test::makePrivateUserDirsForTheProcess(); }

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
        QTest::newRow("even, 2 stop, no handshaking")
            << "9600,e,7,2" << Handshaking::None << uint(B9600) << 0u << true << 0u << false;
        QTest::newRow("odd in capitals, RTS/CTS")
            << "19200,O,8,1" << Handshaking::RtsCts << uint(B19200) << uint(PARODD) << false << 0u << true;
        QTest::newRow("mark, both handshakes") << "57600,m,8,1" << Handshaking::RtsCtsXonXoff << uint(B57600)
                                               << uint(PARODD | CMSPAR) << false << uint(IXOFF) << true;
        QTest::newRow("space, 5 bits") << "38400,s,5,1" << Handshaking::None << uint(B38400) << uint(CMSPAR) << false
                                       << 0u << false;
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

        TestLine unit;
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
    // delivered, nothing is translated (CR, NL, 0xFF...), one byte per read,
    // in order, and nothing more.
    void everyByteValueArrivesUnchangedOnePerRead()
    {
        TestLine unit;
        SerialComm host;
        QVERIFY2(openAsTheRunDoes(unit, host), qPrintable(whyNotOpen(unit, host)));
        const QByteArray sent = allByteValues();
        QCOMPARE(unit.send(sent), sent.size());

        QByteArray received;
        QVERIFY(test::waitUntil([&] {
            received += takeWaiting(host);
            return received.size() >= sent.size();
        }));
        QCOMPARE(received.toHex(' '), sent.toHex(' '));
        QVERIFY(!host.inputWaiting());
        QCOMPARE(host.inputByte(), std::nullopt);
    }

    // Nothing waiting, or no port at all: nothing at once, nothing sent.
    void nothingWaitingGivesEmptyInput()
    {
        TestLine unit;
        SerialComm host;
        QVERIFY2(openAsTheRunDoes(unit, host), qPrintable(whyNotOpen(unit, host)));
        QVERIFY(!host.inputWaiting());
        QCOMPARE(host.inputByte(), std::nullopt);

        SerialComm neverOpened;
        QCOMPARE(neverOpened.portOpen(), false);
        QVERIFY(!neverOpened.inputWaiting());
        QCOMPARE(neverOpened.inputByte(), std::nullopt);
        QCOMPARE(neverOpened.output(QByteArray(1, ' ')), false);
    }

    void outputReachesTheUnit()
    {
        TestLine unit;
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
        TestLine unit;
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
        TestLine unit;
        SerialComm host;
        QVERIFY2(openAsTheRunDoes(unit, host), qPrintable(whyNotOpen(unit, host)));
        unit.send(QByteArray(1, '\x13'));
        QTRY_VERIFY(host.inputWaiting());
        QCOMPARE(takeWaiting(host), QByteArray(1, '\x13'));

        QVERIFY(host.output(QByteArray(1, '\x20')));
        QCOMPARE(unit.receive(1), QByteArray(1, '\x20'));
    }

    // Keeps the two tests above honest: on this line Qt's own XON/XOFF does
    // lose 0x11 and 0x13 and does stall after 0x13, so their passing shows
    // the layer's setting, not a line that ignores flow control.
    void plainQtSoftwareFlowControlLosesThem()
    {
        TestLine unit;
        QVERIFY2(unit.isValid(), qPrintable(unit.errorString()));
        QSerialPort plain(unit.slaveName());
        plain.setFlowControl(QSerialPort::SoftwareControl);
        QVERIFY2(plain.open(QIODevice::ReadWrite), qPrintable(plain.errorString()));
        unit.send(QByteArray("A\x11\x13Z", 4));
        QTRY_COMPARE(plain.bytesAvailable(), 2);
        QCOMPARE(plain.readAll(), QByteArray("AZ"));

        // The driver took the XOFF before the Z behind it, so the byte is
        // held whatever the timing: the wait only gives Qt time to write it,
        // and the XON after it must let it out, held and not lost.
        unit.send(QByteArray(1, '\x13'));
        plain.write(QByteArray(1, '\x20'));
        QCOMPARE(unit.receive(1, 300ms), QByteArray());
        unit.send(QByteArray(1, '\x11'));
        QCOMPARE(unit.receive(1), QByteArray(1, '\x20'));
    }

    void openFailures_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("entryTarget"); // what "com<port>" links to; empty: no entry
        QTest::addColumn<QString>("settings");
        QTest::addColumn<Failure>("failure");
        // {gone}: a path that does not exist; {file}: a plain file; {folder}: a directory; {entry}: the row's com<port>
        QTest::addColumn<QString>("reason");

        const QString notValid = QStringLiteral("the line settings \"%1\" are not valid");
        QTest::newRow("port zero") << 0 << "" << kRunSettings << Failure::InvalidPortNumber
                                   << "port 0 does not exist: port numbers start at 1";
        QTest::newRow("negative port") << -3 << "" << kRunSettings << Failure::InvalidPortNumber
                                       << "port -3 does not exist: port numbers start at 1";
        QTest::newRow("no such ttyS") << 32000 << "" << kRunSettings << Failure::NoSuchPort
                                      << "/dev/ttyS31999 does not exist";
        QTest::newRow("registered device gone")
            << 9 << "{gone}" << kRunSettings << Failure::NoSuchPort << "{gone} does not exist";
        QTest::newRow("a loop of links") << 9 << "{entry}" << kRunSettings << Failure::NoSuchPort
                                         << "{entry} is a loop of links";
        // Refused before Qt takes a lock or touches the line, whatever its permissions.
        QTest::newRow("a plain file") << 9 << "{file}" << kRunSettings << Failure::NotASerialDevice
                                      << "{file} is a regular file, not a serial device";
        QTest::newRow("a directory") << 9 << "{folder}" << kRunSettings << Failure::NotASerialDevice
                                     << "{folder} is a directory, not a serial device";
        QTest::newRow("a device that is no terminal")
            << 9 << "/dev/null" << kRunSettings << Failure::NotASerialDevice
            << "/dev/null is a character device that is not a terminal, not a serial device";
        QTest::newRow("the controlling terminal's alias")
            << 9 << "/dev/tty" << kRunSettings << Failure::NotASerialDevice
            << "/dev/tty stands for the controlling terminal of whichever program opens it, not a serial device";
        QTest::newRow("the maker of pseudo-terminals")
            << 9 << "/dev/ptmx" << kRunSettings << Failure::NotASerialDevice
            << "/dev/ptmx makes new pseudo-terminals; it is not a serial device";
        QTest::newRow("the system console") << 9 << "/dev/console" << kRunSettings << Failure::NotASerialDevice
                                            << "/dev/console is the system console, not a serial device";
        // The settings rows open the real pseudo-terminal on port 1, so
        // only the text can be what fails.
        for (const char *text : {"", "xyz", "9600,n,8", "9600,n,8,1,1", "+9600,n,8,1", "0,n,8,1", "9600,x,8,1",
                                 "9600,n,4,1", "9600,n,9,1", "9600,n,8,3", "9600,n,8,1.5"})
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

        TestLine unit;
        QVERIFY2(unit.isValid() && unit.registerAsPort(1), qPrintable(unit.errorString()));
        QTemporaryDir scratch;
        const QString gone = scratch.filePath(QStringLiteral("gone"));
        const QString file = scratch.filePath(QStringLiteral("file"));
        const QString folder = scratch.path();
        const QString entry = test::portEntry(makeSessionPortDirectory(), port);
        QFile plain(file);
        QVERIFY(plain.open(QIODevice::WriteOnly));
        for (QString *text : {&entryTarget, &reason})
            text->replace(QStringLiteral("{gone}"), gone)
                .replace(QStringLiteral("{file}"), file)
                .replace(QStringLiteral("{folder}"), folder)
                .replace(QStringLiteral("{entry}"), entry);
        if (entryTarget.startsWith(u"/dev/") && !QFileInfo::exists(entryTarget))
            QSKIP("no such device here");
        if (!entryTarget.isEmpty()) {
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
        if (!entryTarget.isEmpty())
            QFile::remove(entry);
    }

    // What the user is told to do when the number names nothing there is,
    // from a list of devices no test machine has.
    void missingPortsSayWhatToDo_data()
    {
        QTest::addColumn<QString>("entry"); // com9: none, persistent, session, ended, loop
        QTest::addColumn<bool>("runtimeUsable");
        QTest::addColumn<int>("devicesFound");
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<QStringList>("lines"); // reason, then advice; {…} stand for the row's paths

        const QString found2 =
            QStringLiteral("Serial devices found: /dev/ttyUSB0 (FT232R USB UART), /dev/ttyACM0 (Arduino LLC).");
        // Under the default rule, most often a simulated unit that is not there yet.
        const QString notServed = QStringLiteral("No program serves port 9 for this session. A simulated unit started "
                                                 "with \"{sim} --port 9 --background\" serves it by the time that "
                                                 "command returns.");
        QTest::newRow("no entry, two devices found")
            << "none" << true << 2 << Failure::NoSuchPort
            << QStringList{"/dev/ttyS8 does not exist", notServed, found2,
                           "To make port 9 name one of them: {ports} map 9 /dev/ttyUSB0"};
        QTest::newRow("no entry, no device found")
            << "none" << true << 0 << Failure::NoSuchPort
            << QStringList{"/dev/ttyS8 does not exist", notServed,
                           "No serial device was found; once one is plugged in, {ports} lists it."};
        // /dev/ttyS0 is port 1 by the default rule, wherever it exists.
        QTest::newRow("no entry, only a device port 1 names")
            << "none" << true << -1 << Failure::NoSuchPort
            << QStringList{"/dev/ttyS8 does not exist", notServed, "Serial devices found: /dev/ttyS0 (port 1).",
                           "Each of them has a port number already: use that number."};
        QTest::newRow("a persistent map to an adapter that is not plugged in, seven devices found")
            << "persistent" << true << 7 << Failure::NoSuchPort
            << QStringList{"{gone} does not exist", "Port 9 is mapped to it by {persistent}.",
                           "Serial devices found: /dev/ttyUSB0 (FT232R USB UART), /dev/ttyACM0 (Arduino LLC), "
                           "/dev/ttyUSB1 (USB-Serial Controller), /dev/ttyUSB2 (CP2102 USB to UART Bridge Controller), "
                           "/dev/ttyS0 (port 1) and 2 more ({ports} lists them all).",
                           "To make port 9 name one of them: {ports} map --replace 9 /dev/ttyUSB0"};
        QTest::newRow("a session map to a device that is gone")
            << "session" << true << 1 << Failure::NoSuchPort
            << QStringList{"{gone} does not exist", "Port 9 is mapped to it by {session}.",
                           "Serial devices found: /dev/ttyUSB0 (FT232R USB UART).",
                           "To make port 9 name one of them: {ports} map --session --replace 9 /dev/ttyUSB0"};
        QTest::newRow("the program that served it has ended")
            << "ended" << true << 2 << Failure::ProgramEnded
            << QStringList{"the program that served port 9, child_port_registrant (process {pid}), has ended",
                           "Start it again, or remove its entry: {ports} unmap --session 9"};
        QTest::newRow("a loop of links in the persistent map")
            << "loop" << true << 2 << Failure::NoSuchPort
            << QStringList{"{persistent} is a loop of links", "Map the port again: {ports} map --replace 9 DEVICE"};
        QTest::newRow("no usable runtime directory")
            << "none" << false << 0 << Failure::NoSuchPort
            << QStringList{"/dev/ttyS8 does not exist",
                           "No serial device was found; once one is plugged in, {ports} lists it.",
                           "Ports served for this session cannot be found: {norun}."};
    }
    void missingPortsSayWhatToDo()
    {
        QFETCH(QString, entry);
        QFETCH(bool, runtimeUsable);
        QFETCH(int, devicesFound);
        QFETCH(Failure, failure);
        QFETCH(QStringList, lines);
        constexpr int kPort = 9;
        if (QFileInfo::exists(QStringLiteral("/dev/ttyS8")))
            QSKIP("/dev/ttyS8 exists here, so port 9 names something");

        test::PrivateUserDirs dirs;
        QTemporaryDir scratch;
        const QString gone = scratch.filePath(QStringLiteral("gone"));
        const QString session = test::portEntry(dirs.sessionPorts(), kPort);
        const QString persistent = test::portEntry(dirs.persistentPorts(), kPort);
        QVERIFY(QDir().mkpath(dirs.persistentPorts()));
        std::optional<test::PortRegistrant> ended;
        if (entry == u"persistent")
            QVERIFY(QFile::link(gone, persistent));
        else if (entry == u"session")
            QVERIFY(QFile::link(gone, session));
        else if (entry == u"loop")
            QVERIFY(QFile::link(persistent, persistent));
        if (entry == u"ended") {
            ended.emplace(kPort, gone);
            QVERIFY2(ended->isRegistered(), qPrintable(ended->output()));
            QVERIFY(ended->kill());
        }
        const QString noRuntime = runtimeUsable ? QString() : dirs.spoilRuntimeDirectory();
        for (QString &line : lines)
            line.replace(QStringLiteral("{gone}"), gone)
                .replace(QStringLiteral("{session}"), session)
                .replace(QStringLiteral("{persistent}"), persistent)
                .replace(QStringLiteral("{norun}"), noRuntime)
                .replace(QStringLiteral("{pid}"), QString::number(ended ? ended->processId() : 0))
                .replace(QStringLiteral("{ports}"), companionCommand(QStringLiteral("vantrel-ports")))
                .replace(QStringLiteral("{sim}"), companionCommand(QStringLiteral("vantrel-sim")));

        // -1: /dev/ttyS0 alone.
        SerialDevice builtIn;
        builtIn.device = QStringLiteral("/dev/ttyS0");
        const test::DeviceTable devices(devicesFound < 0 ? QList<SerialDevice>{builtIn}
                                                         : test::someDevices(devicesFound));
        SerialComm host;
        host.setDeviceSource(devices);
        host.setCommPort(kPort);
        host.setSettings(kRunSettings);
        const bool opened = host.setPortOpen(true);
        QVERIFY(!opened);
        QCOMPARE(host.failure(), failure);
        QCOMPARE(QStringList{host.failureReason()} + host.failureAdvice(), lines);
        QVERIFY(!QFileInfo::exists(dirs.fallbackRuntimePath() + QStringLiteral("/vantrel-mixer")));
    }

    void portHeldElsewhereIsInUse()
    {
        TestLine unit;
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
            QCOMPARE(second.failureReason(), QStringLiteral("%1 is in use by process %2 (test_serial_comm)")
                                                 .arg(unit.slaveName())
                                                 .arg(QCoreApplication::applicationPid()));
        }
        // The holder let go when it went away.
        QVERIFY2(second.setPortOpen(true), qPrintable(second.failureReason()));
        QCOMPARE(second.failure(), Failure::None);
    }

    // Permission denied says what would give it: joining the group that may
    // use the device, or whose it is.
    void deviceWithoutPermissionIsDenied_data()
    {
        QTest::addColumn<QString>("device"); // the test's own terminal, or a file with this group and mode
        QTest::addColumn<QString>("group");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("advice"); // {device}, {user}: who runs the test or, as root, nobody

        QTest::newRow("a terminal of someone else's") << "terminal"
                                                      << "" << 0 << "{device} is a terminal of user {owner}.";
        QTest::newRow("a device the group dialout may use") << "file"
                                                            << "dialout" << 0660
                                                            << "Members of the group dialout may use it: run \"adduser "
                                                               "{user} dialout\" as root, then log out and in again.";
        QTest::newRow("a device only its owner may use")
            << "file"
            << "root" << 0600 << "It belongs to user root and group root (mode 0600).";
    }
    void deviceWithoutPermissionIsDenied()
    {
        QFETCH(QString, device);
        QFETCH(QString, group);
        QFETCH(int, mode);
        QFETCH(QString, advice);

        TestLine unit;
        QVERIFY2(unit.isValid(), qPrintable(unit.errorString()));
        const test::ReachableFolder files;
        QVERIFY(files.isValid());
        QString path = unit.slaveName();
        if (device == u"file") {
            const struct group *owner = ::getgrnam(group.toLocal8Bit().constData());
            if (::geteuid() != 0 || !owner)
                QSKIP("needs root and the group to hand the file to");
            path = files.filePath(QStringLiteral("device"));
            QVERIFY(QFile(path).open(QIODevice::WriteOnly));
            QVERIFY(::chown(QFile::encodeName(path).constData(), 0, owner->gr_gid) == 0);
            QVERIFY(::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(mode)) == 0);
        }
        const DeniedOpen denied = ::geteuid() == 0 ? openAsNobody(path) : openWithoutPermission(unit);
        QCOMPARE(denied.failure, Failure::PermissionDenied);
        QCOMPARE(denied.reason, QStringLiteral("permission denied for ") + path);
        const QString me = QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
        advice.replace(QStringLiteral("{device}"), path)
            .replace(QStringLiteral("{owner}"), me)
            .replace(QStringLiteral("{user}"), ::geteuid() == 0 ? QStringLiteral("nobody") : me);
        QCOMPARE(denied.advice, QStringList{advice});
    }

    // A port another program holds names that program; one whose holder has
    // ended but left Qt's lock file behind, which only root may remove, says
    // which file blocks it.
    // A session map left standing after its terminal closed, whose number
    // another user's terminal now has: root, whom no permission stops, must
    // not make that terminal raw and write to it.
    void rootNeverOpensAnotherUsersTerminal()
    {
        if (::geteuid() != 0)
            QSKIP("permissions alone keep another user's terminal from this user");
        TestLine theirs;
        QVERIFY2(theirs.isValid() && theirs.registerAsPort(1), qPrintable(theirs.errorString()));
        const termios before = theirs.lineSettings();
        QVERIFY(::chown(QFile::encodeName(theirs.slaveName()).constData(), test::kNobody, test::kNobody) == 0);

        SerialComm host;
        host.setCommPort(1);
        host.setSettings(kRunSettings);
        QCOMPARE(host.setPortOpen(true), false);
        QCOMPARE(host.failure(), Failure::NotASerialDevice);
        QCOMPARE(host.failureReason(),
                 QStringLiteral("%1 is a terminal of user nobody, not of root").arg(theirs.slaveName()));
        QCOMPARE(theirs.lineSettings().c_lflag, before.c_lflag); // never opened
    }

    void lockedPortSaysWhoHoldsIt_data()
    {
        QTest::addColumn<bool>("holderKilled");
        // Process numbers come round again, soon on a busy machine: another
        // program runs under the number of the holder that has ended.
        QTest::addColumn<bool>("numberTakenAgain");
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<QStringList>("lines"); // {device}, {lock}, {pid}

        const QStringList leftBehind{
            "{device} is locked by {lock}, left by process {pid} (child_port_holder), which has ended",
            "Remove that file as root: rm {lock}"};
        QTest::newRow("held by a running program")
            << false << false << Failure::PortInUse
            << QStringList{"{device} is in use by process {pid} (child_port_holder)"};
        QTest::newRow("a lock left by a program killed as root") << true << false << Failure::PortLocked << leftBehind;
        QTest::newRow("a lock left by a program killed as root, its number another's now")
            << true << true << Failure::PortLocked << leftBehind;
    }
    void lockedPortSaysWhoHoldsIt()
    {
        QFETCH(bool, holderKilled);
        QFETCH(bool, numberTakenAgain);
        QFETCH(Failure, failure);
        QFETCH(QStringList, lines);
        if (::geteuid() != 0)
            QSKIP("a lock only root may remove needs root to leave it");

        TestLine unit;
        QVERIFY2(unit.isValid() && unit.registerAsPort(1), qPrintable(unit.errorString()));
        const QByteArray slave = QFile::encodeName(unit.slaveName());
        QVERIFY(::chmod(slave.constData(), 0666) == 0); // nothing but the lock stands in the way
        QProcess holder;
        holder.start(QStringLiteral(VANTREL_PORT_HOLDER_PATH), {QStringLiteral("1")});
        QVERIFY(test::waitUntil([&] { return holder.canReadLine() || holder.state() == QProcess::NotRunning; }));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("holding " + slave));
        qint64 pid = holder.processId();
        QProcess other; // another program, under a number the lock may name
        // However the row ends, nothing of it is left for the next: the
        // holder's lock names a terminal number the system will hand out again.
        QString lock;
        const auto removeLeftovers = qScopeGuard([&] {
            holder.closeWriteChannel();
            if (!holder.waitForFinished(10000))
                holder.kill();
            other.kill();
            other.waitForFinished();
            if (holderKilled && !lock.isEmpty())
                QFile::remove(lock);
        });
        lock = existingSerialLockFile(unit.slaveName());
        QVERIFY(!lock.isEmpty());
        if (holderKilled) {
            holder.kill();
            QVERIFY(holder.waitForFinished(10000));
            QVERIFY(QFileInfo::exists(lock));
        }
        if (numberTakenAgain) {
            other.start(QStringLiteral("sleep"), {QStringLiteral("60")});
            QVERIFY(other.waitForStarted());
            pid = other.processId();
            QVERIFY(rewriteLockHolder(lock, pid));
        }
        const DeniedOpen denied = openAsNobody(unit.slaveName());

        for (QString &line : lines)
            line.replace(QStringLiteral("{device}"), unit.slaveName())
                .replace(QStringLiteral("{lock}"), lock)
                .replace(QStringLiteral("{pid}"), QString::number(pid));
        QCOMPARE(denied.failure, failure);
        QCOMPARE(QStringList{denied.reason} + denied.advice, lines);
    }

    // Another reader of the same line takes bytes Qt was told of, so that
    // Qt's read finds none: with VMIN 0 the read returns nothing, with VMIN 1
    // it fails with EAGAIN. The line is still there: no loss, and reading
    // goes on.
    void anotherReaderIsNoLoss_data()
    {
        QTest::addColumn<int>("minimumRead");
        QTest::newRow("VMIN 0: an empty read") << 0;
        QTest::newRow("VMIN 1: EAGAIN") << 1;
    }
    void anotherReaderIsNoLoss()
    {
        QFETCH(int, minimumRead);
        TestLine unit;
        QVERIFY2(unit.isValid(), qPrintable(unit.errorString()));
        // Opened and watched before the host's port, so that the event loop
        // tells it first of every byte and it takes the byte away.
        const int thief =
            ::open(QFile::encodeName(unit.slaveName()).constData(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        QVERIFY(thief >= 0);
        QSocketNotifier watch(thief, QSocketNotifier::Read);
        QByteArray stolen;
        connect(&watch, &QSocketNotifier::activated, this, [&] {
            char byte = 0;
            while (::read(thief, &byte, 1) == 1)
                stolen += byte;
        });
        SerialComm host;
        QSignalSpy lost(&host, &SerialComm::deviceLost);
        QVERIFY2(openAsTheRunDoes(unit, host), qPrintable(whyNotOpen(unit, host)));
        termios settings = unit.lineSettings();
        settings.c_cc[VMIN] = static_cast<cc_t>(minimumRead); // the terminal's settings are shared by its readers
        QVERIFY(::tcsetattr(thief, TCSANOW, &settings) == 0);

        for (int round = 0; round < 5; ++round) {
            QVERIFY(unit.send("s") == 1);
            QTRY_COMPARE(stolen.size(), round + 1);
        }
        QCOMPARE(lost.count(), 0);
        watch.setEnabled(false);
        unit.send("mine");
        QByteArray read;
        QVERIFY(test::waitUntil([&] {
            read += takeWaiting(host);
            return read.size() >= 4;
        }));
        ::close(thief);
        QCOMPARE(lost.count(), 0);
        QVERIFY(host.portOpen());
        QCOMPARE(read, QByteArray("mine"));
    }

    // Qt keeps a failed open's error set; it must not come back later as a
    // loss of the port opened next, nor stop a close and reopen.
    void reopensAfterAFailureAndAfterClosing()
    {
        TestLine unit;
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

        for (int round = 0; round < 2; ++round) {
            unit.send("A");
            QTRY_VERIFY(host.inputWaiting());
            QCOMPARE(takeWaiting(host), QByteArray("A"));
            // Qt has read from the port: a stale error would have surfaced.
            passEventLoop(Times{100});
            QCOMPARE(host.portOpen(), true);
            QCOMPARE(lost.count(), 0);
            QVERIFY(host.setPortOpen(false));
            QCOMPARE(host.portOpen(), false);
            QVERIFY2(host.setPortOpen(true), qPrintable(host.failureReason()));
        }
        QCOMPARE(lost.count(), 0);
    }

    void hangupIsReportedOnceWithThePortClosed()
    {
        TestLine unit;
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
        passEventLoop(Times{100});
        QCOMPARE(lost.count(), 1);
        QCOMPARE(host.output(QByteArray(1, '\x20')), false);
        QCOMPARE(host.inputByte(), std::nullopt);
        // Closing the lost port keeps the reason for the caller to show.
        QVERIFY(host.setPortOpen(false));
        QCOMPARE(host.failureReason(), reason);
    }

    void bytesReceivedBeforeAHangupCanStillBeRead()
    {
        TestLine unit;
        SerialComm host;
        QVERIFY2(openAsTheRunDoes(unit, host), qPrintable(whyNotOpen(unit, host)));
        QSignalSpy lost(&host, &SerialComm::deviceLost);
        const QByteArray lastWords("A\x00\x01Z", 4);
        unit.send(lastWords); // in one write, which the line hands the host whole
        QTRY_VERIFY(host.inputWaiting() && unit.unreadByHost() == 0);

        unit.hangUp();
        QTRY_COMPARE(lost.count(), 1);
        QCOMPARE(host.portOpen(), false);
        QVERIFY(host.inputWaiting());
        QCOMPARE(takeWaiting(host).toHex(' '), lastWords.toHex(' '));
        QVERIFY(!host.inputWaiting());
    }

    // A reader that falls behind: the process holds at most the bound, the
    // line holds the unit back past it, and once the reader catches up every
    // byte arrives, in order.
    void slowReaderLosesNothingAndStaysWithinTheBound()
    {
        TestLine unit;
        SerialComm host;
        QVERIFY2(openAsTheRunDoes(unit, host), qPrintable(whyNotOpen(unit, host)));
        QByteArray sent;
        for (int i = 0; i < 8 * kReadBufferBound; ++i)
            sent.append(static_cast<char>((i * 7 + i / 251) % 256));

        // The unit writes until the line refuses it. The host, given passes
        // of the event loop, then holds the bound, unless the line had not
        // yet handed it all it could take: what the host holds is read (as
        // the run would, without a pass between) and the unit writes again.
        // From the bound on, the host's buffer bounds what it takes, not time.
        qsizetype offset = 0;
        qsizetype peak = 0;
        QByteArray received;
        bool refusedAtTheBound = false;
        for (const QDeadlineTimer guard(test::kHangGuard);
             !refusedAtTheBound && offset < sent.size() && !guard.hasExpired();) {
            const qsizetype taken = unit.send(sent.mid(offset, 4096));
            offset += taken;
            if (taken > 0) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                continue;
            }
            passEventLoop(Times{100}); // each pass would read more, were the host not holding back
            const QByteArray held = takeWaiting(host);
            peak = std::max(peak, held.size());
            refusedAtTheBound = held.size() == kReadBufferBound;
            received += held;
        }
        QVERIFY2(refusedAtTheBound, "the line never held the unit back with the host at its bound");
        QCOMPARE(peak, qsizetype(kReadBufferBound)); // filled to the bound, and not past it

        const QDeadlineTimer deadline(30000);
        while (received.size() < sent.size() && !deadline.hasExpired()) {
            offset += unit.send(sent.mid(offset, 4096));
            QCoreApplication::processEvents();
            const QByteArray held = takeWaiting(host);
            peak = std::max(peak, held.size());
            received += held;
        }
        QCOMPARE(received.size(), sent.size());
        QVERIFY(received == sent);
        QVERIFY(peak <= kReadBufferBound);
    }

private:
    test::PrivateUserDirs m_runtime;
};

QTEST_GUILESS_MAIN(SerialCommTest)
#include "test_serial_comm.moc"
