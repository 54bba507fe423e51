// The help texts, the manual pages and the READMEs say what the tables hold
// where they list the channels or describe the line: each passage is built
// here from the channel table or the line format and looked for in the text,
// whose line breaks and runs of blanks count as one space. A channel added,
// renamed or moved, a line format changed, or a text edited by hand away from
// them, fails here.

#include "link/Channels.h"
#include "link/LineFormat.h"
#include "record/CsvFormat.h"
#include "record/CsvReader.h"
#include "tools/capture/CaptureOptions.h"
#include "tools/sim/Options.h"

#include <QFile>
#include <QTest>

#include <array>
#include <string>

using namespace vantrel;
using namespace vantrel::record;

namespace {

// A string_view need not end in a null byte, so its length goes along with the pointer.
QString fromView(std::string_view text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Line breaks and runs of blanks as one space; a manual page's "\-" as "-".
QString flowing(QString text)
{
    // Runs before the search on the whole text, READMEs and help included, not only on manual
    // pages. simplified() also trims both ends, so a passage that starts or ends with a blank can
    // only match with other text on that side.
    text.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    return text.simplified();
}

QString sourceFile(const QString &path)
{
    QFile file(QStringLiteral(VANTREL_SOURCE_DIR "/") + path);
    // qFatal ends the whole test program, so a text that cannot be read is never taken for an
    // empty one in which passages are merely missing.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(file.fileName()));
    return QString::fromUtf8(file.readAll());
}

// Takes the half-open range from..to: channelNames(1, 5) gives the names at indices 1, 2, 3 and 4.
// The caller keeps both within the table.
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
    // Needs at least two names: for a, b, c the part before the last joins to "a, b", then " and "
    // and "c" follow. An empty list would have no back().
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.back();
}

QString countInWords(int count)
{
    // Indexed by the count itself, from 0 ("no") to 12 ("twelve"). Beyond that at() throws, so a
    // table grown past twelve channels needs more words here.
    constexpr std::array<const char *, 13> kWords{"no",    "one",   "two",  "three", "four",   "five",  "six",
                                                  "seven", "eight", "nine", "ten",   "eleven", "twelve"};
    return QString::fromLatin1(kWords.at(static_cast<std::size_t>(count)));
}

QString header()
{
    // Trimmed so that a line end in the constant does not get into the middle of a passage.
    return fromView(kCsvHeader).trimmed();
}

QString speed()
{
    // A plain %1 puts in no thousands separators, so the texts must say 115200 and not 115,200.
    return QStringLiteral("%1 bit/s").arg(kLine.bitsPerSecond);
}

QString parityLetter()
{
    switch (kLine.parity) {
    case Parity::None:
        return QStringLiteral("N");
    case Parity::Even:
        return QStringLiteral("E");
    case Parity::Odd:
        return QStringLiteral("O");
    }
    return {};
}

QString parityWords()
{
    switch (kLine.parity) {
    case Parity::None:
        return QStringLiteral("no parity");
    case Parity::Even:
        return QStringLiteral("even parity");
    case Parity::Odd:
        return QStringLiteral("odd parity");
    }
    return {};
}

QString plural(int count, const char *what)
{
    // Only a count of exactly 1 goes without the "s": "1 stop bit", but "2 stop bits" and "0 stop
    // bits".
    return QStringLiteral("%1 %2%3").arg(count).arg(QLatin1String(what)).arg(count == 1 ? "" : "s");
}

// "115200 bit/s, 8N1" and "115200 bit/s, 8 data bits, no parity, 1 stop bit".
QString lineInShort()
{
    return speed() + QStringLiteral(", %1%2%3").arg(kLine.dataBits).arg(parityLetter()).arg(kLine.stopBits);
}

QString lineInFull()
{
    // The four-argument arg() fills all the places in one pass, so nothing inside a filled-in
    // piece is taken for a place marker.
    return QStringLiteral("%1, %2, %3, %4")
        .arg(speed(), plural(kLine.dataBits, "data bit"), parityWords(), plural(kLine.stopBits, "stop bit"));
}

} // namespace

// Rows made by passages_data() are checked one at a time by passages(), so one stale text does not
// hide the others. The recording example is checked by parsing it instead of by comparing text.
class StatedFactsTest : public QObject {
    Q_OBJECT
private slots:
    void passages_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("passage");
        const QString simHelp = QString::fromStdString(sim::usageText());
        const QString captureHelp = capture::usageText();
        const QString readme = sourceFile(QStringLiteral("README.md"));
        const QString mixerPage = sourceFile(QStringLiteral("packaging/man/vantrel-mixer.1"));
        const QString capturePage = sourceFile(QStringLiteral("packaging/man/vantrel-capture.1"));

