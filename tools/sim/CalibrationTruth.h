#pragma once

// What a unit being calibrated is, for the simulated unit to play and a test
// to check a calibration against: how it is turned, its magnetometer's
// hard-iron offset and soft-iron distortion, its accelerometer's offsets and
// counts per g, its noise and a share of outliers. Set by the options
// truthOptions() lists (any of them makes the unit play it instead of its
// sway) and written to the record as one "calibration" line each, in the
// options' own words, so that a record reads back to the truth it played.
//
// The readings (counts), h being the field's direction in the unit's axes
// and g the direction of up:
//   magnetometer   m = 512 + offset + A·(field · h) + noise
//   accelerometer  a = 512 + offset + gain · (512 / range in g) · g + noise
// so a calibration should find the centre 512 + offset and a soft-iron
// correction S proportional to A⁻¹. Noise is normal, of the given standard
// deviation, on every reading before it is rounded; an outlier adds to the
// three magnetometer readings a disturbance of 0.2 to 0.5 times the field in
// a random direction.

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::sim {

enum class CalibrationMotion {
    Tumble, // through every direction, the unit's Z axis tilted up to the tilt limit from up
    Faces,  // still on each face in turn: 2 s on each, 0.75 s to turn to the next
};

struct CalibrationTruth {
    bool given = false; // any of the options was given
    CalibrationMotion motion = CalibrationMotion::Tumble;
    double tiltDegrees = 180;
    std::array<double, 3> magOffset{0, 0, 0};
    std::array<double, 9> softIron{1, 0, 0, 0, 1, 0, 0, 0, 1}; // A, row by row, symmetric positive-definite
    double magField = 200;                                     // counts
    std::array<double, 3> accOffset{0, 0, 0};
    std::array<double, 3> accGain{1, 1, 1};
    double noise = 1;    // counts, standard deviation
    double outliers = 0; // share of frames
    bool clippingAllowed = false;
};

using TruthSetter = std::function<bool(const std::string &value)>;

// The options that take a value ("--motion" and the others), each setting
// its part of `truth` and making it given; false for a value it refuses.
[[nodiscard]] std::map<std::string, TruthSetter> truthOptions(CalibrationTruth &truth);
// The option with no value.
inline constexpr const char *kAllowClippingOption = "--allow-clipping";

// Why the truth cannot be played: a soft-iron matrix that is not symmetric
// positive-definite, or readings that would reach 0 or 1023 (noise of five
// standard deviations included, outliers not) without --allow-clipping.
[[nodiscard]] std::optional<std::string> truthProblem(const CalibrationTruth &truth);

[[nodiscard]] std::string truthUsage();

// "calibration --motion tumble", "calibration --mag-offset 100,-50,20", ...: one line an option.
[[nodiscard]] std::vector<std::string> truthRecord(const CalibrationTruth &truth);
// The truth a record's calibration lines state; other lines are passed over,
// and none if no such line is there or one is not as truthRecord() writes it.
[[nodiscard]] std::optional<CalibrationTruth> truthFromRecord(const std::vector<std::string> &lines);

} // namespace vantrel::sim
