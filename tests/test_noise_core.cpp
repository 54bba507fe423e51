// The noise core on made-up frames whose truth is known: the gaps Count
// shows (its wrap included), the sample rate from Count and jittered times,
// a tone's frequency and power, a white floor, and the Allan deviation
// against textbook cases, white noise and a random walk; and that neither
// the spectrum nor the Allan deviation averages across a gap.

#include "analysis/noise/AllanDeviation.h"
#include "analysis/noise/ChannelStatistics.h"
#include "analysis/noise/FrameColumns.h"
#include "analysis/noise/FrameSpacing.h"
#include "analysis/noise/SpectralPeaks.h"
#include "analysis/noise/WelchSpectrum.h"

#include <QTest>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

using namespace vantrel;
using namespace vantrel::noise;

namespace {

// The unit's frame numbers the host received: runs [from, to), in order.
using Runs = QList<QPair<qint64, qint64>>;

// Frames as the host keeps them: Count (the frame number modulo 65536) and
// the time the frame came, late by up to `jitter` microseconds.
struct Frames {
    std::vector<Reading> counts;
    std::vector<std::int64_t> microseconds;
    std::vector<Reading> values;
};

Frames received(const Runs &runs, double rate, int jitter = 0, unsigned seed = 1)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> late(0, jitter);
    Frames frames;
    for (const auto &[from, to] : runs)
        for (qint64 sequence = from; sequence < to; ++sequence) {
            frames.counts.push_back(static_cast<Reading>(sequence % kCountModulus));
            frames.microseconds.push_back(std::llround(1e6 * static_cast<double>(sequence) / rate) + late(random));
        }
    return frames;
}

Runs oneRun(qint64 frames)
{
    return {{0, frames}};
}

// Runs of random lengths up to `longest` frames with 1 to `mostLost` frames
// lost between them, `frames` received in all.
Runs runsWithLosses(qint64 frames, qint64 longest, qint64 mostLost, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<qint64> length(1, longest);
    std::uniform_int_distribution<qint64> lost(1, mostLost);
    Runs runs;
    qint64 next = 0;
    for (qint64 kept = 0; kept < frames;) {
        const qint64 run = std::min(length(random), frames - kept);
        runs.append({next, next + run});
        kept += run;
        next += run + lost(random);
    }
    return runs;
}

// A reading made of what a test asks for, rounded as the unit's converter
// rounds: around 30000, so that nothing a test adds goes below 0.
struct Signal {
    double toneHertz = 0;
    double toneAmplitude = 0;
    double noise = 0;         // standard deviation, counts
    double walk = 0;          // counts/sqrt(s)
    double stepAtEachGap = 0; // counts added after each gap
    double drift = 0;         // counts a frame
};

void play(Frames &frames, const Signal &signal, double rate, unsigned seed = 7)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> normal;
    double walked = 0;
    double stepped = 0;
    frames.values.clear();
    for (std::size_t i = 0; i < frames.counts.size(); ++i) {
        if (i > 0 && (frames.counts[i] - frames.counts[i - 1] + kCountModulus) % kCountModulus != 1)
            stepped += signal.stepAtEachGap;
        const double t = static_cast<double>(frames.microseconds[i]) * 1e-6;
        walked += signal.walk * normal(random) / std::sqrt(rate);
        const double value = 30000 + stepped + walked + signal.drift * static_cast<double>(i) +
                             signal.toneAmplitude * std::sin(2 * std::numbers::pi * signal.toneHertz * t) +
                             signal.noise * normal(random);
        frames.values.push_back(static_cast<Reading>(std::lround(value)));
    }
}

double decibels(double ratio)
{
    return 10 * std::log10(ratio);
}

} // namespace

