#pragma once

// Plausible sensor readings for a unit being turned slowly in the hand: the
// orientation sways on a few slow sine waves drawn from the seed, and the
// magnetometer, accelerometer and rate channels follow it as 10-bit values
// centred on 512, so the bars of a watching window move smoothly. The
// accelerometer sees gravity, scaled by the chosen range. Deterministic for a
// given seed and sequence of calls. Given a calibration truth, it plays that
// instead (TruthReadings.h).

#include "link/Protocol.h"
#include "tools/sim/CalibrationTruth.h"
#include "tools/sim/TruthReadings.h"

#include <cstdint>
#include <optional>
#include <random>

namespace vantrel::sim {

// Accelerometer counts for 1 g: a 10-bit converter spans plus and minus the range.
double countsPerG(Range range);

// What the unit's 10-bit converter gives for `counts`: rounded, kept within
// 0 to 1023, and clear of the bytes that no simulated reading holds.
Reading converterReading(double counts);

class ReadingGenerator {
public:
    explicit ReadingGenerator(std::uint32_t seed, const CalibrationTruth &truth = {});

    // Readings of the next sample, taken `secondsSinceLast` after the previous
    // one; reading 0 is left for the caller's count.
    [[nodiscard]] Readings next(Range range, double secondsSinceLast);

private:
    struct Sway {
        double amplitude = 0; // radians
        double angularFrequency = 0;
        double phase = 0;
        [[nodiscard]] double angle(double t) const;
        [[nodiscard]] double rate(double t) const;
    };
    struct Axis {
        Sway slow;
        Sway fast;
        [[nodiscard]] double angle(double t) const { return slow.angle(t) + fast.angle(t); }
        [[nodiscard]] double rate(double t) const { return slow.rate(t) + fast.rate(t); }
    };

    Axis makeAxis(double amplitudeDegrees, double slowestHz, double fastestHz);
    Reading sensorValue(double centredCounts);

    std::mt19937 m_random;
    Axis m_roll;
    Axis m_pitch;
    Axis m_yaw;
    double m_time = 0;
    std::optional<TruthReadings> m_truth;
};

} // namespace vantrel::sim
