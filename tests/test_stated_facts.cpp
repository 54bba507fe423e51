// The help texts, the manual pages and the README say what the tables hold
// where they list the channels: each passage is built here from the tables
// and looked for in the text, whose line breaks and runs of blanks count as
// one space. A channel added, renamed or moved, or a text edited by hand
// away from them, fails here.

#include "link/Channels.h"
#include "record/CsvFormat.h"
#include "record/CsvReader.h"
#include "tools/capture/CaptureOptions.h"
#include "tools/sim/Options.h"

#include <QFile>
#include <QTest>

#include <array>
#include <string>

using namespace vantrel;

namespace {

QString fromView(std::string_view text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Line breaks and runs of blanks as one space; a manual page's "\-" as "-".
QString flowing(QString text)
{
    text.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    return text.simplified();
}

QString sourceFile(const QString &path)
{
    QFile file(QStringLiteral(VANTREL_SOURCE_DIR "/") + path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(file.fileName()));
    return QString::fromUtf8(file.readAll());
}

QStringList channelNames(std::size_t from = 0, std::size_t to = kChannels.size())
{
    QStringList names;
    for (std::size_t k = from; k < to; ++k)
        names << fromView(kChannels[k].name);
    return names;
}

// "a, b and c"
QString listedWithAnd(const QStringList &names)
{
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.back();
}

QString countInWords(int count)
{
    constexpr std::array<const char *, 13> kWords{"no", "one", "two", "three", "four", "five", "six",
                                                  "seven", "eight", "nine", "ten", "eleven", "twelve"};
    return QString::fromLatin1(kWords.at(static_cast<std::size_t>(count)));
}

QString header()
{
    return fromView(kCsvHeader).trimmed();
}

} // namespace

class StatedFactsTest : public QObject {
    Q_OBJECT
private slots:
    void channelsListed_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("passage");
        const QString simHelp = QString::fromStdString(sim::usageText());
        const QString captureHelp = capture::usageText();
        const QString readme = sourceFile(QStringLiteral("README.md"));
        const QString mixerPage = sourceFile(QStringLiteral("packaging/man/vantrel-mixer.1"));
        const QString capturePage = sourceFile(QStringLiteral("packaging/man/vantrel-capture.1"));
        const QString readings = countInWords(kChannelCount) + QStringLiteral(" readings");
        const QString list = channelNames().join(QStringLiteral(", "));

        QTest::newRow("vantrel-sim --help, the record's frame line")
            << simHelp << QStringLiteral("frame SEQ R0 ... R%1 ").arg(kChannelCount - 1);
        // The four readings next to the count are the ones --flow-bytes-every sets.
        QTest::newRow("vantrel-sim --help, --flow-bytes-every")
            << simHelp << QStringLiteral("every Nth frame has %1 of").arg(channelNames(1, 5).join(QStringLiteral(", ")));
        QTest::newRow("vantrel-capture --help, the header") << captureHelp << QStringLiteral(" ") + header() + u' ';
        QTest::newRow("vantrel-mixer(1)")
            << mixerPage << QStringLiteral("each of the %1 of every frame (%2)").arg(readings, list);
        QTest::newRow("vantrel-capture(1)")
            << capturePage << QStringLiteral("then %1 in decimal").arg(listedWithAnd(channelNames()));
        QTest::newRow("README, the window") << readme << QStringLiteral("every frame's %1 (%2)").arg(readings, list);
        QTest::newRow("README, the window's summary") << readme << QStringLiteral("shows each of the %1").arg(readings);
        QTest::newRow("README, the capture's header") << readme << QStringLiteral("the header `%1`").arg(header());
    }
    void channelsListed()
    {
        QFETCH(QString, text);
        QFETCH(QString, passage);
        QVERIFY2(flowing(text).contains(passage), qPrintable(QStringLiteral("not found: \"%1\"").arg(passage)));
    }

    // The example in vantrel-capture --help is a recording the reader takes whole.
    void captureHelpShowsARecording()
    {
        const QString help = capture::usageText();
        const qsizetype from = help.indexOf(QStringLiteral("\nOutput:\n"));
        QVERIFY(from >= 0);
        std::string example;
        for (const QString &line : help.mid(from + 9).split(u'\n')) {
            if (!line.startsWith(QStringLiteral("  ")))
                break;
            example += line.mid(2).toStdString() + '\n';
        }
        CsvReader reader;
        const std::size_t rows = reader.read(example).size();
        const std::optional<CsvFault> fault = reader.finish();
        QVERIFY2(!fault, fault ? fault->describe().c_str() : "");
        QCOMPARE(rows, std::size_t(2));
    }
};

QTEST_APPLESS_MAIN(StatedFactsTest)
#include "test_stated_facts.moc"