class NoiseCoreTest : public QObject {
    Q_OBJECT
private slots:
    // Every frame Count says is missing is counted, none invented, the
    // wrap at 65535 included, and each gap splits the frames.
    void gaps_data()
    {
        QTest::addColumn<Runs>("runs");
        QTest::addColumn<int>("segments");
        QTest::addColumn<qint64>("lost");
        QTest::newRow("no gap") << Runs{{100, 200}} << 1 << 0LL;
        QTest::newRow("across the wrap, none lost") << Runs{{65530, 65545}} << 1 << 0LL;
        QTest::newRow("one lost") << Runs{{5, 8}, {9, 12}} << 2 << 1LL;
        QTest::newRow("two lost across the wrap (65535 and 0)") << Runs{{65530, 65535}, {65537, 65540}} << 2 << 2LL;
        QTest::newRow("the frame counted 0 lost") << Runs{{65530, 65536}, {65537, 65540}} << 2 << 1LL;
        QTest::newRow("the first frame after the wrap received") << Runs{{65530, 65535}, {65536, 65540}} << 2 << 1LL;
        QTest::newRow("three gaps, one on each side of the wrap")
            << Runs{{65500, 65510}, {65520, 65535}, {65536, 65600}, {65601, 65602}} << 4 << 12LL;
        QTest::newRow("an outage longer than the count's wrap (70000 frames)")
            << Runs{{10, 20}, {70020, 70030}} << 2 << 70000LL;
        QTest::newRow("65535 lost: the same count again") << Runs{{10, 20}, {65555, 65560}} << 2 << 65535LL;
        QTest::newRow("the same frame twice: split, none lost") << Runs{{0, 9}, {8, 12}} << 2 << 0LL;
        const Runs many = runsWithLosses(300'000, 2000, 5, 3);
        qint64 lost = 0;
        for (qsizetype i = 1; i < many.size(); ++i)
            lost += many[i].first - many[i - 1].second;
        QTest::newRow("300,000 frames over four wraps, losses of 1 to 5 frames")
            << many << static_cast<int>(many.size()) << lost;
    }
    void gaps()
    {
        QFETCH(Runs, runs);
        QFETCH(int, segments);
        QFETCH(qint64, lost);
        const Frames frames = received(runs, 250, 900);
        const FrameSpacing spacing = frameSpacing(frames.counts, frames.microseconds);
        QCOMPARE(spacing.framesLost, static_cast<std::uint64_t>(lost));
        QCOMPARE(spacing.segments.size(), static_cast<std::size_t>(segments));
        QCOMPARE(spacing.framesSpanned, static_cast<std::uint64_t>(runs.back().second - runs.front().first));
        // Each segment is one run (a repeated frame starts one of its own).
        std::size_t first = 0;
        for (qsizetype i = 0; i < runs.size() && segments == runs.size(); ++i) {
            const auto size = static_cast<std::size_t>(runs[i].second - runs[i].first);
            QCOMPARE(spacing.segments[static_cast<std::size_t>(i)], (Segment{first, size}));
            first += size;
        }
    }

    // The rate from Count and the host's times, within 0.1 %, however the
    // host's scheduling delays each frame and whatever was lost.
    void sampleRate_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("jitter");
        QTest::addColumn<Runs>("runs");
        QTest::newRow("250 Hz for 10 s, late by up to 0.9 ms") << 250.0 << 900 << oneRun(2500);
        QTest::newRow("line rate for 4 s, late by up to 2 ms") << 523.6 << 2000 << oneRun(2094);
        QTest::newRow("50 Hz for 2 s, late by up to 5 ms") << 50.0 << 5000 << oneRun(100);
        QTest::newRow("150 Hz with losses") << 150.0 << 900 << runsWithLosses(3000, 100, 20, 5);
        QTest::newRow("line rate across an outage longer than the wrap")
            << 523.6 << 900 << Runs{{0, 1000}, {100'000, 101'000}};
    }
    void sampleRate()
    {
        QFETCH(double, rate);
        QFETCH(int, jitter);
        QFETCH(Runs, runs);
        const Frames frames = received(runs, rate, jitter);
        const double found = frameSpacing(frames.counts, frames.microseconds).sampleRate;
        qInfo("%.4f frames/s, off by %+.4f %%", found, 100 * (found / rate - 1));
        QVERIFY2(std::abs(found / rate - 1) < 1e-3, qPrintable(QStringLiteral("%1 frames/s").arg(found, 0, 'f', 4)));
    }

    void statistics()
    {
        const std::vector<Reading> values{3, 5, 7, 9, 1};
        const ChannelStatistics found = channelStatistics(values);
        QCOMPARE(found.frames, std::size_t{5});
        QCOMPARE(found.mean, 5.0);
        QCOMPARE(found.standardDeviation, std::sqrt(10.0)); // (4 + 0 + 4 + 16 + 16) / 4
        QCOMPARE(found.least, 1);
        QCOMPARE(found.greatest, 9);
        QCOMPARE(channelStatistics(std::vector<Reading>{4}).standardDeviation, 0.0);
    }

