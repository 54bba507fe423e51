#include "tools/sim/ReadingGenerator.h"

#include "link/serve/CommandState.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vantrel::sim {

namespace {

constexpr double kCentre = 512;
constexpr double kMaxCounts = 1023;
// Field of the earth at mid latitudes: pointing north and dipping 60 degrees down.
constexpr double kMagDipRadians = 60.0 * std::numbers::pi / 180.0;
constexpr double kMagCountsPerField = 420;
// Rate channels span plus and minus 150 degrees a second.
constexpr double kRateCountsPerDegreePerSecond = 512.0 / 150.0;
constexpr int kNoiseCounts = 2;

// next() models each channel on its own: the count (left to the caller), the
// magnetometer's three axes, the accelerometer's three, and the three rates.
static_assert(kChannelCount == 10, "a new channel needs a model in next()");

struct Vector {
    double x = 0;
    double y = 0;
    double z = 0;
};

// A world-frame vector as the sensor sees it, the body turned by yaw, then
// pitch, then roll.
Vector intoBody(Vector v, double roll, double pitch, double yaw)
{
    const Vector afterYaw{std::cos(yaw) * v.x + std::sin(yaw) * v.y, -std::sin(yaw) * v.x + std::cos(yaw) * v.y, v.z};
    const Vector afterPitch{std::cos(pitch) * afterYaw.x - std::sin(pitch) * afterYaw.z, afterYaw.y,
                            std::sin(pitch) * afterYaw.x + std::cos(pitch) * afterYaw.z};
    return {afterPitch.x, std::cos(roll) * afterPitch.y + std::sin(roll) * afterPitch.z,
            -std::sin(roll) * afterPitch.y + std::cos(roll) * afterPitch.z};
}

double degrees(double radians)
{
    return radians * 180.0 / std::numbers::pi;
}

// A host with XON/XOFF flow control takes 0x11 and 0x13 out of the stream,
// and the markers inside a payload trip up a receiver hunting after a lost
// byte; real sensor noise would hold them now and then, but the simulated
// readings keep clear of them so that such bytes come only when asked for.
bool isFlowOrMarkerByte(int byte)
{
    return byte == serve::kXon || byte == serve::kXoff || byte == kStartMarker || byte == kEndMarker;
}

} // namespace

double countsPerG(Range range)
{
    switch (range) {
    case Range::G1_5:
        return 512.0 / 1.5;
    case Range::G2:
        return 512.0 / 2.0;
    case Range::G4:
        return 512.0 / 4.0;
    case Range::G6:
        return 512.0 / 6.0;
    }
    return 512.0 / 2.0;
}

double ReadingGenerator::Sway::angle(double t) const
{
    return amplitude * std::sin(angularFrequency * t + phase);
}

double ReadingGenerator::Sway::rate(double t) const
{
    return amplitude * angularFrequency * std::cos(angularFrequency * t + phase);
}

ReadingGenerator::ReadingGenerator(std::uint32_t seed, const CalibrationTruth &truth)
    : m_random(seed), m_roll(makeAxis(35, 0.05, 0.5)), m_pitch(makeAxis(25, 0.05, 0.5)), m_yaw(makeAxis(70, 0.03, 0.2))
{
    if (truth.given)
        m_truth.emplace(truth, seed);
}

ReadingGenerator::Axis ReadingGenerator::makeAxis(double amplitudeDegrees, double slowestHz, double fastestHz)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto sway = [&](double share, double loHz, double hiHz) {
        return Sway{amplitudeDegrees * share * std::numbers::pi / 180.0,
                    2 * std::numbers::pi * (loHz + (hiHz - loHz) * unit(m_random)),
                    2 * std::numbers::pi * unit(m_random)};
    };
    const double middleHz = (slowestHz + fastestHz) / 2;
    return {sway(0.7, slowestHz, middleHz), sway(0.3, middleHz, fastestHz)};
}

Reading converterReading(double counts)
{
    int value = static_cast<int>(std::lround(std::clamp(counts, 0.0, kMaxCounts)));
    if (isFlowOrMarkerByte(value & 0xFF))
        ++value; // the next value up never holds one: none of those bytes are adjacent
    return value;
}

Reading ReadingGenerator::sensorValue(double centredCounts)
{
    const int noise = static_cast<int>(m_random() % (2 * kNoiseCounts + 1)) - kNoiseCounts;
    return converterReading(static_cast<double>(std::lround(kCentre + centredCounts) + noise));
}

Readings ReadingGenerator::next(Range range, double secondsSinceLast)
{
    if (m_truth)
        return m_truth->next(range, secondsSinceLast);
    m_time += secondsSinceLast;
    const double roll = m_roll.angle(m_time);
    const double pitch = m_pitch.angle(m_time);
    const double yaw = m_yaw.angle(m_time);

    const Vector field = intoBody({std::cos(kMagDipRadians), 0, std::sin(kMagDipRadians)}, roll, pitch, yaw);
    const Vector gravity = intoBody({0, 0, 1}, roll, pitch, yaw);
    const double perG = countsPerG(range);

    Readings readings{};
    readings[1] = sensorValue(kMagCountsPerField * field.x);
    readings[2] = sensorValue(kMagCountsPerField * field.y);
    readings[3] = sensorValue(kMagCountsPerField * field.z);
    readings[4] = sensorValue(perG * gravity.x);
    readings[5] = sensorValue(perG * gravity.y);
    readings[6] = sensorValue(perG * gravity.z);
    readings[7] = sensorValue(kRateCountsPerDegreePerSecond * degrees(m_roll.rate(m_time)));
    readings[8] = sensorValue(kRateCountsPerDegreePerSecond * degrees(m_pitch.rate(m_time)));
    readings[9] = sensorValue(kRateCountsPerDegreePerSecond * degrees(m_yaw.rate(m_time)));
    return readings;
}

} // namespace vantrel::sim
