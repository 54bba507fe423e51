// What the channel display paints again after a change, on its own: the
// part of a reading's box whose pixels differ between two texts, in the
// window's font and in one whose glyphs reach into their neighbours' boxes.

#include "app/widgets/ReadingGlyphs.h"
#include "look/Fonts.h"

#include <QImage>
#include <QPainter>
#include <QTest>

using namespace vantrel;

namespace {

// A reading's box, in pixels, sized as the display lays it out.
const QRectF kBox(64, 5, 49, 17);

QFont fontWithSpacing(double letterSpacing)
{
    QFont font = defaultFont();
    font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

QImage drawn(ReadingGlyphs &glyphs, const QString &text)
{
    QImage image(200, 30, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    glyphs.draw(painter, kBox, text);
    return image;
}

} // namespace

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
        QPainter(&onScreen).drawImage(painted.topLeft(), afterWhole, painted);
        QCOMPARE(onScreen, afterWhole);
    }

    // The characters the two texts share at the start are not painted again.
    void changedPartSparesTheSharedStart()
    {
        ReadingGlyphs glyphs(defaultFont());
        const QRectF part = glyphs.changedPart(kBox, QStringLiteral("40001"), QStringLiteral("40017"));
        QVERIFY2(part.left() > kBox.left(), qPrintable(QDebug::toString(part)));
    }
};

QTEST_MAIN(ChannelPaintingTest)
#include "test_channel_painting.moc"