    void defaultSegmentLength_data()
    {
        QTest::addColumn<Runs>("runs");
        QTest::addColumn<int>("length"); // 0: none
        QTest::newRow("2^20 frames: the longest by default") << oneRun(1 << 20) << 4096;
        QTest::newRow("2,000 frames: eight windows of 256") << oneRun(2000) << 256;
        QTest::newRow("100 frames: one of 64 at least") << oneRun(100) << 64;
        QTest::newRow("gaps every 50 frames: none fits") << Runs{{0, 50}, {51, 100}, {101, 150}} << 0;
    }
    void defaultSegmentLength()
    {
        QFETCH(Runs, runs);
        QFETCH(int, length);
        const Frames frames = received(runs, 250);
        const std::optional<std::size_t> found =
            noise::defaultSegmentLength(frameSpacing(frames.counts, frames.microseconds).segments);
        QCOMPARE(found.value_or(0), static_cast<std::size_t>(length));
    }

    // A tone recovered within one bin, its power (A^2 / 2) within 0.1 dB,
    // wherever it falls between bins.
    void tone_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("length");
        QTest::addColumn<double>("bin"); // where the tone falls, in bins
        QTest::addColumn<double>("amplitude");
        QTest::addColumn<double>("noise");
        QTest::addColumn<Runs>("runs");
        QTest::newRow("on a bin") << 250.0 << 4096 << 300.0 << 100.0 << 0.0 << oneRun(1 << 18);
        QTest::newRow("halfway between bins") << 250.0 << 4096 << 300.5 << 100.0 << 0.0 << oneRun(1 << 18);
        QTest::newRow("a quarter off, in noise") << 250.0 << 4096 << 1000.25 << 30.0 << 5.0 << oneRun(1 << 18);
        QTest::newRow("short windows, in noise") << 100.0 << 256 << 20.5 << 20.0 << 3.0 << oneRun(20'000);
        QTest::newRow("12.5 Hz at line rate, in noise")
            << 523.6 << 4096 << 12.5 * 4096 / 523.6 << 40.0 << 3.0 << oneRun(200'000);
        QTest::newRow("with losses") << 250.0 << 1024 << 100.3 << 50.0 << 2.0 << runsWithLosses(200'000, 5000, 3, 9);
    }
    void tone()
    {
        QFETCH(double, rate);
        QFETCH(int, length);
        QFETCH(double, bin);
        QFETCH(double, amplitude);
        QFETCH(double, noise);
        QFETCH(Runs, runs);
        const double hertz = bin * rate / length;
        Frames frames = received(runs, rate);
        play(frames, {.toneHertz = hertz, .toneAmplitude = amplitude, .noise = noise}, rate);
        const FrameSpacing spacing = frameSpacing(frames.counts, frames.microseconds);
        const Spectrum spectrum =
            welchSpectrum(frames.values, spacing.segments, spacing.sampleRate, static_cast<std::size_t>(length));
        const std::vector<SpectralPeak> peaks = strongestPeaks(spectrum);
        QVERIFY(!peaks.empty());
        const SpectralPeak &peak = peaks.front();
        const double error = decibels(peak.power / (amplitude * amplitude / 2));
        qInfo("tone %.4f Hz found at %.4f Hz (bin %.3f Hz), power off by %+.4f dB", hertz, peak.frequency,
              spectrum.binWidth, error);
        QVERIFY(std::abs(peak.frequency - hertz) <= spectrum.binWidth);
        QVERIFY(std::abs(error) <= 0.1);
        QVERIFY(std::abs(peak.amplitude() / amplitude - 1) < 0.012);
    }

    // White noise of standard deviation s lies at 2 s^2 / fs, within 5 %,
    // and shows no peak; a step at each gap changes nothing, as no window
    // spans one.
    void whiteFloor_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<double>("sigma");
        QTest::addColumn<int>("length");
        QTest::addColumn<double>("step");
        QTest::addColumn<Runs>("runs");
        QTest::newRow("250 Hz, 4096-frame windows") << 250.0 << 10.0 << 4096 << 0.0 << oneRun(1 << 18);
        QTest::newRow("line rate, 512-frame windows") << 523.6 << 3.0 << 512 << 0.0 << oneRun(100'000);
        QTest::newRow("50 Hz with losses, 256-frame windows")
            << 50.0 << 20.0 << 256 << 0.0 << runsWithLosses(100'000, 3000, 10, 11);
        QTest::newRow("a step of 5000 counts at every gap")
            << 250.0 << 10.0 << 1024 << 5000.0 << runsWithLosses(200'000, 5000, 2, 13);
    }
    void whiteFloor()
    {
        QFETCH(double, rate);
        QFETCH(double, sigma);
        QFETCH(int, length);
        QFETCH(double, step);
        QFETCH(Runs, runs);
        Frames frames = received(runs, rate);
        play(frames, {.noise = sigma, .stepAtEachGap = step}, rate);
        const FrameSpacing spacing = frameSpacing(frames.counts, frames.microseconds);
        const Spectrum spectrum =
            welchSpectrum(frames.values, spacing.segments, spacing.sampleRate, static_cast<std::size_t>(length));
        double sum = 0;
        for (std::size_t k = 1; k + 1 < spectrum.density.size(); ++k)
            sum += spectrum.density[k];
        const double floor = sum / static_cast<double>(spectrum.density.size() - 2);
        const double expected = 2 * sigma * sigma / rate;
        qInfo("floor %.6g counts^2/Hz, expected %.6g: off by %+.3f %%", floor, expected, 100 * (floor / expected - 1));
        QVERIFY(std::abs(floor / expected - 1) < 0.05);
        QVERIFY(strongestPeaks(spectrum).empty());
    }

    // Textbook values: a constant, a square wave, a drift D (D tau / sqrt 2),
    // a worked series and a sine (A sin^2(pi f tau) / (pi f tau)).
    void allanTextbook_data()
    {
        QTest::addColumn<QList<int>>("values");
        QTest::addColumn<int>("m");
        QTest::addColumn<double>("expected");
        QList<int> constant(1000, 512);
        QList<int> square;
        QList<int> ramp;
        for (int i = 0; i < 10'000; ++i) {
            square << (i % 2 == 0 ? 0 : 2);
            ramp << i;
        }
        // Over whole periods of the terms (2m - 1 + 10 periods of frames),
        // so that the mean square of the sine's differences is exact.
        const double amplitude = 10000; // so that rounding to counts is lost in the tolerance
        const auto sine = [&](int m) {
            QList<int> values;
            for (int i = 0; i < 2 * m - 1 + 10'000; ++i)
                values << static_cast<int>(
                    std::lround(20000 + amplitude * std::sin(2 * std::numbers::pi * i / 1000.0)));
            return values;
        };
        const auto sineAdev = [&](int m) {
            const double x = std::numbers::pi * m / 1000.0;
            return amplitude * std::sin(x) * std::sin(x) / x;
        };
        QTest::newRow("constant, m = 1") << constant << 1 << 0.0;
        QTest::newRow("constant, m = 50") << constant << 50 << 0.0;
        QTest::newRow("square wave 0, 2, m = 1: sqrt 2") << square << 1 << std::sqrt(2.0);
        QTest::newRow("square wave 0, 2, m = 2: 0") << square << 2 << 0.0;
        QTest::newRow("drift of 1 a frame, m = 1") << ramp << 1 << 1 / std::sqrt(2.0);
        QTest::newRow("drift of 1 a frame, m = 37") << ramp << 37 << 37 / std::sqrt(2.0);
        QTest::newRow("1 2 3 5 8, m = 1: sqrt(15 / 8)") << QList<int>{1, 2, 3, 5, 8} << 1 << std::sqrt(15.0 / 8);
        QTest::newRow("1 2 3 5 8, m = 2: sqrt(89 / 16)") << QList<int>{1, 2, 3, 5, 8} << 2 << std::sqrt(89.0 / 16);
        for (const int m : {100, 250, 500, 700, 1000})
            QTest::addRow("sine of 1000 frames, m = %d", m) << sine(m) << m << sineAdev(m);
    }
    void allanTextbook()
    {
        QFETCH(QList<int>, values);
        QFETCH(int, m);
        QFETCH(double, expected);
        const std::vector<Reading> readings(values.begin(), values.end());
        const Segment whole{0, readings.size()};
        const std::optional<AllanPoint> point = allanPoint(readings, {&whole, 1}, 100.0, static_cast<std::size_t>(m));
        QVERIFY(point);
        QCOMPARE(point->tau, m / 100.0);
        qInfo("ADEV %.6f, expected %.6f", point->deviation, expected);
        QVERIFY(std::abs(point->deviation - expected) <= 1e-3 * expected + 0.01);
    }

    // White noise: within 5 % of s / sqrt(tau fs) from 10 frames to a
    // thousandth of the record, with or without gaps (a step at each
    // changing nothing).
    void allanWhite_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<double>("sigma");
        QTest::addColumn<double>("step");
        QTest::addColumn<Runs>("runs");
        QTest::newRow("250 Hz, 2^20 frames") << 250.0 << 10.0 << 0.0 << oneRun(1 << 20);
        QTest::newRow("line rate, 1,000,000 frames") << 523.6 << 3.0 << 0.0 << oneRun(1'000'000);
        QTest::newRow("with losses and a step of 5000 counts at each")
            << 250.0 << 10.0 << 5000.0 << runsWithLosses(1'000'000, 200'000, 3, 17);
    }
    void allanWhite()
    {
        QFETCH(double, rate);
        QFETCH(double, sigma);
        QFETCH(double, step);
        QFETCH(Runs, runs);
        Frames frames = received(runs, rate);
        play(frames, {.noise = sigma, .stepAtEachGap = step}, rate);
        const FrameSpacing spacing = frameSpacing(frames.counts, frames.microseconds);
        const std::vector<std::size_t> m = noise::averagingFrames(spacing.framesSpanned);
        const std::vector<AllanPoint> curve = allanDeviation(frames.values, spacing.segments, spacing.sampleRate, m);
        QVERIFY(curve.size() > 30);
        int checked = 0;
        double worst = 0;
        for (const AllanPoint &point : curve) {
            const double expected = sigma / std::sqrt(point.tau * rate);
            QVERIFY(point.low < point.deviation && point.deviation < point.high);
            if (point.framesAveraged < 10 || point.framesAveraged > spacing.framesSpanned / 1000)
                continue;
            const double error = point.deviation / expected - 1;
            worst = std::max(worst, std::abs(error));
            QVERIFY2(std::abs(error) < 0.05,
                     qPrintable(QStringLiteral("tau %1 s: off by %2 %%").arg(point.tau).arg(100 * error, 0, 'f', 2)));
            ++checked;
        }
        qInfo("%d points from 10 frames to a thousandth: worst %.2f %%", checked, 100 * worst);
        QVERIFY(checked >= 20);
        // The white-noise level read at tau = 1 s.
        const AllanReadout readout = allanReadout(frames.values, spacing.segments, spacing.sampleRate, curve);
        QVERIFY(readout.atOneSecond);
        QVERIFY(std::abs(readout.atOneSecond->deviation / (sigma / std::sqrt(rate)) - 1) < 0.05);
    }

    // The band is as wide as the estimate's own scatter: over 300 records
    // of white noise, the truth lies within the one-sigma band of about
    // 68 % of them, from short averaging times to a tenth of the record.
    void allanBand_data()
    {
        QTest::addColumn<int>("m");
        QTest::addColumn<Runs>("runs");
        QTest::newRow("m = 10") << 10 << oneRun(20'000);
        QTest::newRow("m = 500") << 500 << oneRun(20'000);
        QTest::newRow("m = 2000, a tenth of the record") << 2000 << oneRun(20'000);
        QTest::newRow("m = 500, over four segments") << 500 << runsWithLosses(20'000, 5000, 3, 19);
    }
    void allanBand()
    {
        QFETCH(int, m);
        QFETCH(Runs, runs);
        const double rate = 100;
        const double sigma = 10;
        const double expected = sigma / std::sqrt(m);
        int inBand = 0;
        const int records = 300;
        for (int record = 0; record < records; ++record) {
            Frames frames = received(runs, rate);
            play(frames, {.noise = sigma}, rate, static_cast<unsigned>(record));
            const FrameSpacing spacing = frameSpacing(frames.counts, frames.microseconds);
            const std::optional<AllanPoint> point =
                allanPoint(frames.values, spacing.segments, rate, static_cast<std::size_t>(m));
            QVERIFY(point);
            if (point->low <= expected && expected <= point->high)
                ++inBand;
        }
        qInfo("the truth in the band in %d of %d records", inBand, records);
        QVERIFY(std::abs(static_cast<double>(inBand) / records - 0.683) < 0.1);
    }

    // A random walk climbs as sqrt(tau): a fitted log-log slope of +1/2, at
    // K sqrt(tau / 3), from 1 s to a hundredth of the record; and the lowest
    // point of white noise plus a walk sits near where the two meet.
    void allanRandomWalk_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<double>("walk"); // counts/sqrt(s)
        QTest::addColumn<double>("sigma");
        QTest::addColumn<unsigned>("seed");
        for (const unsigned seed : {1u, 2u, 3u})
            QTest::addRow("250 Hz, seed %u", seed) << 250.0 << 2.0 << 1.0 << seed;
        QTest::newRow("line rate") << 523.6 << 1.0 << 2.0 << 7u;
    }
    void allanRandomWalk()
    {
        QFETCH(double, rate);
        QFETCH(double, walk);
        QFETCH(double, sigma);
        QFETCH(unsigned, seed);
        Frames frames = received(oneRun(1 << 20), rate);
        play(frames, {.noise = sigma, .walk = walk}, rate, seed);
        const FrameSpacing spacing = frameSpacing(frames.counts, frames.microseconds);
        const std::vector<AllanPoint> curve = allanDeviation(frames.values, spacing.segments, spacing.sampleRate,
                                                             noise::averagingFrames(spacing.framesSpanned));
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        int n = 0;
        double worst = 0;
        for (const AllanPoint &point : curve) {
            if (point.tau < 1 || point.framesAveraged > spacing.framesSpanned / 100)
                continue;
            const double x = std::log10(point.tau);
            const double y = std::log10(point.deviation);
            sx += x, sy += y, sxx += x * x, sxy += x * y, ++n;
            worst = std::max(worst, std::abs(point.deviation / (walk * std::sqrt(point.tau / 3)) - 1));
        }
        const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
        qInfo("slope %.3f over %d points; level off by %.1f %% at worst", slope, n, 100 * worst);
        QVERIFY(n >= 10);
        QVERIFY(std::abs(slope - 0.5) < 0.1);
        QVERIFY(worst < 0.25);
        // White noise and the walk meet where s / sqrt(tau fs) = K sqrt(tau / 3).
        const double crossing = std::sqrt(3.0) * sigma / (walk * std::sqrt(rate));
        const AllanReadout readout = allanReadout(frames.values, spacing.segments, spacing.sampleRate, curve);
        QVERIFY(readout.lowest);
        QVERIFY(readout.lowest->tau > crossing / 3 && readout.lowest->tau < crossing * 3);
    }

    // The curve's averaging times: about ten a decade, from one frame to a
    // tenth of the span.
    void averagingTimes()
    {
        const std::vector<std::size_t> m = noise::averagingFrames(1'885'000);
        QCOMPARE(m.front(), std::size_t{1});
        QVERIFY(m.back() <= 188'500 && m.back() > 188'500 / 1.3);
        QVERIFY(std::is_sorted(m.begin(), m.end()));
        QVERIFY(m.size() > 45 && m.size() < 56);
        QVERIFY(noise::averagingFrames(9).empty());
    }

    // The columns hold what was appended, channel by channel.
    void frameColumns()
    {
        FrameColumns columns;
        Readings readings{};
        for (int k = 0; k < kChannelCount; ++k)
            readings[static_cast<std::size_t>(k)] = 10 * k;
        columns.append(5, readings);
        readings[4] = 7;
        columns.append(9, readings);
        QCOMPARE(columns.size(), std::size_t{2});
        QCOMPARE(columns.microseconds()[1], std::int64_t{9});
        QCOMPARE(columns.channel(4)[0], 40);
        QCOMPARE(columns.channel(4)[1], 7);
        QCOMPARE(columns.counts()[1], 0);
    }
};

QTEST_GUILESS_MAIN(NoiseCoreTest)
#include "test_noise_core.moc"
