#pragma once

// The accelerometer's six-face calibration in its raw counts: the unit held
// still with each axis up, then down, in turn, so that each axis reads +1 g
// and -1 g.
//
// Still: over the 0.5 s of frames up to a frame (kStillWindowMicroseconds),
// the standard deviation of each axis's reading is at most 5 counts
// (kMostStillDeviation). A face is taken from a still hold of at least 1 s
// (kShortestFaceMicroseconds) whose mean lies along one axis: that axis's
// reading, measured from the middle of the range (511.5), at least 3 times
// each other's (within about 18 degrees of the axis). Its mean leaves out
// 0.25 s at either end of the hold, where a turn may begin or end unseen.
// Holds on the same face are pooled.
//
// With the faces +k and -k of axis k taken, u and d their mean readings:
//   offset_k       = (u_k + d_k) / 2          counts
//   counts per g_k = (u_k − d_k) / 2          counts per g
// so that an acceleration in g is (a_k − offset_k) / counts per g_k, axis by
// axis. With both axes i and j so calibrated, the angle between them is the
// angle between D⁻¹·c_i and D⁻¹·c_j, where c_k = (u − d) / 2 takes all three
// readings of axis k's faces and D = diag(counts per g) (an axis whose
// faces are missing taking the others' mean): 90 degrees for axes at right
// angles.

#include "analysis/calibration/TimedReadings.h"

#include <Eigen/Core>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace vantrel::calibration {

inline constexpr std::int64_t kStillWindowMicroseconds = 500'000;
inline constexpr double kMostStillDeviation = 5.0;
inline constexpr std::int64_t kShortestFaceMicroseconds = 1'000'000;
inline constexpr double kFaceDominance = 3.0;
inline constexpr double kMiddleOfRange = 511.5;

struct Face {
    Eigen::Vector3d mean = Eigen::Vector3d::Zero(); // counts
    std::size_t frames = 0;
};

struct AccelerometerCalibration {
    // +X, -X, +Y, -Y, +Z, -Z (the order of kAxisDirections): the axis that
    // reads +1 g, then -1 g.
    std::array<std::optional<Face>, 6> faces;
    std::array<std::optional<double>, 3> offset;     // counts
    std::array<std::optional<double>, 3> countsPerG; // counts per g
    std::array<std::optional<double>, 3> angles;     // degrees: X and Y, Y and Z, Z and X
    std::size_t clipped = 0;
    std::size_t beyondRange = 0;

    [[nodiscard]] int facesTaken() const;
    // At least one axis calibrated.
    [[nodiscard]] bool calibrated() const;
};

[[nodiscard]] AccelerometerCalibration calibrateSixFaces(std::span<const TimedReadings> frames);

} // namespace vantrel::calibration
