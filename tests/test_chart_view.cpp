// The history chart's view on its own: what a sequence of the chart's keys
// and mouse gestures, as the view's operations, leaves shown, where the
// cursor is, and what the chart heard of it, in order.

#include "history/ChartView.h"

#include <QTest>

#include <cmath>

using namespace vantrel;
using namespace vantrel::history;

namespace {

constexpr Microseconds kFrameInterval = 1910; // about the line's full rate
// Over the 5 s the sequences start from, a column is 5,000,000 / 932, about 5364.8 microseconds,
// so two or three frames share one.
constexpr int kColumns = 932;                 // the plot of a chart 1000 pixels wide
// Stands in `moved` for a distance not looked at. It has to lie far beyond any move the sequences
// make, as small numbers of either sign are real results there.
constexpr std::int64_t kAny = 1 << 30;

void append(History &history, FrameIndex count)
{
    for (FrameIndex i = 0; i < count; ++i) {
        // Numbering goes on from the history's end, so a second call continues the times without a
        // gap: after 5000 frames the next is stamped 5000 * 1910 = 9,550,000 microseconds.
        const FrameIndex frame = history.frames().end();
        StoredReadings readings{};
        readings.fill(500);
        readings[0] = static_cast<std::uint16_t>(frame % 65536);
        history.append(readings, frame * kFrameInterval);
    }
}

QString nameOf(ChartView::Change change)
{
    switch (change) {
    case ChartView::Change::Live:
        return QStringLiteral("live");
    case ChartView::Change::Span:
        return QStringLiteral("span");
    case ChartView::Change::Shown:
        return QStringLiteral("shown");
    case ChartView::Change::Cursor:
        return QStringLiteral("cursor");
    }
    return {};
}

// One step of a sequence: a key by its name, "drag:N" (N columns back),
// "click:C" (C columns from the left edge), "frames:N" (N more come),
// "start" (a new run), or any of them followed by "*N" for N times.
void perform(const QString &step, ChartView &view, History &history)
{
    // "Left*3" gives the name Left and 3 times; "drag:93" gives drag, once, with the value 93.
    const QStringList repeated = step.split(QLatin1Char('*'));
    const int times = repeated.size() > 1 ? repeated[1].toInt() : 1;
    const QStringList parts = repeated[0].split(QLatin1Char(':'));
    const QString &name = parts[0];
    const double value = parts.size() > 1 ? parts[1].toDouble() : 0;
    // Back in time is negative: Left steps by -1, PageUp scrolls by -0.1 of the span and drag:93
    // by -93 columns. An unknown name fails the test, but QFAIL returns from this function only.
    for (int i = 0; i < times; ++i) {
        if (name == QLatin1String("Space"))
            view.toggleLive();
        else if (name == QLatin1String("Left") || name == QLatin1String("Right"))
            view.stepCursor(name == QLatin1String("Left") ? -1 : 1);
        else if (name == QLatin1String("PageUp") || name == QLatin1String("PageDown"))
            view.scrollBySpan(name == QLatin1String("PageUp") ? -0.1 : 0.1);
        else if (name == QLatin1String("+") || name == QLatin1String("-"))
            view.zoom(name == QLatin1String("+"));
        else if (name == QLatin1String("Home"))
            view.goToOldest();
        else if (name == QLatin1String("End"))
            view.goLive();
        else if (name == QLatin1String("drag"))
            view.scrollColumns(-static_cast<std::int64_t>(value));
        else if (name == QLatin1String("click"))
            view.placeCursorAt(value);
        else if (name == QLatin1String("frames"))
            append(history, static_cast<FrameIndex>(value));
        else if (name == QLatin1String("start")) {
            // The history is emptied before the view starts its run, so that the view does not
            // start it over the frames of the run before.
            history.clear();
            view.startRun();
        } else
            QFAIL(qPrintable(QStringLiteral("no such step: ") + step));
    }
}

} // namespace

