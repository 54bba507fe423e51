#pragma once

// The magnetometer's calibration in its raw counts:
//
//     corrected = S·(m − b)
//
// m the reading (Mag X, Mag Y, MagZ), b the hard-iron offset (the centre of
// the readings' ellipsoid) and S the soft-iron matrix, symmetric and
// positive-definite and scaled so that det S = 1: the corrected readings lie
// on a sphere of the raw ellipsoid's volume, whose radius (the geometric mean
// of the ellipsoid's semi-axes) is the field strength in counts. S is the
// correction itself; the distortion it undoes, m = A·h + b, is A = S⁻¹.
//
// The figures of its quality, over the points the fit kept:
//   coverage      the share of 100 equal-area regions of the sphere of
//                 corrected directions S·(m − b)/|S·(m − b)| holding a point (0 to 1);
//   field spread  standard deviation / mean of |S·(m − b)| (relative, no unit);
//   residual      root mean square distance of the points from the fitted
//                 ellipsoid (counts).
//
// It is refused below kLeastCoverage (a low residual on a poorly covered
// cloud proves nothing) or with fewer than kLeastPoints points.

#include "analysis/calibration/EllipsoidFit.h"
#include "analysis/calibration/SphereRegions.h"
#include "analysis/calibration/TimedReadings.h"

#include <Eigen/Core>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vantrel::calibration {

inline constexpr double kLeastCoverage = 0.6;
inline constexpr std::size_t kLeastPoints = 100;

struct MagnetometerCalibration {
    bool fitted = false;                                  // offset and matrix hold a fit
    Eigen::Vector3d offset = Eigen::Vector3d::Zero();     // b, counts
    Eigen::Matrix3d matrix = Eigen::Matrix3d::Identity(); // S, det S = 1
    double fieldStrength = 0;                             // mean of |S·(m − b)|, counts
    double coverage = 0;
    double fieldSpread = 0;
    double residual = 0;
    std::size_t pointsUsed = 0;  // kept by the fit
    std::size_t outliers = 0;    // left out by the fit's trimming
    std::size_t clipped = 0;     // frames with a reading at 0 or 1023
    std::size_t beyondRange = 0; // frames with a reading past 1023
    Coverage regions;
    std::optional<std::string> refused; // why, as a sentence; none when accepted

    [[nodiscard]] Eigen::Vector3d corrected(const Eigen::Vector3d &reading) const
    {
        return matrix * (reading - offset);
    }
};

// Every frame's magnetometer reading, clipped ones left out.
[[nodiscard]] MagnetometerCalibration calibrateMagnetometer(std::span<const TimedReadings> frames);
// These points (counts), for a refit on a sample (EvenSample.h); `clipped`
// and `beyondRange` are only passed on.
[[nodiscard]] MagnetometerCalibration calibrateMagnetometer(std::span<const Eigen::Vector3d> points,
                                                            std::size_t clipped = 0, std::size_t beyondRange = 0);

} // namespace vantrel::calibration
