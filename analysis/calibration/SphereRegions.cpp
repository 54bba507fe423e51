/*
 * Numbers the regions zone by zone from +Z down and, within a zone, by longitude from +X towards
 * +Y. Both the way from a direction to its region and the way back to a region's middle rest on
 * the same zone table and running counts, so they agree on the numbering. Coverage counts points
 * by region, and the sparse directions are found by giving each region to the axis direction
 * nearest its middle.
 */
#include "analysis/calibration/SphereRegions.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace vantrel::calibration {

namespace {

// Regions in each zone from +Z down: the counts the partition's rule gives
// for 100 regions (collar heights as near as may be to the regions' width).
constexpr std::array<int, 10> kZoneRegions{1, 6, 11, 15, 17, 17, 15, 11, 6, 1};

constexpr int regionsBefore(std::size_t zone)
{
    int total = 0;
    for (std::size_t z = 0; z < zone; ++z)
        total += kZoneRegions[z];
    return total;
}
static_assert(regionsBefore(kZoneRegions.size()) == kRegionCount, "the zones hold every region");

// The height at which the zone starts (its top) after `regions` regions.
double heightAfter(int regions)
{
    return 1.0 - 2.0 * regions / kRegionCount;
}

// Moves atan2's range of −π to π onto 0 to 2π, so that sectors count up from +X.
double longitudeOf(const Eigen::Vector3d &direction)
{
    const double longitude = std::atan2(direction.y(), direction.x());
    return longitude < 0 ? longitude + 2 * std::numbers::pi : longitude;
}

} // namespace

int regionOf(const Eigen::Vector3d &direction)
{
    const double z = direction.z() / direction.norm();
    std::size_t zone = 0;
    // The direction (0, 1, 1) has z ≈ 0.707, below 0.98 and 0.86 but not 0.64, so it falls in zone
    // 2. The bound on `zone` keeps a z rounded past −1 in the last cap.
    while (zone + 1 < kZoneRegions.size() && z < heightAfter(regionsBefore(zone + 1)))
        ++zone;
    const int inZone = kZoneRegions[zone];
    // For (0, 1, 1) a quarter turn of 11 sectors is 2.75, so sector 2 and region 7 + 2 = 9. The
    // minimum catches a longitude that rounds up to a full turn.
    const int sector = std::min(inZone - 1, static_cast<int>(longitudeOf(direction) / (2 * std::numbers::pi) * inZone));
    return regionsBefore(zone) + sector;
}

Eigen::Vector3d regionMiddle(int region)
{
    std::size_t zone = 0;
    // Ends only for regions below 100, the count after the last zone; a larger number would run
    // off the table.
    while (regionsBefore(zone + 1) <= region)
        ++zone;
    const int inZone = kZoneRegions[zone];
    const double z = (heightAfter(regionsBefore(zone)) + heightAfter(regionsBefore(zone + 1))) / 2;
    const double longitude = 2 * std::numbers::pi * (region - regionsBefore(zone) + 0.5) / inZone;
    const double across = std::sqrt(std::max(0.0, 1 - z * z));
    return {across * std::cos(longitude), across * std::sin(longitude), z};
}

double Coverage::share() const
{
    return static_cast<double>(std::count_if(points.begin(), points.end(), [](int n) { return n > 0; })) / kRegionCount;
}

int axisDirectionOf(int region)
{
    const Eigen::Vector3d middle = regionMiddle(region);
    Eigen::Index axis = 0;
    middle.cwiseAbs().maxCoeff(&axis);
    // Matches the order of kAxisDirections: twice the axis, plus one for the negative side. Region
    // 9, with its middle at z = 0.75, gives 4, +Z.
    return static_cast<int>(2 * axis) + (middle(axis) < 0 ? 1 : 0);
}

std::string sparseDirections(const Coverage &coverage, double least)
{
    struct Share {
        int direction;
        double covered;
    };
    std::array<int, kAxisDirections.size()> regions{};
    std::array<int, kAxisDirections.size()> covered{};
    for (int region = 0; region < kRegionCount; ++region) {
        const auto direction = static_cast<std::size_t>(axisDirectionOf(region));
        ++regions[direction];
        covered[direction] += coverage.covered(region) ? 1 : 0;
    }
    std::vector<Share> sparse;
    for (std::size_t d = 0; d < regions.size(); ++d) {
        // Never divides by zero: +Z and -Z own 18 regions each, the other directions 16. At a
        // `least` of 0.6, 9 of 16 (0.5625) is sparse and 10 of 16 is not.
        const double share = static_cast<double>(covered[d]) / regions[d];
        if (share < least)
            sparse.push_back({static_cast<int>(d), share});
    }
    // Stable, so directions with equal shares stay in the order of kAxisDirections.
    std::stable_sort(sparse.begin(), sparse.end(),
                     [](const Share &a, const Share &b) { return a.covered < b.covered; });
    std::string text;
    for (std::size_t i = 0; i < sparse.size(); ++i) {
        if (i > 0)
            text += i + 1 == sparse.size() ? " and " : ", ";
        text += std::string(kAxisDirections[static_cast<std::size_t>(sparse[i].direction)]) + " (" +
                std::to_string(static_cast<int>(std::lround(100 * sparse[i].covered))) + " %)";
    }
    return text;
}

} // namespace vantrel::calibration
