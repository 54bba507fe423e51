// The history's core on its own: the frame store, the per-block extremes, the
// columns of a view and the summaries, each against a plain scan of the same
// random frames, before and after the store wraps past its capacity.

#include "history/History.h"

#include <QTest>

#include <algorithm>
#include <random>
#include <vector>

using namespace vantrel;
using namespace vantrel::history;

namespace {

// Random frames are generated from a fixed seed, appended one by one to a History, and also kept
// as a plain vector of samples. Each randomised test trims that vector to the frames the store
// should still hold, then compares the store's answers with a slow, direct scan of the vector.
// Frame indexes count from the first append and do not restart when the store wraps, so the scans
// subtract the oldest held index to find a vector position. Spans are half-open: the end frame is
// not part of them.
struct Sample {
    StoredReadings readings;
    Microseconds time;
};

// Readings anywhere in 16 bits with one-frame spikes; times that advance
// unevenly, sometimes not at all, sometimes by a long pause.
std::vector<Sample> randomFrames(std::size_t count, unsigned seed)
{
    // The fixed seed makes a failing run repeatable.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> reading(400, 600);
    std::uniform_int_distribution<int> any(0, 0xFFFF);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> step(1500, 2300);
    std::vector<Sample> frames(count);
    Microseconds time = 0;
    for (Sample &frame : frames) {
        for (auto &value : frame.readings)
            value = static_cast<std::uint16_t>(percent(random) < 2 ? any(random) : reading(random));
        const int chance = percent(random);
        // About 5% of frames repeat the previous time and 2% follow a three-second gap; the others
        // advance by 1500 to 2300 µs. Times therefore never decrease but are not unique, which the
        // searches by time have to cope with.
        time += chance < 5 ? 0 : chance < 7 ? 3'000'000 : step(random);
        frame.time = time;
    }
    return frames;
}

// What the store should hold: the newest `capacity` frames.
std::vector<Sample> newest(const std::vector<Sample> &frames, std::size_t capacity)
{
    // The comparison comes before the subtraction because the sizes are unsigned: 200 frames in a
    // store of 256 would otherwise wrap to a huge skip. With 257 frames, exactly one is skipped.
    const std::size_t skipped = frames.size() > capacity ? frames.size() - capacity : 0;
    return {frames.begin() + static_cast<std::ptrdiff_t>(skipped), frames.end()};
}

// The reference answer for a span: first and end are absolute frame indexes, and frames[0] is the
// frame numbered firstHeld. An empty span returns Extremes::none(), so that is also what the
// history must give for one.
Extremes scanExtremes(const std::vector<Sample> &frames, FrameIndex firstHeld, FrameIndex first, FrameIndex end)
{
    Extremes extremes = Extremes::none();
    for (FrameIndex i = first; i < end; ++i)
        extremes.take(frames[static_cast<std::size_t>(i - firstHeld)].readings);
    return extremes;
}

History filled(const std::vector<Sample> &frames, std::size_t capacity)
{
    History history(capacity);
    for (const Sample &frame : frames)
        history.append(frame.readings, frame.time);
    return history;
}

} // namespace

// Qt Test runs the private slots as tests. Where a slot has a partner ending in _data, it runs
// once for each row the partner adds, and QFETCH reads that row's columns by name.
class HistoryCoreTest : public QObject {
    Q_OBJECT

private slots:
    void storeHoldsTheNewestFrames_data()
    {
        QTest::addColumn<int>("capacity");
        QTest::addColumn<int>("frames");
        QTest::newRow("none") << 256 << 0;
        QTest::newRow("fewer than a block") << 256 << 7;
        QTest::newRow("below capacity") << 256 << 200;
        QTest::newRow("exactly full") << 256 << 256;
        QTest::newRow("one past full: the oldest goes") << 256 << 257;
        // 1000 frames into 256 places leaves indexes 744 to 999: first() is 744 and end() is 1000.
        QTest::newRow("wrapped several times, mid-block") << 256 << 1000;
        QTest::newRow("a larger store, wrapped") << 4096 << 10'007;
    }
    void storeHoldsTheNewestFrames()
    {
        QFETCH(int, capacity);
        QFETCH(int, frames);
        const std::vector<Sample> all = randomFrames(static_cast<std::size_t>(frames), 1);
        const History history = filled(all, static_cast<std::size_t>(capacity));
        const FrameStore &store = history.frames();
        const std::vector<Sample> kept = newest(all, static_cast<std::size_t>(capacity));

        QCOMPARE(store.end(), frames);
        QCOMPARE(store.held(), static_cast<FrameIndex>(kept.size()));
        QCOMPARE(store.first(), frames - static_cast<FrameIndex>(kept.size()));
        for (std::size_t i = 0; i < kept.size(); ++i) {
            const FrameIndex index = store.first() + static_cast<FrameIndex>(i);
            QCOMPARE(store.readings(index), kept[i].readings);
            QCOMPARE(store.time(index), kept[i].time);
        }
    }

