#pragma once

// The overlapping Allan deviation of one channel against the averaging time
// tau = m / fs (m frames averaged). With y_i the reading of frame i and
// S_j = y_0 + ... + y_(j-1), the average of m frames from frame i is
// (S_(i+m) - S_i) / m, and
//
//   AVAR(m) = sum over i of (S_(i+2m) - 2 S_(i+m) + S_i)^2 / (2 m^2 T)
//   ADEV(m) = sqrt(AVAR(m))                                        counts
//
// over every i whose 2m frames lie in one segment (FrameSpacing.h), T the
// number of such i. So no average spans a gap: the terms of every segment
// long enough (2m frames) are pooled, each weighing the same, as they
// do within one segment; with no gap this is the textbook estimate. White
// noise of standard deviation s gives s / sqrt(tau fs), a random walk of
// K counts/sqrt(s) gives K sqrt(tau / 3), a drift of D counts/s gives
// D tau / sqrt(2).
//
// The confidence band is the 68.3 % (one sigma) chi-square interval
//
//   ADEV sqrt(edf / chi2(0.8415, edf)) to ADEV sqrt(edf / chi2(0.1585, edf))
//
// with the equivalent degrees of freedom of white noise for the
// overlapping estimator (Howe, Allan and Barnes, 1981), summed over the
// segments used, N the frames of a segment plus one:
//
//   edf = (3 (N - 1) / (2 m) - 2 (N - 2) / N) 4 m^2 / (4 m^2 + 5)
//
// and chi-square quantiles by Wilson and Hilferty's approximation.

#include "analysis/noise/FrameSpacing.h"
#include "link/Protocol.h"

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace vantrel::noise {

struct AllanPoint {
    std::size_t framesAveraged = 0; // m
    double tau = 0;                 // s: m / fs
    double deviation = 0;           // counts
    double degreesOfFreedom = 0;    // edf
    double low = 0;                 // counts: the band's lower edge
    double high = 0;                // counts: its upper edge
};

// The m of the curve: about ten a decade, log-spaced, from 1 frame to a
// tenth of the frames spanned.
[[nodiscard]] std::vector<std::size_t> averagingFrames(std::uint64_t framesSpanned);

// One point; none if no segment holds 2m frames.
[[nodiscard]] std::optional<AllanPoint> allanPoint(std::span<const Reading> values, std::span<const Segment> segments,
                                                   double sampleRate, std::size_t framesAveraged);

// The points of each m that a segment is long enough for, in order of m.
[[nodiscard]] std::vector<AllanPoint> allanDeviation(std::span<const Reading> values, std::span<const Segment> segments,
                                                     double sampleRate, std::span<const std::size_t> framesAveraged);

// What the curve reads out: the white-noise level (the point nearest
// tau = 1 s, m = round(fs)) and the lowest point (the bias instability as
// the curve shows it, and its tau).
struct AllanReadout {
    std::optional<AllanPoint> atOneSecond;
    std::optional<AllanPoint> lowest;
};

[[nodiscard]] AllanReadout allanReadout(std::span<const Reading> values, std::span<const Segment> segments,
                                        double sampleRate, std::span<const AllanPoint> curve);

} // namespace vantrel::noise
