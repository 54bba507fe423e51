// How a port number names a device: an entry "comN" in the port directory
// wins, otherwise /dev/ttyS{N-1}; numbers below 1 name nothing.

#include "link/PortName.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;

namespace {

enum class Entry { None, Link, RelativeLink, Chain, Dangling, PlainFile };

} // namespace

Q_DECLARE_METATYPE(Entry)

class PortNameTest : public QObject {
    Q_OBJECT
private slots:
    void portNumberNamesADevice_data()
    {
        QTest::addColumn<Entry>("entry");
        QTest::addColumn<int>("entryNumber");
        QTest::addColumn<int>("port");
        // {device}, {gone} and {entry} stand for the paths the row makes; empty: no device.
        QTest::addColumn<QString>("expected");

        QTest::newRow("no entry: port 1 is the first ttyS") << Entry::None << 0 << 1 << "/dev/ttyS0";
        QTest::newRow("no entry: port 2") << Entry::None << 0 << 2 << "/dev/ttyS1";
        QTest::newRow("no entry: highest number") << Entry::None << 0 << 32767 << "/dev/ttyS32766";
        QTest::newRow("zero names nothing") << Entry::None << 0 << 0 << "";
        QTest::newRow("negative names nothing") << Entry::None << 0 << -1 << "";
        QTest::newRow("a link wins over ttyS") << Entry::Link << 2 << 2 << "{device}";
        // Guards against matching "com1" as a prefix of "com11".
        QTest::newRow("another number's link is not used") << Entry::Link << 1 << 11 << "/dev/ttyS10";
        QTest::newRow("relative link, from the port directory") << Entry::RelativeLink << 4 << 4 << "{device}";
        QTest::newRow("chain of links ends at the device") << Entry::Chain << 5 << 5 << "{device}";
        // The entry still wins: opening then says what is missing, instead of
        // quietly opening a ttyS the user never chose.
        QTest::newRow("dangling link names its missing target") << Entry::Dangling << 6 << 6 << "{gone}";
        QTest::newRow("an entry that is no link is the device") << Entry::PlainFile << 7 << 7 << "{entry}";
    }
    void portNumberNamesADevice()
    {
        QFETCH(Entry, entry);
        QFETCH(int, entryNumber);
        QFETCH(int, port);
        QFETCH(QString, expected);

        const test::PrivateRuntimeDir runtime;
        QTemporaryDir targets;
        QVERIFY(targets.isValid());
        const QString device = targets.filePath(QStringLiteral("device"));
        const QString alias = targets.filePath(QStringLiteral("alias"));
        const QString gone = targets.filePath(QStringLiteral("gone"));
        QFile deviceFile(device);
        QVERIFY(deviceFile.open(QIODevice::WriteOnly));
        const QString directory = portDirectory();
        QVERIFY(QDir().mkpath(directory));
        const QString entryPath = directory + QStringLiteral("/com%1").arg(entryNumber);

        switch (entry) {
        case Entry::None: break;
        case Entry::Link: QVERIFY(QFile::link(device, entryPath)); break;
        case Entry::RelativeLink: QVERIFY(QFile::link(QDir(directory).relativeFilePath(device), entryPath)); break;
        case Entry::Chain:
            QVERIFY(QFile::link(device, alias));
            QVERIFY(QFile::link(alias, entryPath));
            break;
        case Entry::Dangling: QVERIFY(QFile::link(gone, entryPath)); break;
        case Entry::PlainFile: {
            QFile plain(entryPath);
            QVERIFY(plain.open(QIODevice::WriteOnly));
            break;
        }
        }

        expected.replace(QStringLiteral("{device}"), QFileInfo(device).canonicalFilePath())
            .replace(QStringLiteral("{gone}"), gone)
            .replace(QStringLiteral("{entry}"), entryPath);
        const std::optional<QString> named = deviceForPort(port);
        QCOMPARE(named.has_value(), !expected.isEmpty());
        QCOMPARE(named.value_or(QString()), expected);
    }

    // Neither XDG_RUNTIME_DIR nor the fallback under the temporary directory
    // can be had: there is no port directory, so nothing is looked up in one
    // (a path taken from the root would be).
    void noRuntimeDirectoryMeansNoEntries()
    {
        QTemporaryDir elsewhere;
        const QString aFile = elsewhere.filePath(QStringLiteral("a-file"));
        QVERIFY(QFile(aFile).open(QIODevice::WriteOnly));
        const bool hadTemporaryDirectory = qEnvironmentVariableIsSet("TMPDIR");
        const QByteArray temporaryDirectory = qgetenv("TMPDIR");
        const test::PrivateRuntimeDir runtime;
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(aFile));
        qputenv("TMPDIR", QFile::encodeName(aFile));
        const QString directory = portDirectory();
        const std::optional<QString> named = deviceForPort(2);
        if (hadTemporaryDirectory)
            qputenv("TMPDIR", temporaryDirectory);
        else
            qunsetenv("TMPDIR");

        QCOMPARE(directory, QString());
        QCOMPARE(named.value_or(QString()), QStringLiteral("/dev/ttyS1"));
    }
};

QTEST_GUILESS_MAIN(PortNameTest)
#include "test_port_name.moc"