    // Times need more than 32 bits of microseconds after 71 minutes.
    void timesBeyondThirtyTwoBits()
    {
        History history(256);
        // The second and third times are 2^32 - 1 and 2^32, the two sides of the point where a
        // 32-bit count would wrap to zero.
        const std::vector<Microseconds> times{0, 4'294'967'295, 4'294'967'296, 200'000'000'000};
        for (const Microseconds time : times)
            history.append({}, time);
        for (std::size_t i = 0; i < times.size(); ++i)
            QCOMPARE(history.frames().time(static_cast<FrameIndex>(i)), times[i]);
    }

    void clearStartsEmpty()
    {
        // 300 frames in a store of 256 means it has already wrapped when it is cleared. Numbering
        // must then restart at 0 instead of going on from 300, and the extremes must come from the
        // new frame alone, with nothing left over from the old ones.
        History history = filled(randomFrames(300, 2), 256);
        history.clear();
        QVERIFY(history.frames().empty());
        history.append(StoredReadings{7}, 5);
        QCOMPARE(history.frames().first(), 0);
        QCOMPARE(history.extremes({0, 1}), Extremes::of(StoredReadings{7}));
    }

    void extremesEqualAScan_data()
    {
        QTest::addColumn<int>("capacity");
        QTest::addColumn<int>("frames");
        QTest::newRow("not yet full") << 1024 << 900;
        QTest::newRow("wrapped, mid-block") << 1024 << 5000 + 9;
        QTest::newRow("wrapped, on a block's end") << 1024 << 4096;
    }
    void extremesEqualAScan()
    {
        QFETCH(int, capacity);
        QFETCH(int, frames);
        const std::vector<Sample> all = randomFrames(static_cast<std::size_t>(frames), 3);
        const History history = filled(all, static_cast<std::size_t>(capacity));
        const std::vector<Sample> kept = newest(all, static_cast<std::size_t>(capacity));
        const FrameIndex firstHeld = history.frames().first();

        std::mt19937 random(4);
        // The range includes end() itself because a span's end may lie one past the newest frame.
        std::uniform_int_distribution<FrameIndex> place(firstHeld, history.frames().end());
        // Two spans are fixed so that they are always covered: everything held, and the oldest
        // frame alone.
        std::vector<FrameSpan> spans{{firstHeld, history.frames().end()}, {firstHeld, firstHeld + 1}};
        for (int i = 0; i < 2000; ++i) {
            FrameIndex a = place(random);
            FrameIndex b = place(random);
            // Sorting the two draws keeps first <= end. Equal draws give an empty span.
            spans.push_back({std::min(a, b), std::max(a, b)});
        }
        for (const FrameSpan span : spans) {
            QCOMPARE(history.extremes(span), scanExtremes(kept, firstHeld, span.first, span.end));
            // Extremes are defined for an empty span, but a mean and a last reading need at least
            // one frame.
            if (span.empty())
                continue;
            const SpanSummary summary = history.summary(span);
            const Extremes extremes = scanExtremes(kept, firstHeld, span.first, span.end);
            for (std::size_t k = 0; k < kChannelCount; ++k) {
                // Sums of 16-bit readings this short stay exact in a double, so the order of
                // adding cannot cause a difference.
                double sum = 0;
                for (FrameIndex f = span.first; f < span.end; ++f)
                    sum += kept[static_cast<std::size_t>(f - firstHeld)].readings[k];
                QCOMPARE(summary[k].min, extremes.min[k]);
                QCOMPARE(summary[k].max, extremes.max[k]);
                QCOMPARE(summary[k].last, kept[static_cast<std::size_t>(span.end - 1 - firstHeld)].readings[k]);
                QCOMPARE(summary[k].mean, sum / static_cast<double>(span.size()));
            }
        }
    }

    // Every column holds exactly the frames whose times fall in it, wherever
    // the view starts and however wide its columns are.
    void columnsEqualAScan_data()
    {
        QTest::addColumn<int>("frames");
        // Span divided by width gives the rough column width: 1 s over 500 columns is 2 ms, close
        // to the usual step between frames, while 0.05 s over 640 is about 78 µs, so most columns
        // there hold no frame.
        QTest::addColumn<double>("spanSeconds");
        QTest::addColumn<int>("width");
        QTest::newRow("hundreds of frames a column") << 20'000 << 30.0 << 100;
        QTest::newRow("about a frame a column") << 5000 << 1.0 << 500;
        QTest::newRow("many columns a frame") << 3000 << 0.05 << 640;
        QTest::newRow("wrapped store, span beyond it") << 20'000 << 200.0 << 333;
    }
    void columnsEqualAScan()
    {
        QFETCH(int, frames);
        QFETCH(double, spanSeconds);
        QFETCH(int, width);
        constexpr std::size_t capacity = 8192;
        const std::vector<Sample> all = randomFrames(static_cast<std::size_t>(frames), 5);
        const History history = filled(all, capacity);
        const std::vector<Sample> kept = newest(all, capacity);
        const FrameIndex firstHeld = history.frames().first();
        const auto span = static_cast<Microseconds>(spanSeconds * 1e6);

        std::mt19937 random(6);
        // View ends range from the oldest held time to a whole span past the newest, so views also
        // hang over either end of the held frames.
        std::uniform_int_distribution<Microseconds> at(kept.front().time, kept.back().time + span);
        for (int view = 0; view < 20; ++view) {
            const ColumnGrid grid = ColumnGrid::endingAt(at(random), span, width);
            QCOMPARE(grid.columnCount, width);
            std::vector<Column> columns(static_cast<std::size_t>(width));
            history.columns(grid, columns, history.frames().end());
            for (int c = 0; c < width; ++c) {
                const std::int64_t k = grid.firstColumn + c;
                // Finds the first frame at or after the column's start, then the first at or after
                // the next column's start. A frame exactly on a boundary thus belongs to the later
                // column. An empty column still has a checked position: first and end are equal,
                // at the frame that would come next.
                FrameIndex first = firstHeld;
                while (first < history.frames().end() &&
                       kept[static_cast<std::size_t>(first - firstHeld)].time < grid.startOf(k))
                    ++first;
                FrameIndex end = first;
                while (end < history.frames().end() &&
                       kept[static_cast<std::size_t>(end - firstHeld)].time < grid.startOf(k + 1))
                    ++end;
                const Column &column = columns[static_cast<std::size_t>(c)];
                QCOMPARE(column.first, first);
                QCOMPARE(column.end, end);
                QCOMPARE(column.extremes, scanExtremes(kept, firstHeld, first, end));
                // The reverse mapping must agree: each frame's time leads back to the column that
                // holds it.
                for (FrameIndex f = first; f < end; ++f)
                    QCOMPARE(grid.columnOf(kept[static_cast<std::size_t>(f - firstHeld)].time), k);
            }
        }
    }

    // A view that moves by whole columns keeps the columns it shares.
    void gridsOfOneWidthShareColumns()
    {
        const ColumnGrid a = ColumnGrid::endingAt(10'000'000, 10'000'000, 1000);
        // The end moves by 123,457 µs, about 12.3 columns of roughly 10 ms. The grid may shift
        // only by whole columns, by as many as lie between the columns of the two end times.
        const ColumnGrid b = ColumnGrid::endingAt(10'123'457, 10'000'000, 1000);
        QCOMPARE(a.microsecondsPerColumn, b.microsecondsPerColumn);
        QCOMPARE(b.firstColumn - a.firstColumn, b.columnOf(10'123'457) - a.columnOf(10'000'000));
        // The requested end time falls inside the last column, whose own end is exclusive.
        QVERIFY(b.startOf(b.endColumn() - 1) <= 10'123'457 && 10'123'457 < b.end());
        // Starting at a time that is already a column's start must give that same column, not a
        // neighbour.
        const ColumnGrid c = ColumnGrid::startingAt(b.start(), 10'000'000, 1000);
        QCOMPARE(c.firstColumn, b.firstColumn);
    }

    void nearestFrame_data()
    {
        QTest::addColumn<int>("frames");
        QTest::newRow("not yet full") << 200;
        QTest::newRow("wrapped") << 1000;
    }
    void nearestFrame()
    {
        QFETCH(int, frames);
        const std::vector<Sample> all = randomFrames(static_cast<std::size_t>(frames), 7);
        const History history = filled(all, 256);
        const std::vector<Sample> kept = newest(all, 256);
        const FrameIndex firstHeld = history.frames().first();
        // Steps of 337 µs put several query times between ordinary neighbours, and the range runs
        // 5 ms past both ends, where the nearest frame is the oldest or the newest.
        for (Microseconds t = kept.front().time - 5000; t < kept.back().time + 5000; t += 337) {
            FrameIndex best = firstHeld;
            for (std::size_t i = 0; i < kept.size(); ++i)
                if (std::abs(kept[i].time - t) < std::abs(kept[static_cast<std::size_t>(best - firstHeld)].time - t))
                    best = firstHeld + static_cast<FrameIndex>(i);
            const FrameIndex found = history.frames().nearest(t);
            // Distances are compared, not indexes: frames with equal times, or two equally far on
            // either side, are equally right answers.
            QCOMPARE(std::abs(history.frames().time(found) - t),
                     std::abs(kept[static_cast<std::size_t>(best - firstHeld)].time - t));
        }
    }
};

// Supplies main() with a QCoreApplication and no GUI. The .moc include after it is needed because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(HistoryCoreTest)
#include "test_history_core.moc"
