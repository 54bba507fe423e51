// The noise analyses on long spans of frames made up in memory (white noise
// on a slow random walk, at the line rate): the spectrum of one channel of
// 2^20 frames (Welch, 4096-frame windows), and the Allan deviation of an
// hour at the line rate (1,885,000 frames) for the nine channels besides
// Count, its whole curve and its read-outs. Each is timed over several runs;
// prints the median and the slowest.

#include "analysis/noise/AllanDeviation.h"
#include "analysis/noise/FrameColumns.h"
#include "analysis/noise/FrameSpacing.h"
#include "analysis/noise/SpectralPeaks.h"
#include "analysis/noise/WelchSpectrum.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace vantrel;
using namespace vantrel::noise;
using Clock = std::chrono::steady_clock;

// At this rate the default 1,885,000 frames last 1,885,000 / 523.6 = about 3600 s, the hour named
// in the usage text.
constexpr double kLineRate = 523.6;

// Builds all channels frame by frame in one pass; channel 0 carries the running count and the
// others noise around 512.
FrameColumns madeUpFrames(std::size_t frames)
{
    // A fixed seed gives the same frames on every start, so timings from two builds are taken on
    // the same data.
    std::mt19937 random(1);
    std::normal_distribution<double> normal;
    FrameColumns columns;
    columns.reserve(frames);
    std::array<double, kChannelCount> walked{};
    for (std::size_t i = 0; i < frames; ++i) {
        Readings readings{};
        // The count wraps at kCountModulus and never skips, so the made-up run has no lost frames.
        readings[0] = static_cast<Reading>(i % kCountModulus);
        for (std::size_t k = 1; k < readings.size(); ++k) {
            // Each channel keeps its own walk from frame to frame. Its spread grows with the
            // square root of the frame count: after 1,885,000 frames it is about 0.05 * 1373 = 69
            // around 512.
            walked[k] += 0.05 * normal(random);
            readings[k] = static_cast<Reading>(std::lround(512 + walked[k] + 3 * normal(random)));
        }
        // Each time is worked out from the index rather than by adding a rounded step, so rounding
        // errors don't pile up: frame 1 is at 1910 us, but frame 1000 is at 1909855 us, not
        // 1910000.
        columns.append(std::llround(1e6 * static_cast<double>(i) / kLineRate), readings);
    }
    return columns;
}

struct Timing {
    double medianMs = 0;
    double slowestMs = 0;
};

// Needs at least one run, because the median and the slowest are both read from the sorted times.
Timing timed(int runs, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const auto started = Clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    }
    std::sort(times.begin(), times.end());
    // With 5 runs this takes the third fastest; with an even number, the upper of the two middle
    // ones.
    return {times[times.size() / 2], times.back()};
}

int usage()
{
    std::fputs("Usage: bench_noise [--spectrum-frames N] [--adev-frames N] [--runs R]\n"
               "Times the spectrum of one channel of N frames (default 1048576) and the Allan\n"
               "deviation of nine channels of N frames (default 1885000: an hour at the line\n"
               "rate), R runs each (default 5); prints the median and the slowest.\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    std::size_t spectrumFrames = std::size_t{1} << 20;
    std::size_t adevFrames = 1'885'000;
    int runs = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (i + 1 == argc)
            return usage();
        // Steps past the value, so the loop moves on by whole pairs. Text that is not a number
        // gives 0 and is turned away together with a real 0.
        const unsigned long long value = std::strtoull(argv[++i], nullptr, 10);
        if (value == 0)
            return usage();
        if (option == "--spectrum-frames")
            spectrumFrames = value;
        else if (option == "--adev-frames")
            adevFrames = value;
        else if (option == "--runs")
            runs = static_cast<int>(value);
        else
            return usage();
    }

    // Made once, outside the timing, and long enough for both analyses: each takes its frames from
    // the front with first(), which must not ask for more than there are.
    const FrameColumns frames = madeUpFrames(std::max(spectrumFrames, adevFrames));
    double checksum = 0; // uses each result, so none of the work can be left out

    const std::span<const Reading> oneChannel = frames.channel(4).first(spectrumFrames);
    // The spacing is worked out inside the timed work, so its cost counts in each run.
    const Timing spectrum = timed(runs, [&] {
        const FrameSpacing spacing =
            frameSpacing(frames.counts().first(spectrumFrames), frames.microseconds().first(spectrumFrames));
        const Spectrum density = welchSpectrum(oneChannel, spacing.segments, spacing.sampleRate,
                                               defaultSegmentLength(spacing.segments).value_or(kSegmentLengths[0]));
        checksum += density.density[1] + static_cast<double>(strongestPeaks(density).size());
    });
    std::printf("spectrum of %zu frames of one channel (Welch, 4096-frame windows, peaks): median %.1f ms, "
                "slowest %.1f ms\n",
                spectrumFrames, spectrum.medianMs, spectrum.slowestMs);

    const Timing allan = timed(runs, [&] {
        const FrameSpacing spacing =
            frameSpacing(frames.counts().first(adevFrames), frames.microseconds().first(adevFrames));
        // All nine channels share the count and time columns, so one spacing and one set of
        // averaging lengths serve them all.
        const std::vector<std::size_t> m = averagingFrames(spacing.framesSpanned);
        // Starts at 1 to leave out channel 0, the count.
        for (std::size_t k = 1; k < kChannelCount; ++k) {
            const std::span<const Reading> values = frames.channel(k).first(adevFrames);
            const std::vector<AllanPoint> curve = allanDeviation(values, spacing.segments, spacing.sampleRate, m);
            const AllanReadout readout = allanReadout(values, spacing.segments, spacing.sampleRate, curve);
            checksum += curve.back().deviation + readout.lowest->deviation;
        }
    });
    std::printf("Allan deviation of %zu frames of nine channels (%zu averaging times each, read-outs): median "
                "%.1f ms, slowest %.1f ms\n",
                adevFrames, averagingFrames(adevFrames).size(), allan.medianMs, allan.slowestMs);
    // The sum grows with each run, so it can only be compared between starts with the same
    // options.
    std::printf("(checksum %g)\n", checksum);
    return 0;
}
