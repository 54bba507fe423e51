// What the channel display paints again after a change, on its own: the
// part of a reading's box whose pixels differ between two texts, in the
// window's font and in one whose glyphs reach into their neighbours' boxes;
// and what a row takes as painted through sequences of values, refreshes and
// other paints.

#include "app/widgets/PaintedRow.h"
#include "app/widgets/ReadingGlyphs.h"
#include "look/Fonts.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <vector>

using namespace vantrel;

namespace {

// A row's boxes, in pixels, sized as the display lays them out.
const QRectF kBox(64, 5, 49, 17);
// The track ends at x = 441, 123 pixels short of the band's end at 564, so a bar can run past its
// track and still lie inside the band.
const QRectF kTrack(128, 5, 313, 17);
const QRect kBand(128, 5, 436, 17); // to the display's edge

QFont fontWithSpacing(double letterSpacing)
{
    QFont font = defaultFont();
    // Absolute spacing is added to each advance in pixels: at -3 the next glyph starts 3 pixels
    // sooner, at 0 the font's own advances stand.
    font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

QImage drawn(ReadingGlyphs &glyphs, const QString &text)
{
    // Larger than the box on every side, with 64 pixels of room to the left and 87 to the right,
    // so ink that reaches out of the box still lands in the image and is compared. A new QImage
    // holds uninitialized pixels, so the fill has to come first.
    QImage image(200, 30, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    glyphs.draw(painter, kBox, text);
    return image;
}

// What a refresh must paint of the reading.
struct ReadingPart {
    enum class Kind { Nothing, Whole, ChangedSince } kind;
    QString painted; // ChangedSince: the text the row last painted
};
const ReadingPart kNoReading{ReadingPart::Kind::Nothing, {}};
const ReadingPart kWholeReading{ReadingPart::Kind::Whole, {}};
ReadingPart changedSince(const char *painted)
{
    return {ReadingPart::Kind::ChangedSince, QString::fromLatin1(painted)};
}

// One step in a row's life: its values set, a refresh and what it must
// paint, or another paint over `region`.
struct Step {
    // Show uses `reading` and `barWidth`, Refresh `readingPart` and `barPart`, PaintOver only
    // `region`. The builders below fill the struct by position, so a change in the order of its
    // fields must be made there too.
    enum class Kind { Show, Refresh, PaintOver } kind;
    QString reading;
    double barWidth = 0;
    ReadingPart readingPart = kNoReading;
    QRect barPart;
    QRegion region;
};
Step show(const char *reading, double barWidth)
{
    return {Step::Kind::Show, QString::fromLatin1(reading), barWidth, kNoReading, {}, {}};
}
Step refresh(const ReadingPart &readingPart, const QRect &barPart)
{
    return {Step::Kind::Refresh, {}, 0, readingPart, barPart, {}};
}
Step paintOver(const QRegion &region)
{
    return {Step::Kind::PaintOver, {}, 0, kNoReading, {}, region};
}

} // namespace

Q_DECLARE_METATYPE(std::vector<Step>)

class ChannelPaintingTest : public QObject {
    Q_OBJECT

private slots:
    // Painting the new text only inside the part over the old one shows
    // exactly what drawing the new text whole shows.
    void changedPartHoldsEveryChangedPixel_data()
    {
        QTest::addColumn<double>("letterSpacing");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("wholeBox");
        struct Change {
            const char *before;
            const char *after;
            bool wholeBox;
        };
        const Change changes[] = {
            {"300", "301", false},
            {"40001", "40017", false},
            {"1111", "11", false},
            {"11", "1111", false},
            {"5131", "6131", false},
            {"-1", "1", false},
            {"0", "65535", false},
            {"404", "404", false},
            // Drawn as text: longer than any reading, or not a number.
            {"12345678901234567", "12345678901234568", true},
            {"1.5", "1.6", true},
        };
        const std::pair<const char *, double> fonts[] = {{"the window's font", 0.0},
                                                         // Glyphs drawn closer than their advances.
                                                         {"letters overlapping", -3.0}};
        for (const auto &[fontName, spacing] : fonts)
            for (const Change &change : changes)
                QTest::addRow("%s: %s to %s", fontName, change.before, change.after)
                    << spacing << QString::fromLatin1(change.before) << QString::fromLatin1(change.after)
                    << change.wholeBox;
    }
    void changedPartHoldsEveryChangedPixel()
    {
        QFETCH(double, letterSpacing);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(bool, wholeBox);
        ReadingGlyphs glyphs(fontWithSpacing(letterSpacing));
        // An empty part is let through separately below, because QRectF::contains() answers false
        // for a null rectangle.
        const QRectF part = glyphs.changedPart(kBox, before, after);
        if (wholeBox)
            QCOMPARE(part, kBox);
        else
            QVERIFY2(part.isEmpty() || kBox.contains(part), qPrintable(QDebug::toString(part)));
        if (before == after)
            QVERIFY(part.isEmpty());

        QImage onScreen = drawn(glyphs, before);
        const QImage afterWhole = drawn(glyphs, after);
        const QRect painted = part.toAlignedRect(); // as the display's refresh paints it
        // The temporary painter is destroyed at the end of this statement, so painting on
        // `onScreen` is over before the comparison. Ink of the old text that the part misses stays
        // there and fails it.
        QPainter(&onScreen).drawImage(painted.topLeft(), afterWhole, painted);
        QCOMPARE(onScreen, afterWhole);
    }

    // The characters the two texts share at the start are not painted again.
    void changedPartSparesTheSharedStart()
    {
        ReadingGlyphs glyphs(defaultFont());
        // The texts share 400 and differ from the fourth character on, 0 against 1. A part that
        // began at the box's left edge would still pass the pixel test above, just by painting too
        // much.
        const QRectF part = glyphs.changedPart(kBox, QStringLiteral("40001"), QStringLiteral("40017"));
        QVERIFY2(part.left() > kBox.left(), qPrintable(QDebug::toString(part)));
    }

    void rowTakesWhatIsPainted_data()
    {
        QTest::addColumn<std::vector<Step>>("steps");
        // At 15 units to the pixel, which the bar rectangles below work out to, 495 is a bar of 33
        // pixels; the band is still expected whole, because nothing of it has been painted yet.
        QTest::newRow("the first refresh paints the box and the band whole")
            << std::vector{show("0", 495), refresh(kWholeReading, kBand)};
        QTest::newRow("nothing changed, nothing painted")
            << std::vector{show("0", 495), refresh(kWholeReading, kBand), refresh(kNoReading, {})};
        QTest::newRow("a reading from where it differs from the painted one") << std::vector{
            show("300", 0), refresh(kWholeReading, kBand), show("301", 0), refresh(changedSince("300"), {})};
        // Had the row kept 300 as painted, the last refresh would start at the second character,
        // where 300 and 311 differ, not at the third, where 310 and 311 do.
        QTest::newRow("each refresh from what the one before painted") << std::vector{
            show("300", 0), refresh(kWholeReading, kBand),   show("310", 0), refresh(changedSince("300"), {}),
            show("311", 0), refresh(changedSince("310"), {})};
        // From 0 to 750 units is 50 pixels, x = 128 to 178, and with a pixel on each side 127 to
        // 179, 52 wide. The 1500 shown in between would have given 102.
        QTest::newRow("values never painted count for nothing")
            << std::vector{show("300", 0), refresh(kWholeReading, kBand), show("900", 1500), show("301", 750),
                           refresh(changedSince("300"), QRect(127, 5, 52, 17))};
        QTest::newRow("back to the painted values, nothing painted") << std::vector{
            show("300", 0), refresh(kWholeReading, kBand), show("900", 1500), show("300", 0), refresh(kNoReading, {})};
        // The stretch between the old and the new end, a pixel more on each side.
        QTest::newRow("a bar grows and shrinks")
            << std::vector{show("0", 0),    refresh(kWholeReading, kBand),
                           show("0", 1500), refresh(kNoReading, QRect(127, 5, 102, 17)),
                           show("0", 1507), refresh(kNoReading, QRect(227, 5, 3, 17)),
                           show("0", 750),  refresh(kNoReading, QRect(177, 5, 53, 17))};
        // 4695 units fill the track's 313 pixels exactly and end at 441; 6000 units are 400 pixels
        // and end at 528. The stretch from 440 to 529 is 89 wide, not cut off at the track's end.
        QTest::newRow("a bar past its track's end")
            << std::vector{show("0", 4695), refresh(kWholeReading, kBand), show("0", 6000),
                           refresh(kNoReading, QRect(440, 5, 89, 17))};
        QTest::newRow("another paint over part of a changed reading: its box whole")
            << std::vector{show("300", 0), refresh(kWholeReading, kBand), show("900", 0),
                           paintOver(QRect(64, 5, 24, 17)), refresh(kWholeReading, {})};
        // The other paint covers x = 500 to 510, inside the band but beyond both the old end of
        // the bar, 128, and the new one, 228. With a change still pending that is enough for the
        // whole band.
        QTest::newRow("another paint over a changed bar past its track: its band whole")
            << std::vector{show("0", 0), refresh(kWholeReading, kBand), show("0", 1500),
                           paintOver(QRect(500, 5, 10, 17)), refresh(kNoReading, kBand)};
        QTest::newRow("another paint over what is painted already keeps it") << std::vector{
            show("300", 0), refresh(kWholeReading, kBand), paintOver(QRegion(kBand) + QRect(64, 5, 49, 17)),
            show("301", 1500), refresh(changedSince("300"), QRect(127, 5, 102, 17))};
        // The box and the band end at y = 22, where this region begins, so they only touch and the
        // pending changes are still measured from 300 and 0.
        QTest::newRow("another paint beside changed values keeps them")
            << std::vector{show("300", 0), refresh(kWholeReading, kBand), show("301", 1500),
                           paintOver(QRect(0, 22, 564, 17)), refresh(changedSince("300"), QRect(127, 5, 102, 17))};
    }
    void rowTakesWhatIsPainted()
    {
        QFETCH(std::vector<Step>, steps);
        const ReadingGlyphs glyphs(defaultFont());
        PaintedRow row;
        QString reading;
        double barWidth = 0;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const Step &step = steps[i];
            switch (step.kind) {
            case Step::Kind::Show:
                // The row is told nothing here. It meets the new values only when a refresh or
                // another paint hands them over, so values replaced before that leave no trace in
                // it.
                reading = step.reading;
                barWidth = step.barWidth;
                break;
            case Step::Kind::PaintOver:
                row.readingPaintedOver(step.region, kBox, reading);
                row.barPaintedOver(step.region, kBand, barWidth);
                break;
            case Step::Kind::Refresh: {
                const ReadingPart &expected = step.readingPart;
                // The expected part comes from changedPart() itself, so this checks which text the
                // row measures from; the pixels are checked by the first test.
                const QRect readingPart = expected.kind == ReadingPart::Kind::Nothing ? QRect()
                                          : expected.kind == ReadingPart::Kind::Whole
                                              ? kBox.toAlignedRect()
                                              : glyphs.changedPart(kBox, expected.painted, reading).toAlignedRect();
                // Taking a part also records it as painted, so each is taken once per refresh and
                // kept for the message. The comparison is by coordinates: nothing to paint has to
                // come back as a default QRect, not just any empty one.
                const QRect takenReading = row.takeReading(kBox, reading, glyphs);
                const QRect takenBar = row.takeBar(kTrack, kBand, barWidth);
                QVERIFY2(takenReading == readingPart && takenBar == step.barPart,
                         qPrintable(QStringLiteral("step %1: reading %2 and bar %3, not %4 and %5")
                                        .arg(i)
                                        .arg(QDebug::toString(takenReading), QDebug::toString(takenBar),
                                             QDebug::toString(readingPart), QDebug::toString(step.barPart))));
                break;
            }
            }
        }
    }
};

// Fonts and text painting need a GUI application object, which this main creates before the tests
// run.
QTEST_MAIN(ChannelPaintingTest)
#include "test_channel_painting.moc"
