// vantrel-ports: the listing and the account of a port from a list of devices
// no test machine has (run in this process), map/unmap/which and their
// refusals against real port directories, a reboot that moves the adapter to
// another device name, and the real program's command line.

#include "link/CompanionCommand.h"
#include "link/ports/PortDirectories.h"
#include "link/ports/PortLookup.h"
#include "tests/support/DeviceTable.h"
#include "tests/support/PortRegistrant.h"
#include "tests/support/PrivateUserDirs.h"
#include "tests/support/TestLine.h"
#include "tools/ports/PortsCommand.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <memory>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vantrel;
using vantrel::ports::CommandResult;
using vantrel::ports::ExitStatus;
using vantrel::test::portEntry;

// The data tables below carry their cells through QVariant, and this makes ExitStatus a type it
// can hold there, for the addColumn() and QFETCH of a status.
Q_DECLARE_METATYPE(ExitStatus)

namespace {

// An upper bound on waits for child processes. A wait ends as soon as its event comes, so a long
// limit costs time only in a failing run.
constexpr int kTimeoutMs = 10000;
// Used both as user and as group id when a terminal is given away. The row that does so expects
// the text "user nobody", so the system's account with this id must bear that name.
constexpr uid_t kNobody = 65534;

// The listing's lines, each cut into its columns.
QList<QStringList> rowsOf(const QString &listing)
{
    // Two or more blanks part the columns, so single blanks inside a description survive: "3
    // /dev/x  FT232R USB UART, FTDI" gives three cells. A cell that held two blanks in a row would
    // be cut in two.
    static const QRegularExpression gap(QStringLiteral("\\s{2,}"));
    QList<QStringList> rows;
    // Blank lines are dropped, so row indices count printed lines alone. trimmed() takes the
    // indentation off, which makes an indented "stable name" line a row of one cell.
    for (const QString &line : listing.split(u'\n', Qt::SkipEmptyParts))
        rows << line.trimmed().split(gap);
    return rows;
}

// Where a port entry links to, or an empty string when there is no link: nothing there, or a file
// of another kind. The tests compare this with the target they expect.
QString target(const QString &entry)
{
    // isSymLink() looks at the link itself, so an entry whose device is gone still reports its
    // target.
    return QFileInfo(entry).isSymLink() ? QFile::symLinkTarget(entry) : QString();
}

} // namespace

// The tests work on fresh directories, devices and a terminal that init() makes before each row
// and cleanup() takes down after it. Most go through run(), which calls the command in this
// process with the device table handed in; the command line and the controlling terminal need a
// process of their own and start the built program. Expected texts hold placeholders in braces,
// which fill() turns into the paths and process ids of the current row.
class PortsTest : public QObject {
    Q_OBJECT

public:
    // Qt Test calls a static initMain() before it constructs the application object, so this takes
    // effect earlier than anything done in init().
    static void initMain() { vantrel::test::makePrivateUserDirsForTheProcess(); }

private:
    // Nothing hands these directories to the commands: run() passes arguments and devices, and the
    // port directories are found through the environment. It is made first and destroyed last,
    // since the other fixtures work inside it.
    std::unique_ptr<test::PrivateUserDirs> m_dirs;
    std::unique_ptr<QTemporaryDir> m_dev; // stands in for /dev: the devices and their by-id names
    // Passed to the command by run(), so that the listing and the descriptions don't depend on the
    // hardware of the machine running the tests.
    test::DeviceTable m_devices;
    std::unique_ptr<test::TestLine> m_terminal;
    // Null unless a test needs a port that a program serves or served. It stays set after the
    // program was killed, because fill() still takes {pid} from it.
    std::unique_ptr<test::PortRegistrant> m_registrant;

    // The arguments are those after the program's name; an empty list asks for the listing.
    // Status, output and errors come back as separate values, so a test can check them without
    // starting a process.
    CommandResult run(const QStringList &arguments) const { return ports::runPortsCommand(arguments, m_devices); }
    QString dev(const QString &name) const { return m_dev->filePath(name); }
    // An empty name gives the directory itself, which placeDevices() uses to create it.
    QString byId(const QString &name) const { return m_dev->filePath(QStringLiteral("serial/by-id/") + name); }
    QString persistent(int port) const { return portEntry(m_dirs->persistentPorts(), port); }
    QString session(int port) const { return portEntry(m_dirs->sessionPorts(), port); }

    // The first `count` of the table's devices, as files under the stand-in
    // /dev, each stable name a link to its device. The table vouches for them
    // as serial devices; any other file is what it is.
    QList<SerialDevice> placeDevices(int count)
    {
        // Only the last part of the table's paths is kept and put below the temporary directory: a
        // device whose file name is ttyUSB0 becomes {dev}/ttyUSB0.
        QList<SerialDevice> placed = test::someDevices(count);
        // QFile::link() creates no folders, so the directory has to be there before the loop makes
        // its links.
        QDir().mkpath(byId({}));
        for (SerialDevice &device : placed) {
            device.device = dev(QFileInfo(device.device).fileName());
            // Opening for writing creates an empty regular file, and the temporary QFile closes it
            // at the end of the statement.
            QFile(device.device).open(QIODevice::WriteOnly);
            // A device without a stable name keeps none and gets no link. ttyUSB1 is one of these,
            // and the rows that map it rely on that: the map command then warns that the device
            // may come back under another name.
            if (!device.stablePath.isEmpty()) {
                device.stablePath = byId(QFileInfo(device.stablePath).fileName());
                QFile::link(device.device, device.stablePath);
            }
        }
        return placed;
    }

