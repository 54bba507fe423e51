#include "analysis/noise/AllanDeviation.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vantrel::noise {

namespace {

constexpr int kPointsPerDecade = 10;

// S_j = y_0 + ... + y_(j-1), in doubles: exact, as the readings are 16-bit
// whole numbers and no sum of them here comes near 2^53.
std::vector<double> runningSums(std::span<const Reading> values)
{
    std::vector<double> sums(values.size() + 1, 0.0);
    for (std::size_t i = 0; i < values.size(); ++i)
        sums[i + 1] = sums[i] + values[i];
    return sums;
}

// Sum over i of (S_(i+2m) - 2 S_(i+m) + S_i)^2 for the `terms` i from `s`,
// in eight running sums, which the compiler turns into vector operations
// (a third of the time of one sum for an hour of frames).
double secondDifferenceSquares(const double *s, std::size_t m, std::size_t terms)
{
    constexpr std::size_t kLanes = 8;
    std::array<double, kLanes> partial{};
    std::size_t i = 0;
    for (; i + kLanes <= terms; i += kLanes)
        for (std::size_t lane = 0; lane < kLanes; ++lane) {
            const double d = s[i + lane + 2 * m] - 2 * s[i + lane + m] + s[i + lane];
            partial[lane] += d * d;
        }
    for (; i < terms; ++i) {
        const double d = s[i + 2 * m] - 2 * s[i + m] + s[i];
        partial[0] += d * d;
    }
    double sum = 0;
    for (const double part : partial)
        sum += part;
    return sum;
}

// Howe, Allan and Barnes's edf of the overlapping estimator for white
// noise, `frames` frames (frames + 1 phase points) averaged m at a time.
double whiteNoiseDegreesOfFreedom(std::size_t frames, std::size_t m)
{
    const double n = static_cast<double>(frames + 1);
    const double md = static_cast<double>(m);
    return (3 * (n - 1) / (2 * md) - 2 * (n - 2) / n) * 4 * md * md / (4 * md * md + 5);
}

// Wilson and Hilferty: the chi-square quantile at the standard normal
// quantile z, for edf degrees of freedom.
double chiSquareQuantile(double z, double edf)
{
    const double spread = 2 / (9 * edf);
    const double base = 1 - spread + z * std::sqrt(spread);
    return edf * base * base * base;
}

AllanPoint pointFrom(double squares, std::size_t terms, double edf, std::size_t m, double sampleRate)
{
    AllanPoint point;
    point.framesAveraged = m;
    point.tau = static_cast<double>(m) / sampleRate;
    const double md = static_cast<double>(m);
    point.deviation = std::sqrt(squares / (2 * md * md * static_cast<double>(terms)));
    point.degreesOfFreedom = edf;
    // Below one degree of freedom the approximation breaks down; the band
    // is then at its widest.
    const double banded = std::max(1.0, edf);
    point.low = point.deviation * std::sqrt(banded / chiSquareQuantile(+1.0, banded));
    point.high = point.deviation * std::sqrt(banded / chiSquareQuantile(-1.0, banded));
    return point;
}

std::optional<AllanPoint> pointOfSums(const std::vector<double> &sums, std::span<const Segment> segments,
                                      double sampleRate, std::size_t m)
{
    double squares = 0;
    std::size_t terms = 0;
    double edf = 0;
    for (const Segment &segment : segments) {
        if (m == 0 || segment.size < 2 * m)
            continue;
        const std::size_t segmentTerms = segment.size - 2 * m + 1;
        squares += secondDifferenceSquares(sums.data() + segment.first, m, segmentTerms);
        terms += segmentTerms;
        edf += whiteNoiseDegreesOfFreedom(segment.size, m);
    }
    if (terms == 0)
        return std::nullopt;
    return pointFrom(squares, terms, edf, m, sampleRate);
}

} // namespace

std::vector<std::size_t> averagingFrames(std::uint64_t framesSpanned)
{
    std::vector<std::size_t> frames;
    const std::uint64_t most = framesSpanned / 10;
    for (int step = 0;; ++step) {
        const auto m =
            static_cast<std::uint64_t>(std::llround(std::pow(10.0, static_cast<double>(step) / kPointsPerDecade)));
        if (m > most)
            return frames;
        if (frames.empty() || frames.back() != m)
            frames.push_back(static_cast<std::size_t>(m));
    }
}

std::optional<AllanPoint> allanPoint(std::span<const Reading> values, std::span<const Segment> segments,
                                     double sampleRate, std::size_t framesAveraged)
{
    return pointOfSums(runningSums(values), segments, sampleRate, framesAveraged);
}

std::vector<AllanPoint> allanDeviation(std::span<const Reading> values, std::span<const Segment> segments,
                                       double sampleRate, std::span<const std::size_t> framesAveraged)
{
    const std::vector<double> sums = runningSums(values);
    std::vector<AllanPoint> curve;
    for (const std::size_t m : framesAveraged)
        if (const std::optional<AllanPoint> point = pointOfSums(sums, segments, sampleRate, m))
            curve.push_back(*point);
    return curve;
}

AllanReadout allanReadout(std::span<const Reading> values, std::span<const Segment> segments, double sampleRate,
                          std::span<const AllanPoint> curve)
{
    AllanReadout readout;
    if (sampleRate > 0)
        readout.atOneSecond =
            allanPoint(values, segments, sampleRate, std::max<std::size_t>(1, std::llround(sampleRate)));
    const auto lowest = std::min_element(
        curve.begin(), curve.end(), [](const AllanPoint &a, const AllanPoint &b) { return a.deviation < b.deviation; });
    if (lowest != curve.end())
        readout.lowest = *lowest;
    return readout;
}

} // namespace vantrel::noise
