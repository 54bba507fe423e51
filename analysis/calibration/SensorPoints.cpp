/*
 * Picks one sensor's three channels out of each frame and keeps the frame as a point only if all
 * three readings lie strictly inside the converter's range. Channels are looked up by name at
 * compile time. Points and times are appended together, so the same index in both means the same
 * frame.
 */
#include "analysis/calibration/SensorPoints.h"

#include "link/Channels.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace vantrel::calibration {

namespace {

constexpr std::size_t channelIndex(std::string_view name)
{
    for (std::size_t k = 0; k < kChannels.size(); ++k)
        if (kChannels[k].name == name)
            return k;
    return kChannels.size();
}

// These positions in kChannels also index a frame's readings, so both must keep the same order.
constexpr std::array<std::size_t, 3> kMagnetometer{channelIndex("Mag X"), channelIndex("Mag Y"), channelIndex("MagZ")};
constexpr std::array<std::size_t, 3> kAccelerometer{channelIndex("Acc X"), channelIndex("Acc Y"),
                                                    channelIndex("Acc Z")};
static_assert(kMagnetometer[2] < kChannels.size() && kAccelerometer[2] < kChannels.size(),
              "the sensors' channels are in the frame");

} // namespace

SensorPoints sensorPoints(std::span<const TimedReadings> frames, Sensor sensor)
{
    const std::array<std::size_t, 3> &channels = sensor == Sensor::Magnetometer ? kMagnetometer : kAccelerometer;
    SensorPoints out;
    out.points.reserve(frames.size());
    out.microseconds.reserve(frames.size());
    for (const TimedReadings &frame : frames) {
        const auto any = [&](auto condition) {
            return std::any_of(channels.begin(), channels.end(),
                               [&](std::size_t k) { return condition(frame.readings[k]); });
        };
        // Tested before clipping so that a frame is counted once: readings of 1023, 1100 and 500
        // count as beyond range, not as clipped. Only this sensor's channels are looked at, so a
        // clipped accelerometer does not cost a magnetometer point.
        if (any([](Reading r) { return r > kHighestReading; })) {
            ++out.beyondRange;
            continue;
        }
        if (any([](Reading r) { return r == kLowestReading || r == kHighestReading; })) {
            ++out.clipped;
            continue;
        }
        out.points.emplace_back(frame.readings[channels[0]], frame.readings[channels[1]], frame.readings[channels[2]]);
        out.microseconds.push_back(frame.microseconds);
    }
    return out;
}

} // namespace vantrel::calibration
