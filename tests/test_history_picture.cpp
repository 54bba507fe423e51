// The History chart's lines as drawn, and the picture Save Picture… writes:
// the third line of each strip in dashes that keep their place on the
// column grid, and under the chart a legend that says what it shows, in
// the real window offscreen.

#include "history/ChannelLines.h"
#include "history/ChartWidget.h"
#include "history/HistoryWindow.h"
#include "history/PictureLegend.h"
#include "history/RunHistory.h"
#include "history/Strips.h"

#include <QCheckBox>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <utility>

using namespace vantrel;
using namespace vantrel::history;

namespace {

constexpr Microseconds kLineFrameInterval = 1910; // about the line's full rate
constexpr FrameIndex kFrames = 5000;              // 9.55 s

// The three channels of a strip a third of the axis apart, so that no line hides another.
Readings apart(FrameIndex i)
{
    Readings readings{};
    readings[0] = static_cast<Reading>(i % 65536);
    for (int k = 1; k < kChannelCount; ++k)
        readings[static_cast<std::size_t>(k)] = 200 + 300 * ((k - 1) % 3);
    return readings;
}

void feed(RunHistory &history)
{
    history.startRun();
    const auto start = std::chrono::steady_clock::now();
    for (FrameIndex i = 0; i < kFrames; ++i)
        history.receive({apart(i), start + std::chrono::microseconds(i * kLineFrameInterval)});
}

bool holdsColour(const QImage &image, const QColor &colour)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == colour.rgb())
                return true;
    return false;
}

// The legend as lines of text: the heading, then "Title: Channel, Channel".
QStringList linesOf(const PictureLegend &legend)
{
    QStringList lines{legend.heading};
    for (const PictureLegend::StripEntry &strip : legend.strips) {
        QStringList names;
        for (const int channel : strip.channels)
            names << channelName(channel);
        lines << strip.title + QStringLiteral(": ") + names.join(QStringLiteral(", "));
    }
    return lines;
}

std::bitset<kChannelCount> allBut(std::initializer_list<int> hidden)
{
    std::bitset<kChannelCount> shown;
    shown.set();
    for (const int channel : hidden)
        shown.reset(static_cast<std::size_t>(channel));
    return shown;
}

} // namespace

Q_DECLARE_METATYPE(std::bitset<vantrel::kChannelCount>)

class HistoryPictureTest : public QObject {
    Q_OBJECT

private:
    // Each line of the three-line strips is drawn in the columns it should
    // be, in every column for a solid line and in the dashes for a dashed one.
    static void checkDashes(ChartWidget &chart)
    {
        const QImage picture = chart.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const ColumnGrid grid = chart.view();
        const QRect plot = chart.plotArea();
        for (int s = 1; s < static_cast<int>(kStrips.size()); ++s) {
            const QRect strip = chart.stripArea(s);
            for (const int channel : kStrips[static_cast<std::size_t>(s)].channels()) {
                const double fraction = apart(0)[static_cast<std::size_t>(channel)] / 1023.0;
                const int y = static_cast<int>(std::lround(strip.bottom() - fraction * (strip.height() - 1)));
                const QRgb colour = channelColour(channel).rgb();
                QList<int> wrong;
                for (int x = 0; x < plot.width(); ++x) {
                    bool drawn = false;
                    for (int dy = -1; dy <= 1; ++dy)
                        drawn = drawn || picture.pixel(plot.left() + x, y + dy) == colour;
                    if (drawn != (!lineDashed(channel) || inDash(grid.firstColumn + x)))
                        wrong << x;
                }
                QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("%1 wrong in %2 of %3 columns, the first %4")
                                                         .arg(channelName(channel))
                                                         .arg(wrong.size())
                                                         .arg(plot.width())
                                                         .arg(wrong.value(0))));
            }
        }
    }

