#include "tools/sim/TruthReadings.h"

#include "link/serve/CommandState.h"
#include "tools/sim/ReadingGenerator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vantrel::sim {

namespace {

constexpr double kCentre = 512;
// The earth's field at mid latitudes, in the room: north and 60 degrees down
// (up being +Z), as the sway has it.
constexpr double kDipRadians = 60.0 * std::numbers::pi / 180.0;
const Vector3 kField{std::cos(kDipRadians), 0, -std::sin(kDipRadians)};
const Vector3 kUp{0, 0, 1};
// As the sway's rate channels: plus and minus 150 degrees a second.
constexpr double kRateCountsPerDegreePerSecond = 512.0 / 150.0;

bool isFlowOrMarkerByte(int byte)
{
    return byte == serve::kXon || byte == serve::kXoff || byte == kStartMarker || byte == kEndMarker;
}

} // namespace

TruthReadings::TruthReadings(const CalibrationTruth &truth, std::uint32_t seed)
    : m_truth(truth), m_random(seed), m_noise(0.0, truth.noise), m_motion(truth, m_random)
{
}

Reading TruthReadings::value(double counts)
{
    const double noisy = counts + (m_truth.noise > 0 ? m_noise(m_random) : 0.0);
    const int lowest = m_truth.clippingAllowed ? 0 : 1;
    const int highest = m_truth.clippingAllowed ? 1023 : 1022;
    int reading = std::clamp(static_cast<int>(std::lround(noisy)), lowest, highest);
    // One count up or down at random, so that the mean a calibration finds
    // stays true: no two of those bytes are neighbours, and neither
    // neighbour of one is 0x00 or 0xFF, so the reading never clips for it.
    if (isFlowOrMarkerByte(reading & 0xFF))
        reading += (m_random() & 1) != 0 ? 1 : -1;
    return reading;
}

Vector3 TruthReadings::disturbance()
{
    std::normal_distribution<double> normal;
    Vector3 direction{normal(m_random), normal(m_random), normal(m_random)};
    const double length = std::hypot(direction[0], direction[1], direction[2]);
    const double size = m_truth.magField * std::uniform_real_distribution<double>(0.2, 0.5)(m_random);
    for (double &d : direction)
        d *= size / length;
    return direction;
}

Readings TruthReadings::next(Range range, double secondsSinceLast)
{
    m_time += secondsSinceLast;
    const Rotation orientation = m_motion.at(m_time);
    const Vector3 field = orientation * kField;
    const Vector3 up = orientation * kUp;
    Vector3 extra{};
    if (m_truth.outliers > 0 && std::uniform_real_distribution<double>(0, 1)(m_random) < m_truth.outliers)
        extra = disturbance();
    // The body's rates from the turn since the last sample: R·R_lastᵀ is
    // I − [ω]×·dt to first order.
    Vector3 degreesPerSecond{};
    if (m_last && secondsSinceLast > 0) {
        const Rotation turn = orientation * m_last->transposed();
        const double perRadian = 180.0 / std::numbers::pi / (2 * secondsSinceLast);
        degreesPerSecond = {(turn.rows[1][2] - turn.rows[2][1]) * perRadian,
                            (turn.rows[2][0] - turn.rows[0][2]) * perRadian,
                            (turn.rows[0][1] - turn.rows[1][0]) * perRadian};
    }
    m_last = orientation;

    Readings readings{};
    const double perG = countsPerG(range);
    for (std::size_t axis = 0; axis < 3; ++axis) {
        double distorted = 0;
        for (std::size_t k = 0; k < 3; ++k)
            distorted += m_truth.softIron[3 * axis + k] * m_truth.magField * field[k];
        readings[1 + axis] = value(kCentre + m_truth.magOffset[axis] + distorted + extra[axis]);
        readings[4 + axis] = value(kCentre + m_truth.accOffset[axis] + m_truth.accGain[axis] * perG * up[axis]);
        readings[7 + axis] = value(kCentre + kRateCountsPerDegreePerSecond * degreesPerSecond[axis]);
    }
    return readings;
}

} // namespace vantrel::sim
