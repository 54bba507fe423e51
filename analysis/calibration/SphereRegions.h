#pragma once

// The sphere of directions cut into 100 regions of equal area, for the
// coverage of a calibration: the share of the regions that hold at least one
// point. The cut is the zonal equal-area partition: a cap round each pole,
// then eight collars between, of 6, 11, 15, 17, 17, 15, 11 and 6 regions
// split evenly in longitude. A boundary between collars lies at the height
// z = 1 − 2k/100 after k regions, since a cap of height h holds the share
// h/2 of the sphere.

#include <Eigen/Core>
#include <array>
#include <span>
#include <string>

namespace vantrel::calibration {

inline constexpr int kRegionCount = 100;

// The region that `direction` (any non-zero vector) points into, 0 at +Z.
[[nodiscard]] int regionOf(const Eigen::Vector3d &direction);
// The middle of a region, as a unit vector: half its area on either side in
// height and in longitude.
[[nodiscard]] Eigen::Vector3d regionMiddle(int region);

struct Coverage {
    std::array<int, kRegionCount> points{}; // in each region

    void add(const Eigen::Vector3d &direction) { ++points[static_cast<std::size_t>(regionOf(direction))]; }
    // The share of the regions with a point in them, 0 to 1.
    [[nodiscard]] double share() const;
    [[nodiscard]] bool covered(int region) const { return points[static_cast<std::size_t>(region)] > 0; }
};

// The six directions along the unit's axes, +X, -X, +Y, -Y, +Z, -Z; each
// region belongs to the one nearest its middle.
inline constexpr std::array<const char *, 6> kAxisDirections{"+X", "-X", "+Y", "-Y", "+Z", "-Z"};
[[nodiscard]] int axisDirectionOf(int region);

// The axis directions that less than `least` of their regions cover, least
// covered first, each with its share: "-Z (0 %), +Z (12 %) and -Y (41 %)";
// empty if none.
[[nodiscard]] std::string sparseDirections(const Coverage &coverage, double least);

} // namespace vantrel::calibration
