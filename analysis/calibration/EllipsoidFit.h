#pragma once

// The ellipsoid a magnetometer's readings lie on, and its least-squares fit.
//
// An ellipsoid is a centre b and a symmetric positive-definite matrix T with
// |T·(m − b)| = 1 for every m on its surface: T maps the ellipsoid onto the
// unit sphere about the origin. The fit starts algebraic (the quadric
// through the points by linear least squares), is refined by
// Levenberg–Marquardt on each point's distance from the surface, and is made
// robust by trimming: points farther from the surface than kOutlierDeviations
// robust standard deviations (1.4826 × the median distance) are left out and
// the refinement repeated, until the points kept no longer change.

#include <Eigen/Core>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace vantrel::calibration {

struct Ellipsoid {
    Eigen::Vector3d centre = Eigen::Vector3d::Zero();
    Eigen::Matrix3d correction = Eigen::Matrix3d::Identity(); // T
};

// Beyond this many robust standard deviations from the surface, a point is an outlier.
inline constexpr double kOutlierDeviations = 3.5;
// The least robust deviation trimming assumes, in counts: readings rounded to
// whole counts scatter by about 0.3 even without noise.
inline constexpr double kLeastDeviation = 0.5;

// The distance of `point` from the surface to first order, in the points'
// units: (ρ − 1)·ρ / |T·y| with y = T·(m − b) and ρ = |y|, positive outside.
[[nodiscard]] double surfaceDistance(const Ellipsoid &ellipsoid, const Eigen::Vector3d &point);

// Least squares on mᵀAm + 2pᵀm = 1 in coordinates centred on the points' mean
// and scaled by their spread; none when that quadric is no ellipsoid (the
// points lie in a plane or on a line, say).
[[nodiscard]] std::optional<Ellipsoid> algebraicFit(std::span<const Eigen::Vector3d> points);

// Levenberg–Marquardt from `start` on the sum of squared surface distances,
// over the centre and the six elements of T, each distance's weight
// ρ / |T·y| held for a step and renewed after it; none if it leaves the
// ellipsoids.
[[nodiscard]] std::optional<Ellipsoid> refinedFit(std::span<const Eigen::Vector3d> points, const Ellipsoid &start);

struct RobustFit {
    Ellipsoid ellipsoid;
    std::vector<bool> kept; // one for each point: false for an outlier
    std::size_t keptCount = 0;
};

// The algebraic fit refined and trimmed as above; none if any step fails.
[[nodiscard]] std::optional<RobustFit> robustFit(std::span<const Eigen::Vector3d> points);

} // namespace vantrel::calibration
