#pragma once

// The calibration file: a small JSON document that scripts can rely on,
//
//   format         1, the version of this layout
//   formula        the sentence below, which says how the numbers are used
//   magnetometer   offset        [x, y, z]: b, the hard-iron centre in raw counts
//                  matrix        [[..], [..], [..]]: S itself in corrected = S·(m − offset),
//                                symmetric positive-definite, det S = 1 as written
//                                (any overall scale reads back), not its inverse
//                  coverage      0 to 1
//                  field_spread  standard deviation / mean of |S·(m − offset)|
//                  residual      root mean square distance from the ellipsoid, counts
//                  points        readings the fit used
//                  clipped       frames left out for a reading at 0 or 1023
//                  refused       null, or why the calibration was refused
//   accelerometer  offset        [x, y, z], counts
//                  counts_per_g  [x, y, z]
//                  faces         how many of the six faces were taken
//
// offset and matrix are null when there was no fit to write (too few
// points); an axis of the accelerometer whose two faces were not both taken
// is null; accelerometer is left out when no axis was calibrated. Written by
// Qt Core's JSON writer, whose numbers read back to the same doubles.

#include "analysis/calibration/MagnetometerCalibration.h"
#include "analysis/calibration/SixFaceCalibration.h"

#include <QByteArray>
#include <QString>

#include <Eigen/Core>
#include <array>
#include <cstdint>
#include <optional>
#include <variant>

namespace vantrel::calibration {

inline constexpr int kCalibrationFormat = 1;

// The file's "formula": both conventions are in use, so it says which this is.
[[nodiscard]] QString calibrationFormula();

struct StoredMagnetometer {
    std::optional<Eigen::Vector3d> offset;
    std::optional<Eigen::Matrix3d> matrix;
    double coverage = 0;
    double fieldSpread = 0;
    double residual = 0;
    std::int64_t points = 0;
    std::int64_t clipped = 0;
    std::optional<QString> refused;
};

struct StoredAccelerometer {
    std::array<std::optional<double>, 3> offset;
    std::array<std::optional<double>, 3> countsPerG;
    int faces = 0;
};

struct StoredCalibration {
    StoredMagnetometer magnetometer;
    std::optional<StoredAccelerometer> accelerometer;
};

[[nodiscard]] StoredCalibration storedCalibration(const MagnetometerCalibration &magnetometer,
                                                  const AccelerometerCalibration &accelerometer);

[[nodiscard]] QByteArray calibrationFileText(const StoredCalibration &calibration);

// A file of this layout, or what is wrong with it ("magnetometer.matrix is
// not symmetric").
[[nodiscard]] std::variant<StoredCalibration, QString> readCalibrationFile(const QByteArray &text);

} // namespace vantrel::calibration