    // Sets up what a row of the refusals table starts from.
    bool prepare(const QString &before)
    {
        // The branches that put an entry into this directory by hand need it to exist. A false
        // return from any branch fails the test at its QVERIFY, before the command is run on a
        // wrong starting state.
        QDir().mkpath(m_dirs->persistentPorts());
        if (before == u"3 mapped to ttyS0")
            return QFile::link(dev(QStringLiteral("ttyS0")), persistent(3));
        // Goes on to the last return, which checks that the registration succeeded.
        if (before == u"6 served")
            m_registrant = std::make_unique<test::PortRegistrant>(6, m_terminal->slaveName());
        // The program is killed only once it has registered; killed earlier, it would leave no
        // entry behind. The entry of a dead process is what the rows with this start are about.
        if (before == u"6 left by an ended program") {
            m_registrant = std::make_unique<test::PortRegistrant>(6, m_terminal->slaveName());
            return m_registrant->isRegistered() && m_registrant->kill();
        }
        if (before == u"no usable runtime directory")
            m_dirs->spoilRuntimeDirectory();
        // Puts a regular file where the command expects a link, so the number is taken by
        // something that names no device.
        if (before == u"3 a plain file")
            return QFile(persistent(3)).open(QIODevice::WriteOnly);
        // With a regular file as the configuration directory, any path below it fails with "Not a
        // directory". Unlike withdrawn permissions, this also holds when the tests run as root.
        if (before == u"the configuration directory a plain file") {
            const QString file = dev(QStringLiteral("config"));
            qputenv("XDG_CONFIG_HOME", QFile::encodeName(file)); // put back when m_dirs goes
            return QFile(file).open(QIODevice::WriteOnly);
        }
        // The program keeps running while its entry is swapped for a link to another device. The
        // steps are chained, so the entry is removed only after the program has made it.
        if (before == u"6 served, its entry edited to ttyS0") {
            m_registrant = std::make_unique<test::PortRegistrant>(6, m_terminal->slaveName());
            return m_registrant->isRegistered() && QFile::remove(session(6)) &&
                   QFile::link(dev(QStringLiteral("ttyS0")), session(6));
        }
        // The lock file is itself a link, and opening it without following links fails with "Too
        // many levels of symbolic links", the error the row expects. Root gets the same error, and
        // the link's target needn't exist. No program is started here, so the expected text can
        // name none.
        if (before == u"6 registered, its lock file unreadable")
            return QFile::link(m_terminal->slaveName(), session(6)) &&
                   QFile::link(QStringLiteral("elsewhere"), session(6) + QStringLiteral(".lock")); // never followed
        // Linked by hand: the map command refuses /dev/tty, as a row of the refusals table checks
        // for a session map.
        if (before == u"14 mapped to /dev/tty")
            return QFile::link(QStringLiteral("/dev/tty"), persistent(14));
        // Giving a file to another user takes root, so the test skips this row for anyone else
        // before it calls prepare().
        if (before == u"6 mapped to another user's terminal")
            return ::chown(QFile::encodeName(m_terminal->slaveName()).constData(), kNobody, kNobody) == 0 &&
                   QFile::link(m_terminal->slaveName(), session(6));
        // Reached by the starts that didn't return above, among them the empty one. A name that
        // matches no branch ends here too and sets up nothing, so a new row must spell its start
        // exactly as the branch does.
        return !m_registrant || m_registrant->isRegistered();
    }
    // Call it after prepare(), because {pid} is read from the registrant and is 0 while there is
    // none. The text is taken by value, since replace() changes the string it is called on.
    QString fill(QString text) const
    {
        // The order of {pty} and {relative pty} doesn't matter: the search includes the opening
        // brace, and "{relative pty}" doesn't contain "{pty}".
        return text.replace(QStringLiteral("{dev}"), m_dev->path())
            .replace(QStringLiteral("{pty}"), m_terminal->slaveName())
            .replace(QStringLiteral("{relative pty}"), QDir::current().relativeFilePath(m_terminal->slaveName()))
            .replace(QStringLiteral("{persistent}"), m_dirs->persistentPorts())
            .replace(QStringLiteral("{session}"), m_dirs->sessionPorts())
            .replace(QStringLiteral("{runtime}"), m_dirs->runtimePath())
            .replace(QStringLiteral("{pid}"), QString::number(m_registrant ? m_registrant->processId() : 0))
            .replace(QStringLiteral("{ports}"), companionCommand(QStringLiteral("vantrel-ports")))
            .replace(QStringLiteral("{sim}"), companionCommand(QStringLiteral("vantrel-sim")));
    }

private slots:
    void init()
    {
        m_dirs = std::make_unique<test::PrivateUserDirs>();
        m_dev = std::make_unique<QTemporaryDir>();
        // Needs m_dev, since the device files are created inside it. Seven is also the number the
        // listing and the "and 2 more" text of the which table count on.
        m_devices.setDevices(placeDevices(7));
        m_terminal = std::make_unique<test::TestLine>();
        // When init() fails, Qt Test doesn't run the test function, so the tests can use the
        // terminal without checking it again.
        QVERIFY2(m_terminal->isValid(), qPrintable(m_terminal->errorString()));
    }
    void cleanup()
    {
        // The registrant goes first, while the terminal it serves and the directories it
        // registered in still exist. The directories go last. Qt Test calls this after a failed
        // test as well, so no fixture reaches the next row.
        m_registrant.reset();
        m_terminal.reset();
        m_dev.reset();
        m_dirs.reset();
    }

