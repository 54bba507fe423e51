#pragma once

// The readings of a unit being calibrated (CalibrationTruth.h): its sensors
// read the room's up and the earth's field through the orientation the
// motion gives (TruthMotion.h), with the truth's offsets, distortion, gains,
// noise and outliers. Rounded to whole counts, kept from 1 to 1022 unless
// clipping is allowed, and clear of the flow-control and marker bytes as the
// sway's readings are (ReadingGenerator.h), though without moving their mean.
// Deterministic for a seed.

#include "link/Protocol.h"
#include "tools/sim/CalibrationTruth.h"
#include "tools/sim/TruthMotion.h"

#include <cstdint>
#include <optional>
#include <random>

namespace vantrel::sim {

class TruthReadings {
public:
    TruthReadings(const CalibrationTruth &truth, std::uint32_t seed);

    // As ReadingGenerator::next(): reading 0 is left for the count.
    [[nodiscard]] Readings next(Range range, double secondsSinceLast);

private:
    [[nodiscard]] Reading value(double counts);
    [[nodiscard]] Vector3 disturbance();

    CalibrationTruth m_truth;
    std::mt19937 m_random;
    std::normal_distribution<double> m_noise;
    TruthMotion m_motion;
    double m_time = 0;
    std::optional<Rotation> m_last; // for the rates
};

} // namespace vantrel::sim
