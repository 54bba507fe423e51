// How a port number names a device, against real directories: a session
// entry wins over the persistent map, which wins over /dev/ttyS{N-1}; an entry
// a program registered is followed only while that program runs; numbers below
// 1, loops of links and the lack of a usable runtime directory.

#include "link/ports/PortDirectories.h"
#include "link/ports/PortLookup.h"
#include "tests/support/PortRegistrant.h"
#include "tests/support/PrivateUserDirs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace vantrel;
using vantrel::test::portEntry;
using Trouble = PortLookup::Trouble;

// Qt Test stores row values by metatype, so each enum used as a column type is declared here for
// addColumn and QFETCH. The macro specialises a Qt template and so has to stand at global scope;
// that is why Entry gets its own line only after the unnamed namespace closes.
Q_DECLARE_METATYPE(PortRule)
Q_DECLARE_METATYPE(Trouble)

namespace {

// What one directory's com<N> is, in a row.
enum class Entry { None, Link, OtherLink, RelativeLink, Chain, Dangling, Plain, Loop, LongChain, Running, Ended };

// Sets a variable for one scope and puts back what was there.
class ScopedVariable {
public:
    // A null value unsets the variable, while an empty but non-null one sets it to an empty
    // string. Whether the variable existed is recorded before it is changed, because the old bytes
    // alone would not tell "unset" from "set to nothing" when they are put back.
    ScopedVariable(const char *name, const QByteArray &value) : m_name(name), m_had(qEnvironmentVariableIsSet(name))
    {
        m_old = qgetenv(name);
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedVariable()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the callers here pass string
    // literals.
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

} // namespace

Q_DECLARE_METATYPE(Entry)

class PortLookupTest : public QObject {
    Q_OBJECT

public:
    // Qt Test calls a static initMain before it creates the application object, so the private
    // directories are in place before any test runs.
    static void initMain() { vantrel::test::makePrivateUserDirsForTheProcess(); }

private:
    // Shared by all rows and kept as long as the test object, so the link targets made once in
    // initTestCase stay valid throughout.
    QTemporaryDir m_targets;
    QString m_device;
    QString m_other;
    // A path below m_targets at which no file is ever made; dangling links point to it.
    QString m_gone;
    // Held as a member so that the registrant outlives make() and can still be asked for its
    // process id when the row compares results.
    std::unique_ptr<test::PortRegistrant> m_registrant;

    // Makes `directory`/com<number> as `entry` says; false if it could not.
    bool make(Entry entry, const QString &directory, int number)
    {
        // Done for Entry::None as well, so those rows look into a directory that exists but lacks
        // the entry. QFile::link does not create parent directories.
        QDir().mkpath(directory);
        const QString path = portEntry(directory, number);
        switch (entry) {
        case Entry::None:
            return true;
        case Entry::Link:
            return QFile::link(m_device, path);
        case Entry::OtherLink:
            return QFile::link(m_other, path);
        case Entry::RelativeLink:
            // The text of a relative link is resolved from the directory holding the link, not
            // from the working directory of the process, so the path is computed from `directory`.
            return QFile::link(QDir(directory).relativeFilePath(m_device), path);
        case Entry::Chain:
            return QFile::link(m_device, path + QStringLiteral(".alias")) &&
                   QFile::link(path + QStringLiteral(".alias"), path);
        case Entry::Dangling:
            return QFile::link(m_gone, path);
        case Entry::Plain:
            return QFile(path).open(QIODevice::WriteOnly);
        case Entry::Loop:
            // A symbolic link may be created before its target exists, which is what lets it name
            // itself.
            return QFile::link(path, path);
        case Entry::LongChain: {
            // 41 links before the device: one more than the kernel follows.
            QString next = m_device;
            // Built from the device outwards: for number 8, com8.0 points to the device, com8.1 to
            // com8.0, and so on up to com8.40, to which com8 itself then points.
            for (int i = 0; i < 41; ++i) {
                const QString link = path + QStringLiteral(".%1").arg(i);
                if (!QFile::link(next, link))
                    return false;
                next = link;
            }
            return QFile::link(next, path);
        }
        case Entry::Running:
        case Entry::Ended:
            // The registrant is given a number and a target but not `directory`, so these two
            // values belong in the session column only. For Ended, the kill comes after
            // registration has succeeded, and the row relies on the entry still being there
            // afterwards.
            m_registrant = std::make_unique<test::PortRegistrant>(number, m_device);
            return m_registrant->isRegistered() && (entry == Entry::Running || m_registrant->kill());
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_targets.isValid());
        m_device = QFileInfo(m_targets.filePath(QStringLiteral("device"))).absoluteFilePath();
        m_other = m_targets.filePath(QStringLiteral("other"));
        m_gone = m_targets.filePath(QStringLiteral("gone"));
        for (const QString &path : {m_device, m_other})
            QVERIFY(QFile(path).open(QIODevice::WriteOnly));
        // The canonical path is taken only now because canonicalFilePath returns an empty string
        // for a file that does not exist. It is needed because a temporary folder may itself be
        // reached through a link, which would make the comparisons with resolved paths fail.
        // m_gone stays as written, having nothing to resolve.
        m_device = QFileInfo(m_device).canonicalFilePath();
        m_other = QFileInfo(m_other).canonicalFilePath();
    }
    // Qt Test runs this after each row, also after one that failed and returned early. The row's
    // local `dirs` is already destroyed by then, so the registrant outlives it.
    void cleanup() { m_registrant.reset(); }