    // A hint names a program so that it runs as printed: by name only where
    // the shell finds it, else by the path of the one built beside the caller.
    void hintsNameProgramsSoTheyRun_data()
    {
        QTest::addColumn<QString>("path"); // {tools}: the folder of the built programs
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("named");
        // The search path names a folder that doesn't exist, so the shell would find nothing and
        // the answer has to be the full path.
        QTest::newRow("not on PATH, built beside") << "/nonexistent"
                                                   << "vantrel-ports"
                                                   << "{built}";
        QTest::newRow("on PATH") << "/nonexistent:{tools}"
                                 << "vantrel-ports"
                                 << "vantrel-ports";
        // Neither on the path nor beside the caller: the bare name is what remains to be printed.
        QTest::newRow("nowhere") << "/nonexistent"
                                 << "vantrel-nothing"
                                 << "vantrel-nothing";
    }
    void hintsNameProgramsSoTheyRun()
    {
        QFETCH(QString, path);
        QFETCH(QString, program);
        QFETCH(QString, named);
        // The path is resolved of links before it is compared, so a build folder reached through a
        // link doesn't fail the test.
        const QString built = QFileInfo(QStringLiteral(VANTREL_PORTS_PATH)).canonicalFilePath();
        const QString tools = QFileInfo(built).path();
        // PATH belongs to the whole test process. It is put back before the comparison, because a
        // failing QCOMPARE leaves the function at once and later tests would run with the changed
        // value.
        const QByteArray pathBefore = qgetenv("PATH");
        qputenv("PATH", path.replace(QStringLiteral("{tools}"), tools).toLocal8Bit());
        const QString answer = companionCommand(program);
        qputenv("PATH", pathBefore);
        QCOMPARE(answer, named.replace(QStringLiteral("{built}"), built));
    }

    // Five numbers cover the ways a port can stand in the listing: 3 and 8 name listed devices, 7
    // a pseudo-terminal, 5 a device that is gone, and 4 the entry of an ended program. The whole
    // listing is then compared, so an extra, lost or reordered row fails the test.
    void listingShowsEveryDeviceWithTheNumberThatNamesIt()
    {
        QVERIFY(run({QStringLiteral("map"), QStringLiteral("3"), dev(QStringLiteral("ttyUSB0"))}).status ==
                ExitStatus::Done);
        QVERIFY(run({QStringLiteral("map"), QStringLiteral("8"), dev(QStringLiteral("ttyS1"))}).status ==
                ExitStatus::Done);
        QVERIFY(run({QStringLiteral("map"), QStringLiteral("--session"), QStringLiteral("7"), m_terminal->slaveName()})
                    .status == ExitStatus::Done);
        // Made by hand because map refuses a device that doesn't exist. A link may point to
        // nothing, and the directory is there already since the maps above have written to it.
        QVERIFY(QFile::link(dev(QStringLiteral("unplugged")), persistent(5)));
        // Port 4 is registered for the same terminal that port 7 maps. The terminal still exists
        // after the kill, yet 4 must be listed as stale and without a device, while 7 names the
        // terminal.
        m_registrant = std::make_unique<test::PortRegistrant>(4, m_terminal->slaveName());
        QVERIFY(m_registrant->isRegistered() && m_registrant->kill());

        const CommandResult listed = run({});
        QCOMPARE(listed.status, ExitStatus::Done);
        QCOMPARE(listed.errors, QString());
        // Devices come in the order of the table, with the stable name on a line of its own where
        // there is one. The ports that name none of them follow by number: 4, 5, 7. A device with
        // no description, such as ttyS0, gives a row of two cells.
        const QList<QStringList> expected{
            {"Serial devices:"},
            {"PORT", "DEVICE", "ABOUT"},
            {"3", "{dev}/ttyUSB0", "FT232R USB UART, FTDI, serial A10KZP3G, USB 0403:6001"},
            {"stable name {dev}/serial/by-id/usb-FTDI_FT232R_USB_UART_A10KZP3G-if00-port0"},
            {"-", "{dev}/ttyACM0", "Arduino LLC, serial 7543, USB 2341:0043"},
            {"stable name {dev}/serial/by-id/usb-Arduino_LLC_7543-if00"},
            {"-", "{dev}/ttyUSB1", "USB-Serial Controller, Prolific Technology Inc., USB 067b:2303"},
            {"-", "{dev}/ttyUSB2", "CP2102 USB to UART Bridge Controller, Silicon Labs, serial 0001, USB 10c4:ea60"},
            {"stable name {dev}/serial/by-id/usb-Silicon_Labs_CP2102_0001-if00-port0"},
            // The stand-in ttyS files are not /dev/ttyS*: only a map names them.
            {"-", "{dev}/ttyS0"},
            {"8", "{dev}/ttyS1"},
            {"-", "{dev}/ttyS2"},
            {"A device without a port number gets one with: {ports} map N DEVICE"},
            {"Mapped ports that name none of these:"},
            {"4", "-",
             "stale: child_port_registrant (process {pid}), which served it, has ended; {ports} unmap "
             "--session 4 removes it"},
            {"5", "{dev}/unplugged", "missing (persistent map, {persistent}/com5)"},
            {"7", "{pty}", "pseudo-terminal (session map): its number goes to another terminal once its owner ends"},
        };
        // The cells are filled one by one, after the registrant was started, since {pid} is known
        // only then.
        QList<QStringList> filled;
        for (const QStringList &row : expected) {
            QStringList cells;
            for (const QString &cell : row)
                cells << fill(cell);
            filled << cells;
        }
        QCOMPARE(rowsOf(listed.output), filled);
    }

    void listingWithNoDeviceSaysSo()
    {
        // Empties the table but leaves the files in place. With no mapped ports either, the output
        // is this one line, without headings or hints.
        m_devices.setDevices({});
        QCOMPARE(run({QStringLiteral("list")}).output, QStringLiteral("No serial devices found.\n"));
    }

