/*
 * Computes the unit's orientation at a given time as a rotation matrix from room to unit axes. The
 * constructor draws speeds and phases from the caller's generator, and at() then follows one of
 * two motions. The tumble is a pure function of time, while the faces motion carries its
 * orientation forward from turn to turn.
 */
#include "tools/sim/TruthMotion.h"

#include <cmath>
#include <numbers>

namespace vantrel::sim {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kHoldSeconds = 2;
constexpr double kTurnSeconds = 0.75;
// Up, in the unit's axes, on each face in turn: each a right angle from the
// one before and from the first, so that each turn is a quarter turn.
constexpr std::array<Vector3, 6> kFacesUp{{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {-1, 0, 0}, {0, -1, 0}}};

// For two faces at right angles this is the unit axis of the quarter turn from a to b: +Z and +X
// give +Y.
Vector3 cross(const Vector3 &a, const Vector3 &b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

} // namespace

Vector3 Rotation::operator*(const Vector3 &v) const
{
    Vector3 out{};
    for (std::size_t r = 0; r < 3; ++r)
        out[r] = rows[r][0] * v[0] + rows[r][1] * v[1] + rows[r][2] * v[2];
    return out;
}

Rotation Rotation::operator*(const Rotation &other) const
{
    Rotation out;
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 3; ++c)
            out.rows[r][c] =
                rows[r][0] * other.rows[0][c] + rows[r][1] * other.rows[1][c] + rows[r][2] * other.rows[2][c];
    return out;
}

// For a rotation the transpose is the inverse, so this takes unit axes back to the room.
Rotation Rotation::transposed() const
{
    Rotation out;
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 3; ++c)
            out.rows[r][c] = rows[c][r];
    return out;
}

// The axis must have length 1; any other length gives a matrix that also stretches or skews.
Rotation Rotation::about(const Vector3 &axis, double radians)
{
    // Rodrigues: cos·I + sin·[axis]× + (1 − cos)·axis·axisᵀ.
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    const auto [x, y, z] = axis;
    Rotation out;
    out.rows = {{{c + x * x * (1 - c), x * y * (1 - c) - z * s, x * z * (1 - c) + y * s},
                 {y * x * (1 - c) + z * s, c + y * y * (1 - c), y * z * (1 - c) - x * s},
                 {z * x * (1 - c) - y * s, z * y * (1 - c) + x * s, c + z * z * (1 - c)}}};
    return out;
}

TruthMotion::TruthMotion(const CalibrationTruth &truth, std::mt19937 &random)
    : m_kind(truth.motion), m_cosineOfTilt(std::cos(truth.tiltDegrees * std::numbers::pi / 180))
{
    // One factor is drawn per speed, so the sweep runs at 0.08 to 0.125 Hz, a period of 8 to 12.5
    // s. The order of the draws is part of what a seed means: moving one changes the motion and
    // all later draws from the shared generator.
    std::uniform_real_distribution<double> share(0.8, 1.25);
    std::uniform_real_distribution<double> phase(0, kTwoPi);
    m_sweepHz = 0.1 * share(random);
    m_roundHz = 0.25 * share(random);
    m_spinHz = 0.08 * share(random);
    for (double &p : m_phases)
        p = phase(random);
    // A turn about +Z leaves up on the first face and varies only the heading.
    m_face = Rotation::about({0, 0, 1}, m_phases[2]);
}

Rotation TruthMotion::at(double seconds)
{
    return m_kind == CalibrationMotion::Tumble ? tumbleAt(seconds) : facesAt(seconds);
}

Rotation TruthMotion::tumbleAt(double seconds) const
{
    // The height of up in the unit's axes runs from 1 down to the tilt
    // limit's cosine and back, slowly at either end.
    const double sweep = (1 - std::cos(kTwoPi * m_sweepHz * seconds)) / 2;
    // With a tilt limit of 90 degrees the cosine is 0, so height goes from 1 to 0 halfway through
    // the period and back.
    const double height = 1 - (1 - m_cosineOfTilt) * sweep;
    // Rounding could push height just past 1 or -1, where acos gives NaN.
    const double tilt = std::acos(std::clamp(height, -1.0, 1.0));
    const double round = kTwoPi * m_roundHz * seconds + m_phases[0];
    const double spin = kTwoPi * m_spinHz * seconds + m_phases[1];
    // Spin about up, then tilt +Z towards the round's direction.
    const Vector3 tiltAxis{-std::sin(round), std::cos(round), 0};
    // The right-hand factor acts first. The spin leaves up on +Z, so the tilt alone decides its
    // height.
    return Rotation::about(tiltAxis, tilt) * Rotation::about({0, 0, 1}, spin);
}

Rotation TruthMotion::facesAt(double seconds)
{
    const double cycle = kHoldSeconds + kTurnSeconds;
    // A cycle is 2.75 s. At 5 s the number is 1 and intoTurn is 0.25, a third of the turn, or 30
    // degrees.
    const auto number = static_cast<long long>(std::floor(seconds / cycle));
    const auto upOn = [](long long face) { return kFacesUp[static_cast<std::size_t>(face % 6)]; };
    // Adds every whole turn finished since the last call, so a long step skips none. Each turn
    // multiplies on the left because its axis is given in the unit's axes. Nothing undoes a turn,
    // hence times must not go back.
    for (; m_faceNumber < number; ++m_faceNumber)
        m_face = Rotation::about(cross(upOn(m_faceNumber), upOn(m_faceNumber + 1)), std::numbers::pi / 2) * m_face;
    const double intoTurn = seconds - static_cast<double>(number) * cycle - kHoldSeconds;
    if (intoTurn <= 0)
        return m_face;
    const Vector3 axis = cross(upOn(number), upOn(number + 1));
    return Rotation::about(axis, std::numbers::pi / 2 * intoTurn / kTurnSeconds) * m_face;
}

} // namespace vantrel::sim
