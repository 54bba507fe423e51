// The colours of the History window's lines: the colour math checked
// against textbook values first, then the rule the lines' shades are chosen
// by, stated beside them in look/ChannelAppearance.h, for every strip.

#include "history/Strips.h"
#include "look/ChannelAppearance.h"
#include "tests/support/ColourVision.h"

#include <QColor>
#include <QTest>

using namespace vantrel;
using namespace vantrel::history;
using namespace vantrel::test;

Q_DECLARE_METATYPE(vantrel::Rgb)
Q_DECLARE_METATYPE(vantrel::test::Lab)
Q_DECLARE_METATYPE(vantrel::test::Vision)

namespace {

// The rule's thresholds: WCAG 2's least contrast for lines and other
// graphics against the white plot; a lightness at which a shade still shows
// its hue; and a CIEDE2000 difference between lines of a strip beyond the
// 2 to 10 of patches told apart at a glance, since thin lines need more.
constexpr double kLeastContrast = 3.0;
constexpr double kLeastLightness = 30.0;
constexpr double kLeastDifference = 11.0;

constexpr Rgb kWhite{255, 255, 255};

Rgb rgbOf(const QColor &colour)
{
    return {static_cast<std::uint8_t>(colour.red()), static_cast<std::uint8_t>(colour.green()),
            static_cast<std::uint8_t>(colour.blue())};
}

Rgb lineOf(int channel)
{
    return rgbOf(channelColour(channel));
}

QString visionName(Vision vision)
{
    switch (vision) {
    case Vision::Normal:
        return QStringLiteral("normal vision");
    case Vision::Protanopia:
        return QStringLiteral("protanopia");
    case Vision::Deuteranopia:
        return QStringLiteral("deuteranopia");
    }
    return {};
}

} // namespace

