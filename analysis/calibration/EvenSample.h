#pragma once

// A bounded sample of a cloud for quick refits while points keep coming: at
// most `most` points, as evenly spread over the coverage regions as the
// cloud allows. Each region gives the same number of points, or all it has
// if it has fewer; within a region they are taken evenly through the order
// the points came in. A refit on it costs a bounded time however long the
// run, and a direction held for a long while weighs no more than one passed
// through quickly. The regions are those of the directions from `seenFrom`
// (the latest fit, or the cloud's mean with no correction before one).

#include "analysis/calibration/EllipsoidFit.h"

#include <Eigen/Core>
#include <cstddef>
#include <span>
#include <vector>

namespace vantrel::calibration {

[[nodiscard]] std::vector<Eigen::Vector3d> evenSample(std::span<const Eigen::Vector3d> points,
                                                      const Ellipsoid &seenFrom, std::size_t most);

// The ellipsoid to take directions from before any fit: the points' mean, no correction.
[[nodiscard]] Ellipsoid centredOnMean(std::span<const Eigen::Vector3d> points);

} // namespace vantrel::calibration
