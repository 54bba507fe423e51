#pragma once

// The bytes on the serial line between the host and the IMU: one-byte
// commands to the unit, fixed 22-byte frames from it. Pure data, no I/O.

#include <array>
#include <cstdint>
#include <vector>

namespace vantrel {

// What the user chose in the main window; read once at each Start.
struct LinkSettings {
    std::int16_t ComPort = 0;
    std::int16_t Frequency = 0; // 0 until the user picks 50, 100, 150, 200 or 250
    bool Range1_5g = false;
    bool Range2g = false;
    bool Range4g = false;
    bool Range6g = false;
};

enum class DeviceCommand : std::uint8_t {
    StopStreaming = 0x20,
    StartStreaming = 0x23,
    Range1_5g = 0x25,
    Range2g = 0x26,
    Range4g = 0x27,
    Range6g = 0x28,
    Frequency50 = 0x29,
    Frequency100 = 0x2A,
    Frequency150 = 0x2B,
    Frequency200 = 0x2C,
    Frequency250 = 0x2D,
};

inline constexpr std::uint8_t kStartMarker = 0x41; // 'A'
inline constexpr std::uint8_t kEndMarker = 0x5A;   // 'Z'
inline constexpr int kPayloadLength = 20;
inline constexpr int kFrameLength = kPayloadLength + 2;
inline constexpr int kChannelCount = 10;

// The payload of one frame, markers excluded, as received.
using FrameBytes = std::array<std::uint8_t, kPayloadLength>;
// One channel value, 0 to 65535; signed 32-bit so arithmetic on it never wraps.
using Reading = std::int32_t;
using Readings = std::array<Reading, kChannelCount>;
using Frame = std::array<std::uint8_t, kFrameLength>;

// Range byte (if any), frequency byte (if any), then the start byte.
std::vector<DeviceCommand> startupCommands(const LinkSettings &settings);
DeviceCommand stopCommand();
Readings decodeReadings(const FrameBytes &payload);

// The unit's side of the frame format: what the simulated unit sends.
// Readings are truncated to 16 bits, as the unit's counters wrap.
Frame encodeFrame(const Readings &readings);

} // namespace vantrel