class LineColoursTest : public QObject {
    Q_OBJECT

private slots:
    void labOfKnownColours_data()
    {
        QTest::addColumn<int>("red");
        QTest::addColumn<int>("green");
        QTest::addColumn<int>("blue");
        QTest::addColumn<double>("lightness");
        QTest::addColumn<double>("a");
        QTest::addColumn<double>("b");
        QTest::newRow("white") << 255 << 255 << 255 << 100.0 << 0.0 << 0.0;
        QTest::newRow("black") << 0 << 0 << 0 << 0.0 << 0.0 << 0.0;
        QTest::newRow("#777777") << 0x77 << 0x77 << 0x77 << 50.03 << 0.0 << 0.0;
        QTest::newRow("red") << 255 << 0 << 0 << 53.24 << 80.09 << 67.20;
        QTest::newRow("green") << 0 << 255 << 0 << 87.73 << -86.18 << 83.18;
        QTest::newRow("blue") << 0 << 0 << 255 << 32.30 << 79.19 << -107.86;
    }
    void labOfKnownColours()
    {
        QFETCH(int, red);
        QFETCH(int, green);
        QFETCH(int, blue);
        QFETCH(double, lightness);
        QFETCH(double, a);
        QFETCH(double, b);
        const Lab lab = labOf(
            Rgb{static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green), static_cast<std::uint8_t>(blue)});
        QVERIFY2(std::abs(lab.lightness - lightness) < 0.01, qPrintable(QString::number(lab.lightness)));
        QVERIFY2(std::abs(lab.a - a) < 0.01, qPrintable(QString::number(lab.a)));
        QVERIFY2(std::abs(lab.b - b) < 0.01, qPrintable(QString::number(lab.b)));
    }

    // Pairs of the test data published with the formula (Sharma, Wu and Dalal, 2005).
    void ciede2000OfPublishedPairs_data()
    {
        QTest::addColumn<Lab>("one");
        QTest::addColumn<Lab>("other");
        QTest::addColumn<double>("difference");
        QTest::newRow("1") << Lab{50, 2.6772, -79.7751} << Lab{50, 0, -82.7485} << 2.0425;
        QTest::newRow("2") << Lab{50, 3.1571, -77.2803} << Lab{50, 0, -82.7485} << 2.8615;
        QTest::newRow("7") << Lab{50, 0, 0} << Lab{50, -1, 2} << 2.3669;
        QTest::newRow("17") << Lab{50, 2.5, 0} << Lab{73, 25, -18} << 27.1492;
        QTest::newRow("18") << Lab{50, 2.5, 0} << Lab{61, -5, 29} << 22.8977;
        QTest::newRow("19") << Lab{50, 2.5, 0} << Lab{56, -27, -3} << 31.9030;
        QTest::newRow("20") << Lab{50, 2.5, 0} << Lab{58, 24, 15} << 19.4535;
    }
    void ciede2000OfPublishedPairs()
    {
        QFETCH(Lab, one);
        QFETCH(Lab, other);
        QFETCH(double, difference);
        QVERIFY2(std::abs(ciede2000(one, other) - difference) < 0.0001,
                 qPrintable(QString::number(ciede2000(one, other))));
        QVERIFY(std::abs(ciede2000(other, one) - difference) < 0.0001);
    }

    void contrastOfKnownPairs_data()
    {
        QTest::addColumn<Rgb>("colour");
        QTest::addColumn<double>("contrast");
        QTest::newRow("#777777") << Rgb{0x77, 0x77, 0x77} << 4.48;
        QTest::newRow("black") << Rgb{0, 0, 0} << 21.0;
        QTest::newRow("red") << Rgb{255, 0, 0} << 4.0;
        QTest::newRow("white") << kWhite << 1.0;
    }
    void contrastOfKnownPairs()
    {
        QFETCH(Rgb, colour);
        QFETCH(double, contrast);
        QVERIFY2(std::abs(contrastRatio(colour, kWhite) - contrast) < 0.005,
                 qPrintable(QString::number(contrastRatio(colour, kWhite))));
        QCOMPARE(contrastRatio(kWhite, colour), contrastRatio(colour, kWhite));
    }

    // Greys look as they are; a primary is seen as its column of the matrix.
    void simulatedDeficiencies()
    {
        for (const Vision vision : {Vision::Protanopia, Vision::Deuteranopia}) {
            for (const std::uint8_t grey : {0, 0x77, 255}) {
                const Rgb colour{grey, grey, grey};
                QVERIFY(difference(colour, colour, vision) < 0.01);
                QVERIFY(ciede2000(labOf(seenWith(vision, linearOf(colour))), labOf(colour)) < 0.01);
            }
        }
        const LinearRgb green = seenWith(Vision::Protanopia, {0, 1, 0});
        QVERIFY(std::abs(green.red - 1.0) < 1e-9 && std::abs(green.green - 0.786281) < 1e-9 && green.blue == 0);
        const LinearRgb red = seenWith(Vision::Deuteranopia, {1, 0, 0});
        QVERIFY(std::abs(red.red - 0.367322) < 1e-9 && std::abs(red.green - 0.280085) < 1e-9 && red.blue == 0);
        // A red and a green of about the same lightness are far apart to most people, close with either deficiency.
        const Rgb brick{200, 60, 40};
        const Rgb olive{105, 110, 0};
        QVERIFY(difference(brick, olive, Vision::Normal) > 30);
        QVERIFY(difference(brick, olive, Vision::Deuteranopia) < 10);
        QVERIFY(difference(brick, olive, Vision::Protanopia) < 10);
    }

    // Each pair of lines in a strip, in normal vision and as seen with a red–green deficiency.
    void linesOfAStripLookApart_data()
    {
        QTest::addColumn<int>("one");
        QTest::addColumn<int>("other");
        QTest::addColumn<Vision>("vision");
        for (const Strip &strip : kStrips)
            for (std::size_t i = 0; i < strip.channels().size(); ++i)
                for (std::size_t j = i + 1; j < strip.channels().size(); ++j)
                    for (const Vision vision : {Vision::Normal, Vision::Protanopia, Vision::Deuteranopia})
                        QTest::addRow("%s and %s, %s", qPrintable(channelName(strip.channels()[i])),
                                      qPrintable(channelName(strip.channels()[j])), qPrintable(visionName(vision)))
                            << strip.channels()[i] << strip.channels()[j] << vision;
    }
    void linesOfAStripLookApart()
    {
        QFETCH(int, one);
        QFETCH(int, other);
        QFETCH(Vision, vision);
        const double seen = difference(lineOf(one), lineOf(other), vision);
        QVERIFY2(seen >= kLeastDifference, qPrintable(QStringLiteral("CIEDE2000 %1").arg(seen, 0, 'f', 1)));
        // A later line of the strip is darker.
        QVERIFY(labOf(lineOf(one)).lightness > labOf(lineOf(other)).lightness);
    }

    // Each line against the white plot, and beside its bar; the third of a strip is dashed too.
    void eachLineStandsOutInItsBarsHue_data()
    {
        QTest::addColumn<int>("channel");
        QTest::addColumn<bool>("dashed");
        for (const Strip &strip : kStrips)
            for (std::size_t i = 0; i < strip.channels().size(); ++i)
                QTest::newRow(qPrintable(channelName(strip.channels()[i]))) << strip.channels()[i] << (i == 2);
    }
    void eachLineStandsOutInItsBarsHue()
    {
        QFETCH(int, channel);
        QFETCH(bool, dashed);
        QCOMPARE(lineDashed(channel), dashed);
        const Rgb line = lineOf(channel);
        QVERIFY2(contrastRatio(line, kWhite) >= kLeastContrast,
                 qPrintable(QStringLiteral("contrast %1").arg(contrastRatio(line, kWhite))));
        QVERIFY2(labOf(line).lightness >= kLeastLightness,
                 qPrintable(QStringLiteral("L* %1").arg(labOf(line).lightness)));
        // A shade or a tint of the bar's colour keeps its hue.
        const Rgb bar = appearance(channel).barColour;
        QCOMPARE(channelColour(channel).hsvHue(), QColor(bar.red, bar.green, bar.blue).hsvHue());
    }
};

QTEST_GUILESS_MAIN(LineColoursTest)
#include "test_line_colours.moc"