        // Where the channels are listed.
        const QString readings = countInWords(kChannelCount) + QStringLiteral(" readings");
        const QString list = channelNames().join(QStringLiteral(", "));
        // The blank after the last reading keeps a longer number from matching: with six channels
        // the passage ends in "R5 ", which "R50" does not contain.
        QTest::newRow("vantrel-sim --help, the record's frame line")
            << simHelp << QStringLiteral("frame SEQ R0 ... R%1 ").arg(kChannelCount - 1);
        // The four readings next to the count are the ones --flow-bytes-every sets.
        QTest::newRow("vantrel-sim --help, --flow-bytes-every")
            << simHelp
            << QStringLiteral("every Nth frame has %1 of").arg(channelNames(1, 5).join(QStringLiteral(", ")));
        // The blanks on both sides make the header match only as a whole, so help that shows a
        // further column after it fails.
        QTest::newRow("vantrel-capture --help, the header") << captureHelp << u' ' + header() + u' ';
        QTest::newRow("vantrel-mixer(1), the readings")
            << mixerPage << QStringLiteral("each of the %1 of every frame (%2)").arg(readings, list);
        QTest::newRow("vantrel-capture(1), the columns")
            << capturePage << QStringLiteral("then %1 in decimal").arg(listedWithAnd(channelNames()));
        QTest::newRow("README, the window") << readme << QStringLiteral("every frame's %1 (%2)").arg(readings, list);
        QTest::newRow("README, the summary's readings")
            << readme << QStringLiteral("shows each of the %1").arg(readings);
        QTest::newRow("README, the capture's header") << readme << QStringLiteral("the header `%1`").arg(header());

        // Where the line is described.
        const QString lineRate =
            QStringLiteral("at %1 (%2 frames/s)").arg(speed()).arg(kLineRateFramesPerSecond, 0, 'f', 1);
        const QString xonXoff = kLine.receiveXonXoff ? QStringLiteral("XON/XOFF") : QStringLiteral("no flow control");
        // With 115200 bit/s, 8N1 and XON/XOFF on, this is "115200 bit/s, 8N1, XON/XOFF".
        const QString shortLine = lineInShort() + QStringLiteral(", ") + xonXoff;
        // The frame rate in this passage is rounded to one decimal, so a change too small to alter
        // that digit leaves the texts valid.
        QTest::newRow("vantrel-sim --help, --line-rate") << simHelp << lineRate;
        QTest::newRow("vantrel-sim --help, paced modes") << simHelp << QStringLiteral("no faster than ") + speed();
        QTest::newRow("vantrel-capture --help, the line") << captureHelp << shortLine;
        QTest::newRow("vantrel-mixer(1), the line")
            << mixerPage << lineInFull() + QStringLiteral(", with ") + xonXoff + QStringLiteral(" flow control");
        QTest::newRow("vantrel-capture(1), the line") << capturePage << shortLine;
        QTest::newRow("vantrel-sim(1), --line-rate") << sourceFile(QStringLiteral("packaging/man/vantrel-sim.1"))
                                                     << QStringLiteral("back to back at ") + speed();
        QTest::newRow("README, the summary's line") << readme << u'(' + shortLine + u')';
        QTest::newRow("README, Start") << readme << u'(' + lineInFull() + QStringLiteral(", ") + xonXoff + u')';
        QTest::newRow("README, --speed's limit") << readme << QStringLiteral("no faster than back to back ") + lineRate;
        QTest::newRow("bench/README, the line rate")
            << sourceFile(QStringLiteral("bench/README.md")) << QStringLiteral("back to back ") + lineRate;
    }
    void passages()
    {
        QFETCH(QString, text);
        QFETCH(QString, passage);
        // Only the text is normalized; the passage is looked for exactly as built, case included,
        // and so must hold single blanks and no line breaks. One match anywhere in the text is
        // enough.
        QVERIFY2(flowing(text).contains(passage), qPrintable(QStringLiteral("not found: \"%1\"").arg(passage)));
    }

    // The example in vantrel-capture --help is a recording the reader takes whole.
    void captureHelpShowsARecording()
    {
        // Used as it stands, without flowing(), because the line breaks and the indent mark where
        // the example begins and ends.
        const QString help = capture::usageText();
        const qsizetype from = help.indexOf(QStringLiteral("\nOutput:\n"));
        QVERIFY(from >= 0);
        std::string example;
        // The 9 is the length of "\nOutput:\n", so the first line taken is the one right after the
        // heading. The first line without a two-blank indent, an empty one included, ends the
        // example.
        for (const QString &line : help.mid(from + 9).split(u'\n')) {
            if (!line.startsWith(QStringLiteral("  ")))
                break;
            // Drops the indent and puts back the line end that split() removed, so the reader gets
            // lines as a file would hold them.
            example += line.mid(2).toStdString() + '\n';
        }
        CsvReader reader;
        const std::size_t rows = reader.read(example).size();
        const std::optional<CsvFault> fault = reader.finish();
        // Checked before the row count, so a malformed example is reported in the reader's own
        // words. The condition keeps an empty optional from being dereferenced.
        QVERIFY2(!fault, fault ? fault->describe().c_str() : "");
        QCOMPARE(rows, std::size_t(2));
    }
};

// No application object is created; the tests here only handle strings, files and the reader.
QTEST_APPLESS_MAIN(StatedFactsTest)
#include "test_stated_facts.moc"
