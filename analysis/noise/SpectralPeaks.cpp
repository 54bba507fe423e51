/*
 * Scans the density for local maxima that stand clear of the median around them, measures each
 * one's power and centroid above that median, then sorts them by power and picks greedily from the
 * top. The sort must come before the picking, since a candidate is tested only against those
 * already kept.
 */
#include "analysis/noise/SpectralPeaks.h"

#include <algorithm>
#include <cmath>

namespace vantrel::noise {

namespace {

constexpr std::size_t kLobeReach = 2;   // bins each side of the peak
constexpr std::size_t kFloorReach = 16; // bins each side beyond the lobe

double floorAround(const std::vector<double> &density, std::size_t peak)
{
    std::vector<double> around;
    // Offsets 3 to 18 are tried on both sides; near an end of the spectrum only the bins that
    // exist count, so the median may rest on one side alone.
    for (std::size_t offset = kLobeReach + 1; offset <= kLobeReach + kFloorReach; ++offset) {
        if (peak >= offset + 1) // bin 0 holds what the means left, not noise
            around.push_back(density[peak - offset]);
        if (peak + offset < density.size())
            around.push_back(density[peak + offset]);
    }
    if (around.empty())
        return 0;
    const auto middle = around.begin() + static_cast<std::ptrdiff_t>(around.size() / 2);
    std::nth_element(around.begin(), middle, around.end());
    return *middle;
}

struct Candidate {
    std::size_t bin = 0;
    SpectralPeak peak;
};

} // namespace

double SpectralPeak::amplitude() const
{
    return std::sqrt(2 * power);
}

std::vector<SpectralPeak> strongestPeaks(const Spectrum &spectrum, std::size_t most)
{
    const std::vector<double> &density = spectrum.density;
    std::vector<Candidate> candidates;
    for (std::size_t k = kLobeReach + 1; k + kLobeReach < density.size(); ++k) {
        // Of two equal neighbours only the left passes: in 5, 9, 9, 4 the second 9 fails the first
        // test. Standing strictly above its left neighbour also makes the peak positive, so the
        // division by power below has a nonzero divisor even over a floor of 0.
        if (density[k] <= density[k - 1] || density[k] < density[k + 1])
            continue;
        const double floor = floorAround(density, k);
        if (density[k] < kPeakOverFloor * floor)
            continue;
        double power = 0;
        double moment = 0;
        for (std::size_t j = k - kLobeReach; j <= k + kLobeReach; ++j) {
            const double above = std::max(0.0, density[j] - floor);
            power += above;
            moment += above * spectrum.frequency(j);
        }
        candidates.push_back({k, {moment / power, power * spectrum.binWidth, density[k]}});
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate &a, const Candidate &b) { return a.peak.power > b.peak.power; });
    std::vector<Candidate> kept;
    for (const Candidate &candidate : candidates) {
        if (kept.size() == most)
            break;
        const bool nearStronger = std::any_of(kept.begin(), kept.end(), [&](const Candidate &stronger) {
            // The lobes of bins 100 and 104 share bin 102, so the weaker is dropped; bin 105 would
            // stay.
            return std::max(candidate.bin, stronger.bin) - std::min(candidate.bin, stronger.bin) <= 2 * kLobeReach;
        });
        if (!nearStronger)
            kept.push_back(candidate);
    }
    std::vector<SpectralPeak> peaks;
    for (const Candidate &candidate : kept)
        peaks.push_back(candidate.peak);
    return peaks;
}

} // namespace vantrel::noise
