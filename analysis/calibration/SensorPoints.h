#pragma once

// The readings of one three-axis sensor as points in its raw counts, with the
// frames whose reading sits at either end of the 10-bit converter (0 or
// 1023) left out and counted: such a reading is clipped, and says only that
// the true value lies somewhere beyond. A reading past 1023, which no 10-bit
// converter gives (frames spoilt on the way hold them), is left out too.

#include "analysis/calibration/TimedReadings.h"

#include <Eigen/Core>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vantrel::calibration {

inline constexpr Reading kLowestReading = 0;
inline constexpr Reading kHighestReading = 1023;

enum class Sensor { Magnetometer, Accelerometer }; // Mag X, Mag Y, MagZ; Acc X, Acc Y, Acc Z

struct SensorPoints {
    std::vector<Eigen::Vector3d> points;    // in counts, X, Y, Z
    std::vector<std::int64_t> microseconds; // of each point's frame
    std::size_t clipped = 0;                // frames left out for a reading at 0 or 1023
    std::size_t beyondRange = 0;            // frames left out for a reading past 1023
};

[[nodiscard]] SensorPoints sensorPoints(std::span<const TimedReadings> frames, Sensor sensor);

} // namespace vantrel::calibration