    // The number is mapped to the adapter's stable name, so after a reboot
    // (a new session, no runtime entries) in which the adapter came back as
    // another device, the number still names it.
    void afterARebootThePortFollowsTheAdapter()
    {
        const CommandResult mapped = run({QStringLiteral("map"), QStringLiteral("3"), dev(QStringLiteral("ttyUSB0"))});
        QCOMPARE(mapped.status, ExitStatus::Done);
        // The map was asked for ttyUSB0, but the entry must lead to the by-id name; the rest of
        // the test rests on that.
        const QString stable = byId(QStringLiteral("usb-FTDI_FT232R_USB_UART_A10KZP3G-if00-port0"));
        QCOMPARE(target(persistent(3)), stable);
        // arg() puts the stable name into both %1 first, and fill() then replaces the placeholders
        // in the result.
        QCOMPARE(
            mapped.output,
            fill(QStringLiteral("Mapped port 3 to %1 persistently ({persistent}/com3).\n"
                                "Port 3 names {dev}/ttyUSB0 (FT232R USB UART, FTDI, serial A10KZP3G, USB 0403:6001)\n"
                                "  through the persistent map, {persistent}/com3 -> %1\n"
                                "  It can be opened now.\n")
                     .arg(stable)));

        // The reboot: a fresh runtime directory; the adapter is now ttyUSB1, udev's by-id name follows it.
        const QTemporaryDir freshRuntime;
        // Qt's permission flags are hexadecimal digits, not octal ones: 7 for the owner, 7 for the
        // current user, 0 for group and others. That is mode 0700, the one the program asks of a
        // runtime directory.
        QVERIFY(QFile::setPermissions(freshRuntime.path(), QFileDevice::Permissions(0x7700)));
        // run() and lookUpPort() work in this process, so changing its own environment is enough
        // to start the new session.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(freshRuntime.path()));
        QList<SerialDevice> after = m_devices.devices();
        // QFile::rename() doesn't overwrite, so the old ttyUSB1 has to go before ttyUSB0 can take
        // its name.
        QVERIFY(QFile::remove(dev(QStringLiteral("ttyUSB1"))) &&
                QFile::rename(dev(QStringLiteral("ttyUSB0")), dev(QStringLiteral("ttyUSB1"))));
        // Removes the link, not what it points to, and makes it again under the same name. The
        // port's entry isn't touched: com3 leads to the by-id name, and that now leads to ttyUSB1.
        QVERIFY(QFile::remove(stable) && QFile::link(dev(QStringLiteral("ttyUSB1")), stable));
        // Index 0 is the FTDI adapter and index 2 the Prolific one that was ttyUSB1. Left in, the
        // second would give the table two devices of the same name.
        after[0].device = dev(QStringLiteral("ttyUSB1"));
        after.removeAt(2); // the old ttyUSB1 is unplugged
        m_devices.setDevices(after);

        // This call gets no device table, so its answer comes from following the links.
        QCOMPARE(lookUpPort(3).device, dev(QStringLiteral("ttyUSB1")));
        const CommandResult which = run({QStringLiteral("which"), QStringLiteral("3")});
        QCOMPARE(which.status, ExitStatus::Done);
        QVERIFY2(which.output.startsWith(fill(QStringLiteral("Port 3 names {dev}/ttyUSB1 (FT232R USB UART,"))),
                 qPrintable(which.output));
        // Row 0 is the title, row 1 the column headings and row 2 the first device.
        QCOMPARE(rowsOf(run({}).output).value(2),
                 (QStringList{"3", dev(QStringLiteral("ttyUSB1")),
                              "FT232R USB UART, FTDI, serial A10KZP3G, USB 0403:6001"}));
        // The fresh directory is deleted when this function returns, so the variable must not go
        // on naming it.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dirs->runtimePath()));
    }

    // Qt Test calls a _data function before init() has run for its rows, so there is no terminal
    // or directory yet whose path could be written here. The rows use placeholders for them, and
    // the test fills these in.
    void mapAndUnmapRefuseWhatTheyMustNot_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<ExitStatus>("status");
        QTest::addColumn<QString>("said");   // the first line of what it said, on standard output or error
        QTest::addColumn<QString>("entry");  // the entry afterwards
        QTest::addColumn<QString>("target"); // what it links to then; empty: it is not there

