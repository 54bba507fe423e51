// What the history chart says in words, without a widget: the cursor's
// line, the summary of the frames in view and what a change of the view
// announces, over a few known frames.

#include "history/ChartTexts.h"

#include <QTest>

using namespace vantrel;
using namespace vantrel::history;

namespace {

// Frames 2 ms apart; channel k of frame i reads 100 k + i.
History numberedFrames(FrameIndex count)
{
    History history;
    for (FrameIndex i = 0; i < count; ++i) {
        StoredReadings readings{};
        for (std::size_t k = 0; k < readings.size(); ++k)
            readings[k] = static_cast<std::uint16_t>(100 * k + static_cast<std::size_t>(i));
        history.append(readings, i * 2000);
    }
    return history;
}

} // namespace

class ChartTextsTest : public QObject {
    Q_OBJECT

private slots:
    void cursorLine()
    {
        const History history = numberedFrames(4);
        ChartView view(history);
        view.setColumnCount(500);
        const ChartTexts texts(history, view);
        QCOMPARE(texts.cursorLine(), QString());
        view.placeCursor(3);
        QCOMPARE(texts.cursorLine(), QStringLiteral("0.006 s: Count 3, Mag X 103, Mag Y 203, MagZ 303, Acc X 403, "
                                                    "Acc Y 503, Acc Z 603, Roll 703, Pitch 803, Yaw 903"));
    }

    void summaryOfTheChannelsShown()
    {
        const History empty;
        ChartView nothing(empty);
        QCOMPARE(ChartTexts(empty, nothing).summary(), QStringLiteral("No frames in view"));

        const History history = numberedFrames(4);
        ChartView view(history);
        view.setColumnCount(500);
        for (int k = 2; k < kChannelCount; ++k)
            view.setChannelShown(k, false);
        QCOMPARE(ChartTexts(history, view).summary(), QStringLiteral("Count: last 3, min 0, max 3, mean 1.5\n"
                                                                     "Mag X: last 103, min 100, max 103, mean 101.5"));
    }

    void viewAnnouncement()
    {
        const History history = numberedFrames(4);
        ChartView view(history);
        view.setColumnCount(500);
        view.setSpan(5'000'000);
        const ChartTexts texts(history, view);
        QCOMPARE(texts.viewAnnouncement(), QStringLiteral("Live, 0.000 s to 5.000 s"));
        view.pause();
        QCOMPARE(texts.viewAnnouncement(), QStringLiteral("Paused, 0.000 s to 5.000 s"));
    }
};

QTEST_GUILESS_MAIN(ChartTextsTest)
#include "test_chart_texts.moc"