private slots:
    void thirdLineOfAStripIsDashed_data()
    {
        QTest::addColumn<Microseconds>("span");
        QTest::newRow("zoomed out: each column's extremes") << Microseconds{5'000'000};
        QTest::newRow("zoomed in: a line through the frames") << Microseconds{500'000};
    }
    void thirdLineOfAStripIsDashed()
    {
        QFETCH(Microseconds, span);
        RunHistory history;
        feed(history);
        ChartWidget chart(history);
        chart.resize(1000, 600);
        chart.setSpan(span);
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        checkDashes(chart);
        // Scrolled by a tenth of the span (Page Up), the dashes keep to the grid.
        const std::int64_t before = chart.view().firstColumn;
        QTest::keyClick(&chart, Qt::Key_PageUp);
        QVERIFY((chart.view().firstColumn - before) % (kDashColumns + kDashGapColumns) != 0);
        checkDashes(chart);
    }

    // The picture holds the chart as shown and, under it, a legend of the
    // channels shown, each beside a piece of its line.
    void savedPictureHasALegend()
    {
        RunHistory history;
        feed(history);
        HistoryWindow window(history);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.findChild<QCheckBox *>(QStringLiteral("Show Mag Y"))->click();
        ChartWidget &chart = window.chart();

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("chart.png"));
        QVERIFY(window.savePicture(path));
        const QImage picture = QImage(path, "PNG").convertToFormat(QImage::Format_RGB32);
        const QImage shown = chart.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(picture.width(), shown.width());
        // A line for the heading and one for each of the four strips.
        QVERIFY2(picture.height() >= shown.height() + 5 * chart.fontMetrics().height(),
                 qPrintable(QStringLiteral("%1 under a chart %2 high").arg(picture.height()).arg(shown.height())));
        QCOMPARE(picture.copy(0, 0, shown.width(), shown.height()), shown);

        const QImage legend = picture.copy(0, shown.height(), picture.width(), picture.height() - shown.height());
        for (int k = 0; k < kChannelCount; ++k)
            QVERIFY2(holdsColour(legend, channelColour(k)) == (k != 2), qPrintable(channelName(k)));
        // MagZ's piece of line is in dashes: three across its sample.
        const QRgb magZ = channelColour(3).rgb();
        int dashCount = 0;
        for (int y = 0; y < legend.height() && dashCount == 0; ++y)
            for (int x = 0; x < legend.width(); ++x)
                if (legend.pixel(x, y) == magZ && (x == 0 || legend.pixel(x - 1, y) != magZ))
                    ++dashCount;
        QCOMPARE(dashCount, 3);

        // A run's first span fills from its start: 10 s of it.
        QCOMPARE(
            linesOf(pictureLegend(chart)),
            QStringList({QStringLiteral("Run, 0.000 s to 10.000 s"), QStringLiteral("Count: Count"),
                         QStringLiteral("Magnetic: Mag X, MagZ"), QStringLiteral("Acceleration: Acc X, Acc Y, Acc Z"),
                         QStringLiteral("Rotation: Roll, Pitch, Yaw")}));

        // A recording opened in place of the run is named in its stead.
        History recording;
        for (FrameIndex i = 0; i < 100; ++i)
            recording.append(RunHistory::storedReadings(apart(i)), i * 10'000);
        history.showRecording(std::move(recording), std::chrono::system_clock::now(),
                              QStringLiteral("vantrel-20250601-101530.csv"));
        QCOMPARE(pictureLegend(chart).heading, QStringLiteral("vantrel-20250601-101530.csv, 0.000 s to 10.000 s"));
    }

    void pictureLegendSays_data()
    {
        QTest::addColumn<std::bitset<kChannelCount>>("shown");
        QTest::addColumn<QString>("recording");
        QTest::addColumn<Microseconds>("start");
        QTest::addColumn<Microseconds>("end");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("a run, every channel")
            << allBut({}) << QString() << Microseconds{12'000'000} << Microseconds{22'000'000}
            << QStringList{QStringLiteral("Run, 12.000 s to 22.000 s"), QStringLiteral("Count: Count"),
                           QStringLiteral("Magnetic: Mag X, Mag Y, MagZ"),
                           QStringLiteral("Acceleration: Acc X, Acc Y, Acc Z"),
                           QStringLiteral("Rotation: Roll, Pitch, Yaw")};
        QTest::newRow("a file, Acc Y hidden")
            << allBut({5}) << QStringLiteral("vantrel-20250601-101530.csv") << Microseconds{0}
            << Microseconds{3'668'000}
            << QStringList{QStringLiteral("vantrel-20250601-101530.csv, 0.000 s to 3.668 s"),
                           QStringLiteral("Count: Count"), QStringLiteral("Magnetic: Mag X, Mag Y, MagZ"),
                           QStringLiteral("Acceleration: Acc X, Acc Z"), QStringLiteral("Rotation: Roll, Pitch, Yaw")};
        QTest::newRow("strips with nothing shown left out")
            << allBut({0, 7, 8, 9}) << QString() << Microseconds{1'234'567} << Microseconds{1'250'000}
            << QStringList{QStringLiteral("Run, 1.235 s to 1.250 s"), QStringLiteral("Magnetic: Mag X, Mag Y, MagZ"),
                           QStringLiteral("Acceleration: Acc X, Acc Y, Acc Z")};
        QTest::newRow("a view from before the first frame")
            << allBut({1, 2, 3, 4, 5, 6, 7, 8, 9}) << QString() << Microseconds{-2'500'000} << Microseconds{2'500'000}
            << QStringList{QStringLiteral("Run, 0.000 s to 2.500 s"), QStringLiteral("Count: Count")};
    }
    void pictureLegendSays()
    {
        QFETCH(std::bitset<kChannelCount>, shown);
        QFETCH(QString, recording);
        QFETCH(Microseconds, start);
        QFETCH(Microseconds, end);
        QFETCH(QStringList, lines);
        QCOMPARE(linesOf(pictureLegend(shown, recording, start, end)), lines);
    }
};

QTEST_MAIN(HistoryPictureTest)
#include "test_history_picture.moc"
