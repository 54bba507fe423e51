// The History chart's lines as drawn, offscreen: the third line of each
// strip in dashes that keep their place on the column grid.

#include "history/ChannelLines.h"
#include "history/ChartWidget.h"
#include "history/RunHistory.h"
#include "history/Strips.h"

#include <QImage>
#include <QTest>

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

} // namespace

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
        // Scrolled by a part of the span, the dashes keep to the grid.
        const std::int64_t before = chart.view().firstColumn;
        chart.scrollBySpan(-0.13);
        QVERIFY((chart.view().firstColumn - before) % (kDashColumns + kDashGapColumns) != 0);
        checkDashes(chart);
    }
};

QTEST_MAIN(HistoryPictureTest)
#include "test_history_picture.moc"
