#include "analysis/noise/FrameSpacing.h"

#include <algorithm>
#include <cmath>

namespace vantrel::noise {

namespace {

std::uint32_t countStep(Reading previous, Reading next)
{
    return static_cast<std::uint32_t>(next - previous) % kCountModulus;
}

// Frames a second over the steps of one count, leaving out any that took
// ten times the median (the host held up): a first guess, good enough to
// count the wraps an outage hid.
double rateOverSingleSteps(std::span<const Reading> counts, std::span<const std::int64_t> microseconds)
{
    std::vector<std::int64_t> intervals;
    for (std::size_t i = 1; i < counts.size(); ++i)
        if (countStep(counts[i - 1], counts[i]) == 1)
            intervals.push_back(microseconds[i] - microseconds[i - 1]);
    if (intervals.empty())
        return 0.0;
    std::vector<std::int64_t> sorted = intervals;
    const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
    std::nth_element(sorted.begin(), middle, sorted.end());
    const std::int64_t longest = 10 * std::max<std::int64_t>(*middle, 1);
    std::uint64_t steps = 0;
    std::int64_t elapsed = 0;
    for (const std::int64_t interval : intervals)
        if (interval <= longest) {
            ++steps;
            elapsed += interval;
        }
    return elapsed > 0 ? 1e6 * static_cast<double>(steps) / static_cast<double>(elapsed) : 0.0;
}

// The frames a step of the count stands for: d + 65536 k, with k the whole
// wraps that bring it nearest to what the time passed says. A step of 0
// (k = 0) is the same count again: a frame repeated, none lost.
std::uint64_t framesStepped(std::uint32_t countStepped, double secondsPassed, double rateGuess)
{
    const double expected = secondsPassed * rateGuess;
    const double wraps = std::max(0.0, std::round((expected - countStepped) / kCountModulus));
    return countStepped + static_cast<std::uint64_t>(wraps) * kCountModulus;
}

// Least squares slope of frame number x against time y, both from the
// first frame's: sum((x - mean x)(y - mean y)) / sum((x - mean x)^2) is
// microseconds a frame.
struct SlopeFit {
    double sumX = 0, sumY = 0, sumXX = 0, sumXY = 0;
    std::size_t points = 0;

    void add(double x, double y)
    {
        sumX += x;
        sumY += y;
        sumXX += x * x;
        sumXY += x * y;
        ++points;
    }
    [[nodiscard]] double framesPerSecond() const
    {
        const double n = static_cast<double>(points);
        const double varianceX = sumXX - sumX * sumX / n;
        const double covariance = sumXY - sumX * sumY / n;
        return varianceX > 0 && covariance > 0 ? 1e6 * varianceX / covariance : 0.0;
    }
};

} // namespace

std::size_t FrameSpacing::longestSegment() const
{
    std::size_t longest = 0;
    for (const Segment &segment : segments)
        longest = std::max(longest, segment.size);
    return longest;
}

FrameSpacing frameSpacing(std::span<const Reading> counts, std::span<const std::int64_t> microseconds)
{
    FrameSpacing spacing;
    if (counts.empty())
        return spacing;
    const double rateGuess = rateOverSingleSteps(counts, microseconds);
    SlopeFit fit;
    fit.add(0, 0);
    std::uint64_t frameNumber = 0;
    Segment segment{0, 1};
    for (std::size_t i = 1; i < counts.size(); ++i) {
        const std::uint32_t step = countStep(counts[i - 1], counts[i]);
        if (step == 1) {
            ++frameNumber;
            ++segment.size;
        } else {
            const double seconds = 1e-6 * static_cast<double>(microseconds[i] - microseconds[i - 1]);
            const std::uint64_t stepped = framesStepped(step, seconds, rateGuess);
            frameNumber += stepped;
            spacing.framesLost += stepped > 1 ? stepped - 1 : 0;
            spacing.segments.push_back(segment);
            segment = {i, 1};
        }
        fit.add(static_cast<double>(frameNumber), static_cast<double>(microseconds[i] - microseconds[0]));
    }
    spacing.segments.push_back(segment);
    spacing.framesSpanned = frameNumber + 1;
    spacing.sampleRate = fit.framesPerSecond();
    if (spacing.sampleRate == 0)
        spacing.sampleRate = rateGuess;
    return spacing;
}

} // namespace vantrel::noise