    void portNumberNamesADevice_data()
    {
        QTest::addColumn<Entry>("session");
        QTest::addColumn<Entry>("persistent");
        QTest::addColumn<int>("entryNumber");
        QTest::addColumn<int>("port");
        // {device}, {other}, {gone} and {entry} stand for the paths the row makes; empty: no device.
        QTest::addColumn<QString>("expected");
        QTest::addColumn<PortRule>("rule");
        QTest::addColumn<Trouble>("trouble");

        // Rows without any entry pass 0 as entryNumber, where it creates nothing. The trouble
        // defaults to None, so only rows that expect a failure spell it out.
        const auto row = [](const char *name, Entry session, Entry persistent, int entryNumber, int port,
                            const char *expected, PortRule rule, Trouble trouble = Trouble::None) {
            QTest::newRow(name) << session << persistent << entryNumber << port << QString::fromLatin1(expected) << rule
                                << trouble;
        };
        using E = Entry;
        using R = PortRule;
        row("no entry: port 1 is the first ttyS", E::None, E::None, 0, 1, "/dev/ttyS0", R::Default);
        row("no entry: port 2", E::None, E::None, 0, 2, "/dev/ttyS1", R::Default);
        // The device number is one below the port number: 32767 gives ttyS32766.
        row("no entry: highest number", E::None, E::None, 0, 32767, "/dev/ttyS32766", R::Default);
        row("zero names nothing", E::None, E::None, 0, 0, "", R::Default, Trouble::NumberBelowOne);
        row("negative names nothing", E::None, E::None, 0, -1, "", R::Default, Trouble::NumberBelowOne);
        row("a session link wins over ttyS", E::Link, E::None, 2, 2, "{device}", R::Session);
        row("the persistent map wins over ttyS", E::None, E::Link, 3, 3, "{device}", R::Persistent);
        // The two layers point at different files, so the result shows which link was followed.
        row("a session link wins over the persistent map", E::OtherLink, E::Link, 3, 3, "{other}", R::Session);
        // Guards against matching "com1" as a prefix of "com11".
        row("another number's link is not used", E::Link, E::Link, 1, 11, "/dev/ttyS10", R::Default);
        row("relative link, from the port directory", E::None, E::RelativeLink, 4, 4, "{device}", R::Persistent);
        row("chain of links ends at the device", E::None, E::Chain, 5, 5, "{device}", R::Persistent);
        // The entry still wins: opening then says what is missing, instead of
        // quietly opening a ttyS the user never chose.
        row("dangling session link names its missing target", E::Dangling, E::None, 6, 6, "{gone}", R::Session);
        row("dangling persistent link names its missing target", E::None, E::Dangling, 6, 6, "{gone}", R::Persistent);
        row("an entry that is no link is the device", E::Plain, E::None, 7, 7, "{entry}", R::Session);
        // The rule stays Session although no device results: a broken entry is reported as such
        // and the lookup does not move on to the next layer.
        row("a link to itself", E::Loop, E::None, 8, 8, "", R::Session, Trouble::LinkLoop);
        row("more links than the system follows", E::None, E::LongChain, 8, 8, "", R::Persistent, Trouble::LinkLoop);
        row("the entry of a program that runs", E::Running, E::None, 9, 9, "{device}", R::Session);
        // Its link may by now name another program's terminal; nor does the
        // user's map come back while the entry says the port is served.
        row("the entry of a program that has ended names nothing", E::Ended, E::OtherLink, 9, 9, "", R::Session,
            Trouble::ProgramEnded);
    }
    void portNumberNamesADevice()
    {
        QFETCH(Entry, session);
        QFETCH(Entry, persistent);
        QFETCH(int, entryNumber);
        QFETCH(int, port);
        QFETCH(QString, expected);
        QFETCH(PortRule, rule);
        QFETCH(Trouble, trouble);

        // Made anew for each row, so entries from one row cannot be seen by the next.
        const test::PrivateUserDirs dirs;
        QVERIFY(make(session, dirs.sessionPorts(), entryNumber));
        QVERIFY(make(persistent, dirs.persistentPorts(), entryNumber));
        const QString sessionEntry = portEntry(dirs.sessionPorts(), entryNumber);
        // The placeholders are filled in only after make(), since the canonical path of {entry}
        // exists only once the file does.
        expected.replace(QStringLiteral("{device}"), m_device)
            .replace(QStringLiteral("{other}"), m_other)
            .replace(QStringLiteral("{gone}"), m_gone)
            .replace(QStringLiteral("{entry}"), QFileInfo(sessionEntry).canonicalFilePath());

        const PortLookup lookup = lookUpPort(port);
        QCOMPARE(lookup.number, port);
        QCOMPARE(lookup.device, expected);
        QCOMPARE(lookup.rule, rule);
        QCOMPARE(lookup.trouble, trouble);
        // Computed at run time instead of being a column, because whether /dev/ttyS0 and its like
        // exist depends on the machine. An empty or dangling path does not exist, so those rows
        // expect no identity.
        QCOMPARE(lookup.identity.has_value(), QFileInfo::exists(expected));
        // The entry that decided is reported even when it leads nowhere, as with a loop or an
        // ended program; the default rule has no entry to report.
        if (rule == PortRule::Session)
            QCOMPARE(lookup.entry, sessionEntry);
        else if (rule == PortRule::Persistent)
            QCOMPARE(lookup.entry, portEntry(dirs.persistentPorts(), entryNumber));
        else
            QCOMPARE(lookup.entry, QString());
        // Plain links carry no owner; only an entry made by a registrant does, and it keeps that
        // owner after the program has ended.
        QCOMPARE(lookup.owner.has_value(), session == Entry::Running || session == Entry::Ended);
        if (lookup.owner) {
            QCOMPARE(lookup.owner->pid, m_registrant->processId());
            QCOMPARE(lookup.owner->program, QStringLiteral("child_port_registrant"));
            QCOMPARE(lookup.owner->running, session == Entry::Running);
        }
        QCOMPARE(lookup.sessionUnusableBecause, QString());
    }

