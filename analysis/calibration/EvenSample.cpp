/*
 * Sorts the points' indices by region, finds one share that every region can be held to within the
 * limit, then picks up to that many from each. A cloud already within the limit comes back whole
 * and in its own order. A thinned one comes out grouped by region, so its order no longer tells
 * time.
 */
#include "analysis/calibration/EvenSample.h"

#include "analysis/calibration/SphereRegions.h"

#include <algorithm>
#include <array>

namespace vantrel::calibration {

std::vector<Eigen::Vector3d> evenSample(std::span<const Eigen::Vector3d> points, const Ellipsoid &seenFrom,
                                        std::size_t most)
{
    if (points.size() <= most)
        return {points.begin(), points.end()};
    std::array<std::vector<std::size_t>, kRegionCount> byRegion;
    for (std::size_t i = 0; i < points.size(); ++i)
        byRegion[static_cast<std::size_t>(regionOf(seenFrom.correction * (points[i] - seenFrom.centre)))].push_back(i);

    // The largest share each region may give such that all of them together
    // give no more than `most`.
    std::array<std::size_t, kRegionCount> sizes{};
    for (std::size_t r = 0; r < byRegion.size(); ++r)
        sizes[r] = byRegion[r].size();
    std::sort(sizes.begin(), sizes.end());
    std::size_t budget = most;
    std::size_t share = 0;
    // Going from the smallest region up passes on what small ones leave unused. With `most` 10 and
    // sizes 2, 5 and 9 (empty regions change nothing), 2·3 ≤ 10 leaves 8, then 5·2 > 8 sets the
    // share to 8 / 2 = 4: 2 + 4 + 4 points.
    for (std::size_t r = 0; r < sizes.size(); ++r) {
        const std::size_t left = sizes.size() - r;
        if (sizes[r] * left > budget) {
            share = budget / left;
            break;
        }
        budget -= sizes[r];
        share = sizes[r];
    }

    std::vector<Eigen::Vector3d> sample;
    sample.reserve(most);
    for (const std::vector<std::size_t> &region : byRegion) {
        const std::size_t take = std::min(share, region.size());
        // Multiplying before dividing spreads the picks: 4 of 9 points are those at 0, 2, 4 and 6.
        for (std::size_t k = 0; k < take; ++k)
            sample.push_back(points[region[k * region.size() / take]]);
    }
    return sample;
}

Ellipsoid centredOnMean(std::span<const Eigen::Vector3d> points)
{
    Ellipsoid ellipsoid;
    for (const Eigen::Vector3d &p : points)
        ellipsoid.centre += p;
    if (!points.empty())
        ellipsoid.centre /= static_cast<double>(points.size());
    return ellipsoid;
}

} // namespace vantrel::calibration
