// The history on its own, offscreen: what appending a frame costs, the
// memory an hour of frames takes, one paint of the whole hour, and a live
// chart's paints when it moves what it drew against a full redraw each time.

#include "history/ChartWidget.h"
#include "history/RunHistory.h"
#include "tests/support/ProcessFigures.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string_view>
#include <vector>

namespace vantrel::bench {

namespace {

constexpr double kLineRateFramesPerSecond = 115200.0 / 10.0 / kFrameLength;
constexpr auto kFrameInterval = std::chrono::microseconds(1910);
constexpr std::int64_t kHourOfFrames = 1'885'000;
constexpr int kWidth = 1000;
constexpr int kHeight = 600;

// Readings that sway, as the simulated unit's do, with the count running on.
Readings swaying(std::int64_t i)
{
    Readings readings;
    readings[0] = static_cast<Reading>(i & 0xFFFF);
    for (std::size_t k = 1; k < readings.size(); ++k)
        readings[k] = static_cast<Reading>(512 + 400 * std::sin(static_cast<double>(i) / (200.0 + 37.0 * k)));
    return readings;
}

class Feeder {
public:
    explicit Feeder(history::RunHistory &history) : m_history(history) { m_history.startRun(); }
    void add(std::int64_t frames)
    {
        for (std::int64_t i = 0; i < frames; ++i, ++m_next)
            m_history.receive({swaying(m_next), m_start + m_next * kFrameInterval});
    }

private:
    history::RunHistory &m_history;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::int64_t m_next = 0;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void appendCost()
{
    // The frames are made first: only the append is timed.
    std::vector<Readings> frames;
    for (std::int64_t i = 0; i < 65536; ++i)
        frames.push_back(swaying(i));
    history::RunHistory history;
    history.startRun();
    const auto start = std::chrono::steady_clock::now();
    constexpr std::int64_t kAppends = 3 * static_cast<std::int64_t>(history::FrameStore::kDefaultCapacity);
    QElapsedTimer timer;
    timer.start();
    for (std::int64_t i = 0; i < kAppends; ++i)
        history.receive({frames[static_cast<std::size_t>(i & 0xFFFF)], start + i * kFrameInterval});
    const double ns = static_cast<double>(timer.nsecsElapsed()) / static_cast<double>(kAppends);
    std::printf("append: %.1f ns a frame over %lld frames (wrapping the store twice)\n", ns,
                static_cast<long long>(kAppends));
    std::printf("append at line rate: %.4f %% of one core\n", ns * kLineRateFramesPerSecond / 1e7);
    std::printf("append at 880,000 frames/s: %.2f %% of one core\n", ns * 880'000 / 1e7);
}

void memory()
{
    const qint64 before = test::ownMemory().residentKiB;
    history::RunHistory history;
    Feeder feeder(history);
    const qint64 empty = test::ownMemory().residentKiB;
    feeder.add(kHourOfFrames);
    const qint64 hour = test::ownMemory().residentKiB;
    feeder.add(static_cast<std::int64_t>(history::FrameStore::kDefaultCapacity) - kHourOfFrames);
    const qint64 full = test::ownMemory().residentKiB;
    feeder.add(2 * static_cast<std::int64_t>(history::FrameStore::kDefaultCapacity));
    const qint64 later = test::ownMemory().residentKiB;
    std::printf("resident KiB above the process without a history: empty %lld, an hour (%lld frames) %lld, "
                "full %lld, after twice as many more %lld\n",
                static_cast<long long>(empty - before), static_cast<long long>(kHourOfFrames),
                static_cast<long long>(hour - before), static_cast<long long>(full - before),
                static_cast<long long>(later - before));
}

// Milliseconds for each paint of `chart`, `after` each time before it.
template <typename Before>
std::vector<double> paints(history::ChartWidget &chart, int count, Before before)
{
    std::vector<double> times;
    QPixmap target(chart.size());
    for (int i = 0; i < count; ++i) {
        before(i);
        QElapsedTimer timer;
        timer.start();
        chart.render(&target);
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    return times;
}

void wholeHourPaint()
{
    history::RunHistory history;
    Feeder(history).add(kHourOfFrames);
    history::ChartWidget chart(history);
    chart.resize(kWidth, kHeight);
    chart.setSpan(history::ChartWidget::kWholeHistory);
    chart.show();
    // A height that changes each time: nothing drawn can be kept.
    const std::vector<double> times = paints(chart, 21, [&](int i) { chart.resize(kWidth, kHeight + (i % 2)); });
    std::printf("one paint of the whole hour, %d x %d: median %.2f ms, worst %.2f ms (21 paints)\n", kWidth, kHeight,
                median(times), *std::max_element(times.begin(), times.end()));
}

// The chart, with the time each of its paints takes.
class TimedChart : public history::ChartWidget {
public:
    using ChartWidget::ChartWidget;
    std::vector<double> times;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QElapsedTimer timer;
        timer.start();
        ChartWidget::paintEvent(event);
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
};

// Feeds 1/30 s of frames at a time, as the live chart paints at most 30
// times a second, and waits for each paint they bring; `redrawAll` asks for
// the whole chart each time, as a chart that keeps nothing would paint.
std::vector<double> livePaints(bool redrawAll)
{
    history::RunHistory history;
    Feeder feeder(history);
    feeder.add(20 * 524); // 20 s of frames
    TimedChart chart(history);
    chart.resize(kWidth, kHeight);
    chart.setSpan(10'000'000);
    chart.show();
    const int framesPerPaint = static_cast<int>(kLineRateFramesPerSecond / 30);
    std::vector<double> measured;
    for (int i = 0; i < 120; ++i) {
        const std::size_t before = chart.times.size();
        feeder.add(framesPerPaint);
        if (redrawAll)
            chart.update();
        while (chart.times.size() == before)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (i >= 20) // the first paints set things up
            measured.push_back(chart.times.back());
    }
    return measured;
}

void livePaints()
{
    for (const bool redrawAll : {false, true}) {
        const std::vector<double> times = livePaints(redrawAll);
        std::printf("live paint, span 10 s, %d x %d, %s: median %.2f ms, worst %.2f ms (%zu paints)\n", kWidth, kHeight,
                    redrawAll ? "redrawn in full" : "moving what was drawn", median(times),
                    *std::max_element(times.begin(), times.end()), times.size());
    }
}

} // namespace

} // namespace vantrel::bench

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string_view part = argc > 1 ? argv[1] : "all";
    if (part == "--help") {
        std::puts("Usage: bench_history [all|append|memory|paint]");
        return 0;
    }
    if (part == "all" || part == "append")
        vantrel::bench::appendCost();
    if (part == "all" || part == "memory")
        vantrel::bench::memory();
    if (part == "all" || part == "paint") {
        vantrel::bench::wholeHourPaint();
        vantrel::bench::livePaints();
    }
    return 0;
}