class ChartViewTest : public QObject {
    Q_OBJECT

private slots:
    // From a live view of 5 s over `held` frames (9.5 s of them for 5000).
    void sequences_data()
    {
        QTest::addColumn<int>("held");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<bool>("live");
        QTest::addColumn<FrameIndex>("cursor");  // -1: none
        QTest::addColumn<std::int64_t>("moved"); // columns, from the live view; kAny: not looked at
        QTest::addColumn<Microseconds>("span");  // -1: not looked at
        QTest::addColumn<QString>("heard");      // "*": not looked at
        // Typed, because the values of a test row must have exactly the types of its columns; a
        // plain -1 would be an int.
        const FrameIndex none = -1;
        const Microseconds any = -1;
        QTest::newRow("Space pauses") << 5000 << "Space" << false << none << std::int64_t{0} << any << "live shown";
        QTest::newRow("Space again goes live")
            << 5000 << "Space Space" << true << none << std::int64_t{0} << any << "live shown live shown";
        QTest::newRow("Left pauses on the newest frame")
            << 5000 << "Left" << false << FrameIndex{4999} << std::int64_t{0} << any << "live shown cursor";
        // With no cursor yet, the first Left lands on the newest frame, 4999, not on the one
        // before it; so three reach 4997 and Right returns to 4998.
        QTest::newRow("Left three times, then Right")
            << 5000 << "Left*3 Right" << false << FrameIndex{4998} << std::int64_t{0} << any
            << "live shown cursor cursor cursor cursor";
        // A tenth of 932 columns is 93.2, taken as 94. Pausing and scrolling are each heard as a
        // `shown`.
        QTest::newRow("Page Up: a tenth back, rounded away")
            << 5000 << "PageUp" << false << none << std::int64_t{-94} << any << "live shown shown";
        QTest::newRow("Page Up, Page Down: back again")
            << 5000 << "PageUp PageDown" << false << none << std::int64_t{0} << any << "*";
        QTest::newRow("Home: the oldest frame, paused")
            << 5000 << "Home" << false << FrameIndex{0} << kAny << any << "live shown shown cursor";
        QTest::newRow("End goes live, the cursor kept")
            << 5000 << "Home End" << true << FrameIndex{0} << std::int64_t{0} << any
            << "live shown shown cursor live shown";
        // End left the cursor at frame 0, out of view. Left cannot go below 0, but it still
        // pauses, scrolls to the cursor and announces it, which are the last four changes heard.
        QTest::newRow("Left after End: from the cursor, brought into view")
            << 5000 << "Home End Left" << false << FrameIndex{0} << kAny << any
            << "live shown shown cursor live shown live shown shown cursor";
        QTest::newRow("+ zooms in around the cursor") << 5000 << "Left +" << false << FrameIndex{4999} << kAny
                                                      << Microseconds{2'500'000} << "live shown cursor shown span";
        QTest::newRow("- zooms out, live")
            << 5000 << "-" << true << none << kAny << Microseconds{10'000'000} << "span shown";
        // Twelve halvings of 5 s would come to about 1221 microseconds, less than one frame
        // interval, so zooming in has to stop at the shortest span on the way.
        QTest::newRow("+ down to a few frames, then no further")
            << 5000 << "+*12" << true << none << kAny << ChartView::kShortestSpan << "*";
        // The first step gives 10 s, already more than the 9.5 s held, so the second shows the
        // whole history instead of 20 s.
        QTest::newRow("- to the whole history")
            << 5000 << "-*2" << true << none << kAny << ChartView::kWholeHistory << "*";
        QTest::newRow("a drag scrolls back")
            << 5000 << "drag:93" << false << none << std::int64_t{-93} << any << "live shown shown";
        // The newest frame, at 9,548,090 microseconds, is in column 1779, the last one shown, so
        // the first shown is 848 and the click falls on 1314. That column starts at about
        // 7,049,356, and frame 3691, at 7,049,810, is the first in it.
        QTest::newRow("a click places the cursor, live")
            << 5000 << "click:466" << true << FrameIndex{3691} << std::int64_t{0} << any << "cursor";
        QTest::newRow("paused, frames that come stay out of view")
            << 5000 << "Space frames:500" << false << none << std::int64_t{0} << any << "live shown";
        // 500 frames last 955,000 microseconds, about 178 columns: the newest frame moves from
        // column 1779 to 1957.
        QTest::newRow("live again, the view follows them")
            << 5000 << "Space frames:500 End" << true << none << std::int64_t{178} << any << "live shown live shown";
        QTest::newRow("Right stops at the newest frame of the pause")
            << 5000 << "Left frames:100 Right*2" << false << FrameIndex{4999} << std::int64_t{0} << any << "*";
        QTest::newRow("a new run: live, no cursor")
            << 5000 << "Left start" << true << none << kAny << any << "live shown cursor live cursor shown";
        // Nothing at all is heard: without a frame to put the cursor on, the view is not even
        // paused.
        QTest::newRow("no frames: Left and Home do nothing")
            << 0 << "Left Home" << true << none << std::int64_t{0} << any << "";
        QTest::newRow("no frames: a click does nothing")
            << 0 << "click:466" << true << none << std::int64_t{0} << any << "";
    }
    void sequences()
    {
        QFETCH(int, held);
        QFETCH(QString, steps);
        QFETCH(bool, live);
        QFETCH(FrameIndex, cursor);
        QFETCH(std::int64_t, moved);
        QFETCH(Microseconds, span);
        QFETCH(QString, heard);

        History history;
        append(history, held);
        QStringList changes;
        ChartView view(history, [&](ChartView::Change change) { changes << nameOf(change); });
        view.setColumnCount(kColumns);
        view.setSpan(5'000'000);
        // The grid that `moved` is measured from, taken once width and span are set. Whatever
        // those two calls told the listener belongs to the set-up and is dropped before the first
        // step.
        const ColumnGrid before = view.grid();
        changes.clear();

        for (const QString &step : steps.split(QLatin1Char(' ')))
            perform(step, view, history);

        QCOMPARE(view.isLive(), live);
        QCOMPARE(view.cursor().value_or(-1), cursor);
        const ColumnGrid after = view.grid();
        QCOMPARE(after.columnCount, kColumns);
        if (moved != kAny)
            QCOMPARE(after.firstColumn - before.firstColumn, moved);
        if (span != -1)
            QCOMPARE(view.span(), span);
        if (heard != QLatin1String("*"))
            QCOMPARE(changes.join(QLatin1Char(' ')), heard);
        // A paused view shows its cursor.
        if (view.heldCursor() && !live) {
            const std::int64_t column = after.columnOf(history.frames().time(*view.cursor()));
            QVERIFY(column >= after.firstColumn && column < after.endColumn());
        }
    }