        // The entry and its target describe the directory after the command, whether it was
        // refused or not. A refusal must leave an old link as it was, and an empty target says
        // that nothing may be there.
        const auto row = [](const char *name, const char *before, QStringList arguments, ExitStatus status,
                            const char *said, const char *entry, const char *target) {
            QTest::newRow(name) << QString::fromLatin1(before) << arguments << status << QString::fromUtf8(said)
                                << QString::fromLatin1(entry) << QString::fromLatin1(target);
        };
        using S = ExitStatus;
        row("a number mapped to another device", "3 mapped to ttyS0", {"map", "3", "{dev}/ttyUSB1"}, S::Refused,
            "vantrel-ports: port 3 is already mapped to {dev}/ttyS0 by {persistent}/com3; give --replace to map it to "
            "{dev}/ttyUSB1 instead",
            "{persistent}/com3", "{dev}/ttyS0");
        // The first line is the warning that ttyUSB1 has no by-id name, so the persistent map has
        // to link to the device itself.
        row("... unless told to replace it", "3 mapped to ttyS0", {"map", "--replace", "3", "{dev}/ttyUSB1"}, S::Done,
            "{dev}/ttyUSB1 has no stable name: plugged in elsewhere or after a reboot it may come back under another, "
            "and port 3 must then be mapped again.",
            "{persistent}/com3", "{dev}/ttyUSB1");
        // Asking for the map that is already there is no conflict: it succeeds without --replace.
        row("the same device again", "3 mapped to ttyS0", {"map", "3", "{dev}/ttyS0"}, S::Done,
            "Port 3 is already mapped to {dev}/ttyS0 persistently.", "{persistent}/com3", "{dev}/ttyS0");
        row("a pseudo-terminal, persistently", "", {"map", "3", "{pty}"}, S::Refused,
            "vantrel-ports: {pty} is a pseudo-terminal: after a reboot it is gone, and once its owner ends its number "
            "goes to another terminal; give --session to map it for this session only",
            "{persistent}/com3", "");
        row("a pseudo-terminal, for this session", "", {"map", "--session", "3", "{pty}"}, S::Done,
            "Mapped port 3 to {pty} for this session ({session}/com3).", "{session}/com3", "{pty}");
        row("a device that does not exist", "", {"map", "3", "{dev}/ttyUSB9"}, S::Refused,
            "vantrel-ports: {dev}/ttyUSB9 does not exist", "{persistent}/com3", "");
        row("a directory", "", {"map", "3", "{dev}"}, S::Refused,
            "vantrel-ports: {dev} is a directory, not a serial device", "{persistent}/com3", "");
        row("an empty name, which is /dev", "", {"map", "3", ""}, S::Refused,
            "vantrel-ports: /dev is a directory, not a serial device", "{persistent}/com3", "");
        row("a device that is no terminal", "", {"map", "--session", "3", "/dev/null"}, S::Refused,
            "vantrel-ports: /dev/null is a character device that is not a terminal, not a serial device",
            "{session}/com3", "");
        row("the controlling terminal's alias", "", {"map", "--session", "3", "/dev/tty"}, S::Refused,
            "vantrel-ports: /dev/tty stands for the controlling terminal of whichever program opens it, not a serial "
            "device",
            "{session}/com3", "");
        // A relative link would be resolved from the folder it lies in, so the entry has to hold
        // the absolute path of the terminal.
        row("a relative name, written absolute", "", {"map", "--session", "3", "{relative pty}"}, S::Done,
            "Mapped port 3 to {pty} for this session ({session}/com3).", "{session}/com3", "{pty}");
        // The entry checked is the session's, not the plain file. An empty target means nothing
        // may be at that path, while the plain file is still at the persistent one; the row checks
        // that no map was made elsewhere instead.
        row("a number whose entry is no link", "3 a plain file", {"map", "3", "{dev}/ttyUSB1"}, S::Refused,
            "vantrel-ports: port 3 is already taken by {persistent}/com3, which is a regular file, not a link; give "
            "--replace to map it to {dev}/ttyUSB1 instead",
            "{session}/com3", "");
        row("a configuration directory that cannot be read", "the configuration directory a plain file",
            {"map", "3", "{dev}/ttyUSB1"}, S::WriteFailed,
            "vantrel-ports: cannot read {persistent}/com3.lock: Not a directory", "{persistent}/com3", "");
        // --replace takes over a map but not the number of a running program, whose entry must
        // still lead to its terminal afterwards.
        row("a number a running program serves", "6 served", {"map", "--session", "--replace", "6", "{dev}/ttyUSB1"},
            S::Refused,
            "vantrel-ports: port 6 is served by child_port_registrant (process {pid}) for this session; end that "
            "program first",
            "{session}/com6", "{pty}");
        // Here no --replace is needed. The entry of an ended program is cleared away, which is
        // said first, and the number then goes to ttyUSB1.
        row("a number whose program has ended", "6 left by an ended program",
            {"map", "--session", "6", "{dev}/ttyUSB1"}, S::Done,
            "Removed {session}/com6, left by child_port_registrant (process {pid}), which has ended.", "{session}/com6",
            "{dev}/ttyUSB1");
        // The expected text may break off in mid-sentence, because the test compares only how the
        // message starts.
        row("for this session with no usable runtime directory", "no usable runtime directory",
            {"map", "--session", "3", "{dev}/ttyUSB1"}, S::Refused,
            "vantrel-ports: there is no usable runtime directory (XDG_RUNTIME_DIR: {runtime} has mode 0755, not 0700, "
            "and ",
            "{session}/com3", "");
        row("unmap", "3 mapped to ttyS0", {"unmap", "3"}, S::Done, "Removed {persistent}/com3.", "{persistent}/com3",
            "");
        row("unmap a number not mapped", "", {"unmap", "3"}, S::Refused,
            "vantrel-ports: port 3 is not mapped persistently", "{persistent}/com3", "");
        row("unmap a number a running program serves", "6 served", {"unmap", "--session", "6"}, S::Refused,
            "vantrel-ports: port 6 is served by child_port_registrant (process {pid}) for this session; end that "
            "program first",
            "{session}/com6", "{pty}");
        // The counterpart of the row before: once the program has ended, its entry may be removed
        // like any other.
        row("unmap a number whose program has ended", "6 left by an ended program", {"unmap", "--session", "6"},
            S::Done, "Removed {session}/com6, left by child_port_registrant (process {pid}), which has ended.",
            "{session}/com6", "");
    }
    void mapAndUnmapRefuseWhatTheyMustNot()
    {
        QFETCH(QString, before);
        QFETCH(QStringList, arguments);
        QFETCH(ExitStatus, status);
        QFETCH(QString, said);
        QFETCH(QString, entry);
        QFETCH(QString, target);

        // Must come before the first fill(), which needs the registrant for {pid}.
        QVERIFY(prepare(before));
        for (QString &argument : arguments)
            argument = fill(argument);
        const CommandResult result = run(arguments);
        // A command that is done reports on standard output; any other status explains itself on
        // standard error.
        const QString text = result.status == ExitStatus::Done ? result.output : result.errors;
        QCOMPARE(result.status, status);
        // The checks of the entry below look into the session directory, so it is put right again
        // first.
        m_dirs->restoreRuntimeDirectory();
        QVERIFY2(text.startsWith(fill(said)), qPrintable(text));
        // The leading colons pick the function at the top of the file over the local variable of
        // the same name.
        QCOMPARE(::target(fill(entry)), fill(target));
        // exists() follows links and is false for one that leads nowhere, so the link itself is
        // asked for as well. Together they catch anything left at the path when the row expects
        // nothing.
        QCOMPARE(QFileInfo(fill(entry)).isSymLink() || QFileInfo::exists(fill(entry)), !target.isEmpty());
        // No row may fall back to the other runtime directory and create it on the way, not even
        // the one that spoils the usual one.
        QVERIFY(!QFileInfo::exists(m_dirs->fallbackRuntimePath()));
    }

    // The lines are the complete output, not its start, so a hint or warning too many fails a row
    // as well.
    void whichSaysWhetherThePortCanBeOpened_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("port");
        QTest::addColumn<ExitStatus>("status");
        QTest::addColumn<QStringList>("lines");

        QTest::newRow("a mapped device") << "3 mapped to ttyS0" << 3 << ExitStatus::Done
                                         << QStringList{
                                                "Port 3 names {dev}/ttyS0",
                                                "  through the persistent map, {persistent}/com3 -> {dev}/ttyS0",
                                                "  It can be opened now."};
        // Without an entry, port N is /dev/ttyS(N-1), so 30000 gives ttyS29999, a number hardly
        // any machine has. Five of the seven devices are named and the rest counted, hence "and 2
        // more". The suggested command takes the first of them.
        QTest::newRow("no entry and no ttyS")
            << "" << 30000 << ExitStatus::Refused
            << QStringList{"Port 30000 names /dev/ttyS29999",
                           "  by the default rule: with no entry for it, port 30000 is /dev/ttyS29999",
                           "  It cannot be opened: /dev/ttyS29999 does not exist.",
                           "  No program serves port 30000 for this session. A simulated unit started with "
                           "\"{sim} --port 30000 --background\" serves it by the time that command returns.",
                           "  Serial devices found: {dev}/ttyUSB0 (FT232R USB UART), "
                           "{dev}/ttyACM0 (Arduino LLC), {dev}/ttyUSB1 (USB-Serial "
                           "Controller), {dev}/ttyUSB2 (CP2102 USB to UART Bridge "
                           "Controller), {dev}/ttyS0 and 2 more ({ports} lists them all).",
                           "  To make port 30000 name one of them: {ports} map 30000 {dev}/ttyUSB0"};
        // The terminal is a pseudo-terminal here too, but the expected text has no warning about
        // its number: that line belongs to pseudo-terminals that were merely mapped.
        QTest::newRow("a port a running program serves")
            << "6 served" << 6 << ExitStatus::Done
            << QStringList{"Port 6 names {pty}",
                           "  through {session}/com6 -> {pty}, served by child_port_registrant (process {pid}) for "
                           "this session",
                           "  It can be opened now."};
        // The program still runs, but the entry no longer leads to its terminal. The port follows
        // the entry, and it is reported as a map of this session with no mention of the program.
        QTest::newRow("a running program's entry edited to point elsewhere")
            << "6 served, its entry edited to ttyS0" << 6 << ExitStatus::Done
            << QStringList{"Port 6 names {dev}/ttyS0",
                           "  through the map for this session, {session}/com6 -> {dev}/ttyS0",
                           "  It can be opened now."};
        // The entry does link to a terminal, but with its lock file unreadable nobody can tell
        // whether the program still runs, so the port names nothing.
        QTest::newRow("a registration whose lock file cannot be read")
            << "6 registered, its lock file unreadable" << 6 << ExitStatus::Refused
            << QStringList{
                   "Port 6 names nothing",
                   "  {session}/com6 was registered by a program whose lock file cannot be read",
                   "  It cannot be opened: cannot read {session}/com6.lock: Too many levels of symbolic links."};
        // The number is taken by the map at fault, so the suggested command has to include
        // --replace.
        QTest::newRow("a port mapped to the controlling terminal's alias")
            << "14 mapped to /dev/tty" << 14 << ExitStatus::Refused
            << QStringList{
                   "Port 14 names /dev/tty", "  through the persistent map, {persistent}/com14 -> /dev/tty",
                   "  It cannot be opened: /dev/tty stands for the controlling terminal of whichever program opens "
                   "it, not a serial device.",
                   "  Map the port to a serial device: {ports} map --replace 14 DEVICE"};
        // Root could open this terminal whatever its permissions, so the refusal has to come from
        // comparing owners.
        QTest::newRow("as root, a port mapped to another user's terminal")
            << "6 mapped to another user's terminal" << 6 << ExitStatus::Refused
            << QStringList{
                   "Port 6 names {pty}", "  through the map for this session, {session}/com6 -> {pty}",
                   "  It is a pseudo-terminal: once its owner ends, the system gives its number to another terminal.",
                   "  It cannot be opened: {pty} is a terminal of user nobody, not of root."};
        // The link is still there, but the port is said to name nothing: the number of a
        // pseudo-terminal can belong to another terminal once its owner has ended.
        QTest::newRow("a port whose program has ended")
            << "6 left by an ended program" << 6 << ExitStatus::Refused
            << QStringList{"Port 6 names nothing",
                           "  {session}/com6 was registered by child_port_registrant (process {pid}), which has ended",
                           "  It cannot be opened: the program that served port 6, child_port_registrant (process "
                           "{pid}), has ended.",
                           "  Start it again, or remove its entry: {ports} unmap --session 6"};
    }
    void whichSaysWhetherThePortCanBeOpened()
    {
        QFETCH(QString, before);
        QFETCH(int, port);
        QFETCH(ExitStatus, status);
        QFETCH(QStringList, lines);
        // Both skips come before prepare(): the first where the machine really has that device,
        // the second where the terminal couldn't be given away.
        if (port == 30000 && QFileInfo::exists(QStringLiteral("/dev/ttyS29999")))
            QSKIP("/dev/ttyS29999 exists here");
        if (before.contains(QStringLiteral("another user's")) && ::geteuid() != 0)
            QSKIP("permissions alone keep another user's terminal from this user");

        QVERIFY(prepare(before));
        const CommandResult result = run({QStringLiteral("which"), QString::number(port)});
        QCOMPARE(result.status, status);
        QStringList expected;
        for (const QString &line : lines)
            expected << fill(line);
        // The output ends in a newline, which join() doesn't add after the last line.
        QCOMPARE(result.output, expected.join(u'\n') + u'\n');
    }

    // A pseudo-terminal mapped for the session whose terminal another
    // program reads, as a shell reads its own.
    void whichNamesAnotherReaderOfTheLine()
    {
        QVERIFY(run({QStringLiteral("map"), QStringLiteral("--session"), QStringLiteral("7"), m_terminal->slaveName()})
                    .status == ExitStatus::Done);
        QProcess reader;
        // The argument after the script becomes $0, so the terminal's path needs no quoting inside
        // it. exec keeps the shell's process id for cat, which is why the id of the started
        // process can be expected beside the name cat.
        reader.start(QStringLiteral("/bin/sh"),
                     {QStringLiteral("-c"), QStringLiteral("echo ready; exec cat > /dev/null < \"$0\""),
                      m_terminal->slaveName()});
        QVERIFY(reader.waitForReadyRead(kTimeoutMs));
        // "ready" is printed before the terminal is opened, so it proves only that the shell runs.
        // The wait goes on until the process has the terminal as its standard input.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return QFile::symLinkTarget(QStringLiteral("/proc/%1/fd/0").arg(reader.processId())) ==
                       m_terminal->slaveName();
            },
            kTimeoutMs));

        const CommandResult result = run({QStringLiteral("which"), QStringLiteral("7")});
        // Taken before the kill, since processId() is 0 once the process has ended. The reader is
        // stopped before the comparisons, which may leave the function early.
        const qint64 readerId = reader.processId();
        reader.kill();
        reader.waitForFinished(kTimeoutMs);
        QCOMPARE(result.status, ExitStatus::Done);
        // The first line is left out, and the empty string at the end is what split() gives after
        // the final newline.
        QCOMPARE(
            result.output.split(u'\n').mid(1),
            (QStringList{
                fill(QStringLiteral("  through the map for this session, {session}/com7 -> {pty}")),
                QStringLiteral(
                    "  It is a pseudo-terminal: once its owner ends, the system gives its number to another terminal."),
                QStringLiteral(
                    "  It can be opened now, but process %1 (cat) has it open too: both would read what arrives.")
                    .arg(readerId),
                QString()}));
    }

    // A program's own terminal, the one its shell runs in, is no unit's line.
    void whichRefusesTheCallersOwnTerminal()
    {
        // The map is made in this process and the port is looked up by another: which terminal
        // controls a process depends on its session, and the test process shouldn't have to give
        // up its own. The child finds the map because it inherits the environment.
        QVERIFY(run({QStringLiteral("map"), QStringLiteral("--session"), QStringLiteral("7"), m_terminal->slaveName()})
                    .status == ExitStatus::Done);
        QProcess ports;
        // Encoded in advance and captured by value. The modifier runs between fork and exec, where
        // allocating memory is not allowed, so it does nothing but make system calls on bytes that
        // are ready.
        const QByteArray terminal = QFile::encodeName(m_terminal->slaveName());
        ports.setChildProcessModifier([terminal] {
            // A new session's leader gets the first terminal it opens as its controlling terminal.
            if (::setsid() < 0 || ::open(terminal.constData(), O_RDWR) < 0)
                ::_exit(99);
        });
        ports.start(QStringLiteral(VANTREL_PORTS_PATH), {QStringLiteral("which"), QStringLiteral("7")});
        QVERIFY(ports.waitForFinished(kTimeoutMs));
        const QString out = QString::fromLocal8Bit(ports.readAllStandardOutput());
        // If the modifier fails, the child ends with 99, and this comparison shows it before the
        // text is looked at.
        QCOMPARE(ports.exitCode(), int(ExitStatus::Refused));
        // The newlines at both ends make the sentence a complete line of the output.
        QVERIFY2(
            out.contains(
                QStringLiteral("\n  It cannot be opened: %1 is this program's own controlling terminal, not a serial "
                               "device.\n")
                    .arg(m_terminal->slaveName())),
            qPrintable(out));
    }

    // The real program: help, bad arguments, the missing runtime directory
    // said once whatever the command, and made private when it is Qt's
    // fallback, not yet there, as every program that serves a port makes it.
    void commandLine_data()
    {
        // An empty output matches whatever was printed, while an empty errors column demands that
        // nothing was. {norun} is the notice about the runtime directory, whose wording the test
        // builds because it names a path.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("runtime"); // "usable", "open to others", "not set, no fallback yet"
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("output"); // what standard output starts with
        QTest::addColumn<QString>("errors"); // what standard error starts with

        const QString usable = QStringLiteral("usable");
        const QString open = QStringLiteral("open to others");
        QTest::newRow("--help") << QStringList{"--help"} << usable << 0 << "Usage: vantrel-ports\n"
                                << "";
        QTest::newRow("an unknown command")
            << QStringList{"lsit"} << usable << 2 << ""
            << "vantrel-ports: unknown command 'lsit'\nRun vantrel-ports --help for more.\n";
        QTest::newRow("a port number out of range")
            << QStringList{"which", "0"} << usable << 2 << ""
            << "vantrel-ports: invalid port number '0': expected a number from 1 to 32767\n";
        QTest::newRow("too few operands") << QStringList{"map", "3"} << usable << 2 << ""
                                          << "vantrel-ports: map takes a port number and a device\n";
        QTest::newRow("--session with which") << QStringList{"which", "--session", "3"} << usable << 2 << ""
                                              << "vantrel-ports: which takes no --session\n";
        QTest::newRow("listing, no usable runtime directory") << QStringList{} << open << 0 << ""
                                                              << "{norun}\n";
        // Whether /dev/ttyS0 exists and can be opened depends on the machine, so -1 leaves the
        // exit code unchecked.
        QTest::newRow("which, no usable runtime directory")
            << QStringList{"which", "1"} << open << -1 << "Port 1 names /dev/ttyS0"
            << "{norun}\n";
        QTest::newRow("mapping for the session, no usable runtime directory")
            << QStringList{"map", "--session", "3", "{pty}"} << open << 1 << ""
            << "{norun}\nvantrel-ports: cannot map port 3 for this session: there is no usable runtime directory";
        // A persistent map doesn't need the runtime directory: the notice is given, but the
        // refusal is about the device.
        QTest::newRow("mapping persistently, no usable runtime directory")
            << QStringList{"map", "3", "/dev/null"} << open << 1 << ""
            << "{norun}\nvantrel-ports: /dev/null is a character device that is not a terminal, not a serial device\n";
        // The one row in which the program may create the fallback directory. The map succeeds,
        // and the test then checks the directory's mode.
        QTest::newRow("mapping for the session, the fallback not made yet")
            << QStringList{"map", "--session", "3", "{pty}"} << "not set, no fallback yet" << 0
            << "Mapped port 3 to {pty} for this session ({fallback}/vantrel-mixer/com3).\nPort 3 names {pty}\n"
               "  through the map for this session, {fallback}/vantrel-mixer/com3 -> {pty}\n"
            << "";
        QTest::newRow("a plain file") << QStringList{"map", "3", "/etc/passwd"} << usable << 1 << ""
                                      << "vantrel-ports: /etc/passwd is a regular file, not a serial device\n";
        // No working directory is set, and the answer is still the root: the name is taken from
        // /dev, just as an empty name means /dev itself.
        QTest::newRow("the root directory, as ..") << QStringList{"map", "3", ".."} << usable << 1 << ""
                                                   << "vantrel-ports: / is a directory, not a serial device\n";
        // QProcess connects the child's standard input to a pipe, and /proc/self means the process
        // that looks at it, here the program under test.
        QTest::newRow("its own standard input, a pipe")
            << QStringList{"map", "--session", "3", "/proc/self/fd/0"} << usable << 1 << ""
            << "vantrel-ports: /proc/self/fd/0 is a pipe, not a serial device\n";
    }
    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, runtime);
        QFETCH(int, status);
        QFETCH(QString, output);
        QFETCH(QString, errors);

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        QTemporaryDir temporary; // where Qt's fallback is
        // Built as Qt does it when XDG_RUNTIME_DIR is not set: "runtime-" and the user's name,
        // below the temporary directory.
        const QString fallback =
            temporary.filePath(QStringLiteral("runtime-")) + QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
        const bool runtimeUsable = runtime == u"usable";
        // TMPDIR moves the fallback into this test's own folder. Without it the program would use,
        // or create, the real one of the user running the tests.
        if (!runtimeUsable) {
            environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
            environment.insert(QStringLiteral("TMPDIR"), temporary.path());
        }
        // The mode is set separately because mkpath() is subject to the umask: with 022 the
        // directory would get 0755, not the 0777 that the notice quotes.
        if (runtime == u"open to others")
            QVERIFY(QDir().mkpath(fallback) && ::chmod(QFile::encodeName(fallback).constData(), 0777) == 0);
        // These texts are filled here and not by fill(), because {fallback} belongs to this test
        // alone.
        for (QString *text : {&output, &errors})
            text->replace(QStringLiteral("{pty}"), m_terminal->slaveName())
                .replace(QStringLiteral("{fallback}"), QFileInfo(fallback).absoluteFilePath());
        arguments.replaceInStrings(QStringLiteral("{pty}"), m_terminal->slaveName());
        QProcess ports;
        ports.setProcessEnvironment(environment);
        ports.start(QStringLiteral(VANTREL_PORTS_PATH), arguments);
        QVERIFY(ports.waitForFinished(kTimeoutMs));
        const QString out = QString::fromLocal8Bit(ports.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(ports.readAllStandardError());
        const QString noRuntime =
            QStringLiteral("vantrel-ports: there is no usable runtime directory (XDG_RUNTIME_DIR is not "
                           "set, and %1 has mode 0777, not 0700): ports served for this session cannot "
                           "be found, and none can be mapped for it")
                .arg(QFileInfo(fallback).absoluteFilePath());
        // Replaced after the program has run but before any comparison; rows without {norun}
        // aren't changed by it.
        errors.replace(QStringLiteral("{norun}"), noRuntime);

        // Checked first, because the exit code of a crashed process means nothing.
        QCOMPARE(ports.exitStatus(), QProcess::NormalExit);
        if (status >= 0)
            QCOMPARE(ports.exitCode(), status);
        QVERIFY2(out.left(output.size()) == output, qPrintable(out));
        QVERIFY2(errors.isEmpty() ? err.isEmpty() : err.left(errors.size()) == errors, qPrintable(err));
        const bool refused = runtime == u"open to others";
        // The notice comes once, and a refused map for the session repeats the phrase in its own
        // message: "map --session 3" gives 2, "which 1" gives 1, and a row with a usable directory
        // 0.
        QCOMPARE(err.count(QStringLiteral("no usable runtime directory")),
                 refused ? 1 + int(arguments.contains(QStringLiteral("--session"))) : 0);
        if (runtime == u"not set, no fallback yet") {
            struct stat made {};
            QVERIFY(::stat(QFile::encodeName(fallback).constData(), &made) == 0);
            // The mask keeps the set-id and sticky bits too, so the mode has to be exactly 0700.
            QCOMPARE(made.st_mode & 07777, 0700u);
        } else {
            // A directory open to others must not be used at all, so no subfolder may appear in
            // it. In the rows with a usable directory the fallback isn't touched either.
            QVERIFY(!QFileInfo::exists(fallback + QStringLiteral("/vantrel-mixer")));
        }
    }
};

// Runs with a QCoreApplication, so the tests need no display. The moc output is included after it
// because the class with Q_OBJECT is declared in a source file, not in a header.
QTEST_GUILESS_MAIN(PortsTest)
#include "test_ports.moc"