    // Without a usable runtime directory there is no session layer at all:
    // never a port directory at the filesystem root, and nothing made.
    void withoutARuntimeDirectoryOnlyTheOtherRulesApply_data()
    {
        QTest::addColumn<QString>("runtime");  // XDG_RUNTIME_DIR: unset, or what {base}/xdg is
        QTest::addColumn<QString>("fallback"); // what {base}/runtime-<user> is, or "under a file": TMPDIR is one
        QTest::addColumn<QString>("because");  // empty: the fallback serves

        // Shared by the rows whose fallback is refused for its mode. In those rows + binds tighter
        // than <<, so the joined text forms one column value.
        const QString fallbackOpen = QStringLiteral("{fallback} has mode 0777, not 0700");
        QTest::newRow("unset, fallback open to all") << "unset"
                                                     << "mode 0777"
                                                     << "XDG_RUNTIME_DIR is not set, and " + fallbackOpen;
        QTest::newRow("mode 0755, fallback open to all")
            << "mode 0755"
            << "mode 0777"
            << "XDG_RUNTIME_DIR: {base}/xdg has mode 0755, not 0700, and " + fallbackOpen;
        QTest::newRow("missing, fallback a file")
            << "missing"
            << "file"
            << "XDG_RUNTIME_DIR: {base}/xdg does not exist, and {fallback} is not a directory";
        QTest::newRow("a file, temporary folder a file")
            << "file"
            << "under a file"
            << "XDG_RUNTIME_DIR: {base}/xdg is not a directory, and {fallback} does not exist";
        QTest::newRow("relative, fallback open to all")
            << "relative"
            << "mode 0777"
            << "XDG_RUNTIME_DIR (xdg) is not an absolute path, and " + fallbackOpen;
        // Qt's fallback, made by whoever registers a port first.
        QTest::newRow("unset, fallback not made yet") << "unset"
                                                      << "missing"
                                                      << "";
        QTest::newRow("mode 0755, fallback private") << "mode 0755"
                                                     << "mode 0700"
                                                     << "";
    }
    void withoutARuntimeDirectoryOnlyTheOtherRulesApply()
    {
        QFETCH(QString, runtime);
        QFETCH(QString, fallback);
        QFETCH(QString, because);

        const test::PrivateUserDirs dirs; // the persistent map
        QTemporaryDir base;
        const QString xdg = base.filePath(QStringLiteral("xdg"));
        // With TMPDIR naming a regular file, a path below it cannot exist or be created, which
        // gives the "does not exist" case for the fallback.
        const QString temporary = fallback == u"under a file" ? base.filePath(QStringLiteral("a-file")) : base.path();
        if (temporary != base.path())
            QVERIFY(QFile(temporary).open(QIODevice::WriteOnly));
        // Has to match the path Qt builds itself: the temporary folder, then "runtime-" and the
        // name of the effective user.
        const QString fallbackPath =
            temporary + QStringLiteral("/runtime-") + QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
        // Port 3 is mapped and port 4 is not, so the two lookups below cover both remaining rules.
        QVERIFY(make(Entry::Link, dirs.persistentPorts(), 3));
        // Only "file" and "mode ..." create something; "missing", "unset", "relative" and "under a
        // file" match neither branch and leave the path absent.
        for (const auto &[path, what] : {std::pair{xdg, runtime}, std::pair{fallbackPath, fallback}}) {
            if (what == u"file") {
                QVERIFY(QFile(path).open(QIODevice::WriteOnly));
            } else if (what.startsWith(u"mode ")) {
                QVERIFY(QDir().mkpath(path));
                // mkpath is subject to the umask, so the exact mode is set separately. "mode 0755"
                // loses its first five characters and "0755" is read as octal.
                QVERIFY(::chmod(QFile::encodeName(path).constData(),
                                static_cast<mode_t>(what.mid(5).toUInt(nullptr, 8))) == 0);
            }
        }
        // Set only after `base` has been created, so that folder is still made in the ordinary
        // temporary location. Being declared last, both variables are restored before `base` and
        // `dirs` are destroyed.
        const ScopedVariable temp("TMPDIR", QFile::encodeName(temporary));
        // The null array for "unset" makes ScopedVariable remove the variable. The remaining cases
        // pass the absolute path, whatever was or was not made there.
        const ScopedVariable variable("XDG_RUNTIME_DIR", runtime == u"unset"      ? QByteArray()
                                                         : runtime == u"relative" ? QByteArray("xdg")
                                                                                  : QFile::encodeName(xdg));
        because.replace(QStringLiteral("{base}"), base.path()).replace(QStringLiteral("{fallback}"), fallbackPath);
        // Taken before the first lookup and compared after the last, to show that looking up
        // creates nothing directly under `base`. The comparison must stay ahead of
        // makeSessionPortDirectory, which does create the fallback.
        const QStringList before = QDir(base.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

        const SessionPortDirectory session = sessionPortDirectory();
        const PortLookup mapped = lookUpPort(3);
        const PortLookup unmapped = lookUpPort(4);

        QCOMPARE(mapped.device, m_device);
        QCOMPARE(mapped.rule, PortRule::Persistent);
        QCOMPARE(unmapped.device, QStringLiteral("/dev/ttyS3"));
        QCOMPARE(unmapped.rule, PortRule::Default);
        QCOMPARE(QDir(base.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
        if (because.isEmpty()) {
            // The path is given even while the fallback does not exist yet, as in the "not made
            // yet" row.
            QCOMPARE(session.path, fallbackPath + QStringLiteral("/vantrel-mixer"));
            QCOMPARE(unmapped.sessionUnusableBecause, QString());
            QCOMPARE(makeSessionPortDirectory(), session.path); // whoever registers makes it, private
            // Qt's permission flags use one hexadecimal digit per class, so 0x0077 covers group
            // and others; an octal 077 would test different bits.
            QCOMPARE(QFileInfo(fallbackPath).permissions() & 0x0077, QFileDevice::Permissions());
            return;
        }
        // The same sentence is expected from the directory query and from both lookups, including
        // the one the persistent map answered.
        const QString expected = QStringLiteral("there is no usable runtime directory (%1)").arg(because);
        QCOMPARE(session.path, QString());
        QCOMPARE(session.unusableBecause, expected);
        QCOMPARE(mapped.sessionUnusableBecause, expected);
        QCOMPARE(unmapped.sessionUnusableBecause, expected);
        // Registering cannot do without the directory, so there the same condition is an
        // exception, whereas a lookup merely carries the reason along.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, (void)makeSessionPortDirectory());
    }
};

// Runs with a QCoreApplication, so no display is needed. The .moc include after it is required
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(PortLookupTest)
#include "test_port_lookup.moc"