    // Paused, a view made narrower or wider keeps its start and its length
    // in time; live, it ends at the newest frame whatever its width.
    void widthChanges()
    {
        History history;
        append(history, 5000);
        ChartView view(history);
        view.setColumnCount(kColumns);
        view.setSpan(5'000'000);
        view.pause();
        const ColumnGrid wide = view.grid();
        view.setColumnCount(kColumns / 2);
        const ColumnGrid narrow = view.grid();
        QCOMPARE(narrow.columnCount, kColumns / 2);
        // The grid starts at a whole column, and halving the width doubles a column from 5364.8 to
        // 10,729.6 microseconds, so the start may shift, by one of the new columns at most.
        QVERIFY(std::abs(narrow.start() - wide.start()) <= std::llround(narrow.microsecondsPerColumn));
        QVERIFY(std::abs((narrow.end() - narrow.start()) - (wide.end() - wide.start())) <=
                std::llround(narrow.microsecondsPerColumn));

        view.goLive();
        view.setColumnCount(kColumns);
        const Microseconds newest = history.frames().time(4999);
        // endColumn() is one past the last column, so the newest frame has to sit in the very last
        // one after the width has changed under a live view.
        QCOMPARE(view.grid().columnOf(newest), view.grid().endColumn() - 1);
    }
};

// The view needs no window: this main creates a QCoreApplication, without the GUI.
QTEST_GUILESS_MAIN(ChartViewTest)
#include "test_chart_view.moc"
