/*
 * Cuts each segment into half-overlapping windows, transforms them one after another through a
 * single FFTW plan and its two buffers, and accumulates squared magnitudes per bin, scaled once at
 * the end. windowCount supplies the divisor of the average, so its arithmetic and the loop in
 * welchSpectrum must agree on which windows exist.
 */
#include "analysis/noise/WelchSpectrum.h"

#include <cmath>
#include <fftw3.h>
#include <memory>
#include <mutex>
#include <numbers>
#include <numeric>

namespace vantrel::noise {

namespace {

// FFTW's planner is not thread-safe, its execution is: plans are made and
// destroyed under one lock, so that spectra may run on several threads.
std::mutex &plannerLock()
{
    static std::mutex lock;
    return lock;
}

// One real-to-complex transform of a fixed length, with its buffers.
class RealTransform {
public:
    explicit RealTransform(std::size_t length)
        : m_input(fftw_alloc_real(length)), m_output(fftw_alloc_complex(length / 2 + 1))
    {
        const std::lock_guard lock(plannerLock());
        // The plan is bound to these two buffers, so they must be allocated before it and outlive
        // it; a copy would share the plan and destroy it twice. FFTW_ESTIMATE picks a plan without
        // timing trial transforms.
        m_plan = fftw_plan_dft_r2c_1d(static_cast<int>(length), m_input.get(), m_output.get(), FFTW_ESTIMATE);
    }
    ~RealTransform()
    {
        // The destructor body runs before the members are destroyed, so the plan goes while its
        // buffers still exist.
        const std::lock_guard lock(plannerLock());
        fftw_destroy_plan(m_plan);
    }
    RealTransform(const RealTransform &) = delete;
    RealTransform &operator=(const RealTransform &) = delete;

    [[nodiscard]] double *input() { return m_input.get(); }
    // The result lives in the one output buffer and the next run overwrites it, so it must be used
    // up first.
    [[nodiscard]] const fftw_complex *run()
    {
        fftw_execute(m_plan);
        return m_output.get();
    }

private:
    struct Free {
        void operator()(void *buffer) const { fftw_free(buffer); }
    };
    std::unique_ptr<double, Free> m_input;
    std::unique_ptr<fftw_complex, Free> m_output;
    fftw_plan m_plan = nullptr;
};

std::vector<double> periodicHann(std::size_t length)
{
    std::vector<double> window(length);
    // Dividing by length, not length - 1, keeps the zero at the start from recurring at the end:
    // length 4 gives 0, 0.5, 1, 0.5.
    for (std::size_t n = 0; n < length; ++n)
        window[n] = 0.5 * (1 - std::cos(2 * std::numbers::pi * static_cast<double>(n) / static_cast<double>(length)));
    return window;
}

} // namespace

std::size_t windowCount(std::span<const Segment> segments, std::size_t length)
{
    const std::size_t hop = length / 2;
    std::size_t windows = 0;
    // A segment of 1000 frames at length 256 hops by 128: (1000 - 256) / 128 + 1 = 6 windows, the
    // last ending at frame 896; the remaining 104 frames go unused.
    for (const Segment &segment : segments)
        if (segment.size >= length)
            windows += (segment.size - length) / hop + 1;
    return windows;
}

std::optional<std::size_t> defaultSegmentLength(std::span<const Segment> segments)
{
    std::optional<std::size_t> fitting;
    for (const std::size_t length : kSegmentLengths) {
        if (length > kMostDefaultSegmentLength)
            break;
        const std::size_t windows = windowCount(segments, length);
        if (windows >= kWindowsWanted || (windows > 0 && !fitting))
            fitting = length;
    }
    return fitting;
}

Spectrum welchSpectrum(std::span<const Reading> values, std::span<const Segment> segments, double sampleRate,
                       std::size_t segmentLength)
{
    Spectrum spectrum;
    spectrum.segmentLength = segmentLength;
    spectrum.binWidth = sampleRate / static_cast<double>(segmentLength);
    spectrum.windows = windowCount(segments, segmentLength);
    if (spectrum.windows == 0 || segmentLength < 2)
        return spectrum;

    const std::vector<double> window = periodicHann(segmentLength);
    const double windowPower = std::inner_product(window.begin(), window.end(), window.begin(), 0.0);
    const std::size_t bins = segmentLength / 2 + 1;
    spectrum.density.assign(bins, 0.0);
    RealTransform transform(segmentLength);
    double *input = transform.input();
    const std::size_t hop = segmentLength / 2;
    for (const Segment &segment : segments) {
        for (std::size_t start = segment.first; start + segmentLength <= segment.first + segment.size; start += hop) {
            const std::span<const Reading> frames = values.subspan(start, segmentLength);
            // A constant offset left in would leak through the window into the bins beside 0 Hz.
            const double mean = std::accumulate(frames.begin(), frames.end(), 0.0) / static_cast<double>(segmentLength);
            for (std::size_t n = 0; n < segmentLength; ++n)
                input[n] = window[n] * (frames[n] - mean);
            const fftw_complex *output = transform.run();
            for (std::size_t k = 0; k < bins; ++k)
                spectrum.density[k] += output[k][0] * output[k][0] + output[k][1] * output[k][1];
        }
    }
    // FFTW leaves its transform unscaled, so the whole normalisation happens here, averaging over
    // the windows included.
    const double scale = 1.0 / (sampleRate * windowPower * static_cast<double>(spectrum.windows));
    for (std::size_t k = 0; k < bins; ++k) {
        // Length 64 has bins 0 to 32, of which 0 and 32 keep the factor 1; an odd length has no
        // bin at half the rate, so only bin 0 does.
        const bool unpaired = k == 0 || 2 * k == segmentLength; // no negative frequency folds onto it
        spectrum.density[k] *= (unpaired ? 1.0 : 2.0) * scale;
    }
    return spectrum;
}

} // namespace vantrel::noise
