#pragma once

// The power spectral density of one channel by Welch's method: the frames of
// each segment (FrameSpacing.h) cut into windows of a chosen length, each
// half over the one before, never across a gap; each window's mean taken
// off, the window weighted by a Hann window, transformed (FFTW), and the
// squared magnitudes averaged over every window of every segment. One-sided,
// in counts^2/Hz: for window k of L frames x[n], with
//
//   w[n] = 0.5 (1 - cos(2 pi n / L))       (periodic Hann)
//   X[f] = sum over n of w[n] (x[n] - mean x) e^(-2 pi i f n / L)
//   P[f] = c |X[f]|^2 / (fs sum w[n]^2),   c = 2, but 1 at f = 0 and L / 2,
//
// the density is the mean of P over the windows, at f fs / L Hz for f = 0 to
// L / 2. White noise of standard deviation s then lies at 2 s^2 / fs, and
// the density summed over a tone's bins times fs / L is the tone's mean
// square (SpectralPeaks.h).

#include "analysis/noise/FrameSpacing.h"
#include "link/Protocol.h"

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace vantrel::noise {

// The window lengths a spectrum takes, in frames.
inline constexpr std::array<std::size_t, 11> kSegmentLengths{64,   128,  256,   512,   1024, 2048,
                                                             4096, 8192, 16384, 32768, 65536};
// What defaultSegmentLength() picks at most, and the windows it looks for.
inline constexpr std::size_t kMostDefaultSegmentLength = 4096;
inline constexpr std::size_t kWindowsWanted = 8;

// Windows of `length` frames, each half over the one before, that the
// segments hold.
[[nodiscard]] std::size_t windowCount(std::span<const Segment> segments, std::size_t length);
// The longest length of the list, up to 4096, that gives at least 8 windows;
// failing that, the longest that gives one; none if no segment holds even
// the shortest.
[[nodiscard]] std::optional<std::size_t> defaultSegmentLength(std::span<const Segment> segments);

struct Spectrum {
    std::size_t segmentLength = 0; // frames a window
    std::size_t windows = 0;       // averaged
    double binWidth = 0;           // Hz: sample rate / segment length
    std::vector<double> density;   // counts^2/Hz at bin k, k binWidth Hz, k = 0 to L / 2

    [[nodiscard]] double frequency(std::size_t bin) const { return static_cast<double>(bin) * binWidth; }
};

// `values` of the frames the segments index, at `sampleRate` frames a second.
// No window fits: a spectrum of no window and no bin.
[[nodiscard]] Spectrum welchSpectrum(std::span<const Reading> values, std::span<const Segment> segments,
                                     double sampleRate, std::size_t segmentLength);

} // namespace vantrel::noise
