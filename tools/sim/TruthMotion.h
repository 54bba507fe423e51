#pragma once

// How the unit being calibrated is turned (CalibrationTruth.h), as its
// orientation over time: the rotation that takes a vector fixed in the room
// (up, the earth's field) into the unit's axes, so that the sensors read it.
//
// tumble  up, seen from the unit, sweeps from the unit's +Z to the tilt
//         limit and back (its height following a slow cosine, period
//         about 10 s), round the unit's Z axis (about every 4 s), while the
//         unit spins about up (about every 12 s); the periods are drawn from
//         the seed, so that the sweeps never repeat and with no tilt limit
//         every direction comes.
// faces   still with +Z, +X, +Y, -Z, -X then -Y up in turn, each for 2 s,
//         turning 90 degrees in 0.75 s (120 degrees a second) to the next.

#include "tools/sim/CalibrationTruth.h"

#include <array>
#include <random>

namespace vantrel::sim {

using Vector3 = std::array<double, 3>;

struct Rotation {
    std::array<Vector3, 3> rows{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

    [[nodiscard]] Vector3 operator*(const Vector3 &v) const;
    [[nodiscard]] Rotation operator*(const Rotation &other) const;
    [[nodiscard]] Rotation transposed() const;
    // By `radians` about the unit vector `axis`, right-handed.
    [[nodiscard]] static Rotation about(const Vector3 &axis, double radians);
};

class TruthMotion {
public:
    TruthMotion(const CalibrationTruth &truth, std::mt19937 &random);

    // The orientation `seconds` after the start; times must not go back.
    [[nodiscard]] Rotation at(double seconds);

private:
    [[nodiscard]] Rotation tumbleAt(double seconds) const;
    [[nodiscard]] Rotation facesAt(double seconds);

    CalibrationMotion m_kind;
    double m_cosineOfTilt = -1;
    double m_sweepHz = 0;
    double m_roundHz = 0;
    double m_spinHz = 0;
    std::array<double, 3> m_phases{};
    // faces: the orientation on the face held or left last, and its number.
    Rotation m_face;
    long long m_faceNumber = 0;
};

} // namespace vantrel::sim
