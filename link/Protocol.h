#pragma once

// The bytes on the serial line between the host and the IMU: one-byte
// commands to the unit, fixed-length frames from it, each holding a reading
// of every channel (Channels.h). Pure data, no I/O.

#include "link/Channels.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vantrel {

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

// The unit's measuring range and its frame frequency: one value each, with
// the command byte that sets it and the text users read and type for it.
enum class Range : std::uint8_t { G1_5, G2, G4, G6 };
enum class Frequency : std::uint8_t { Hz50, Hz100, Hz150, Hz200, Hz250 };

struct RangeEntry {
    Range range;
    DeviceCommand command;
    std::string_view writtenForm;
};
struct FrequencyEntry {
    Frequency frequency;
    DeviceCommand command;
    std::string_view writtenForm;
    int hertz;
};

// Narrowest range and lowest frequency first, the order in which the window
// lists them; each entry sits at its value's place.
inline constexpr std::array<RangeEntry, 4> kRanges{{
    {Range::G1_5, DeviceCommand::Range1_5g, "1.5g"},
    {Range::G2, DeviceCommand::Range2g, "2g"},
    {Range::G4, DeviceCommand::Range4g, "4g"},
    {Range::G6, DeviceCommand::Range6g, "6g"},
}};
inline constexpr std::array<FrequencyEntry, 5> kFrequencies{{
    {Frequency::Hz50, DeviceCommand::Frequency50, "50", 50},
    {Frequency::Hz100, DeviceCommand::Frequency100, "100", 100},
    {Frequency::Hz150, DeviceCommand::Frequency150, "150", 150},
    {Frequency::Hz200, DeviceCommand::Frequency200, "200", 200},
    {Frequency::Hz250, DeviceCommand::Frequency250, "250", 250},
}};

constexpr const RangeEntry &entry(Range range)
{
    return kRanges[static_cast<std::size_t>(range)];
}
constexpr const FrequencyEntry &entry(Frequency frequency)
{
    return kFrequencies[static_cast<std::size_t>(frequency)];
}

constexpr DeviceCommand command(Range range)
{
    return entry(range).command;
}
constexpr DeviceCommand command(Frequency frequency)
{
    return entry(frequency).command;
}
constexpr std::string_view writtenForm(Range range)
{
    return entry(range).writtenForm;
}
constexpr std::string_view writtenForm(Frequency frequency)
{
    return entry(frequency).writtenForm;
}
constexpr int hertz(Frequency frequency)
{
    return entry(frequency).hertz;
}

// Exactly a written form ("2g", "150"); nothing else, no blanks, no other case.
std::optional<Range> parseRange(std::string_view text);
std::optional<Frequency> parseFrequency(std::string_view text);
// What a command byte sets; none for a byte that sets no range or no frequency.
std::optional<Range> rangeSetBy(DeviceCommand command);
std::optional<Frequency> frequencySetBy(DeviceCommand command);

// What the user chose in the main window; read once at each Start. The
// fields are what the window stores; the functions read and write them in
// terms of the types above.
struct LinkSettings {
    std::int16_t ComPort = 0;
    std::int16_t Frequency = 0; // 0 until the user picks 50, 100, 150, 200 or 250
    bool Range1_5g = false;
    bool Range2g = false;
    bool Range4g = false;
    bool Range6g = false;

    // The named flag that stands for the range.
    [[nodiscard]] bool rangeFlag(vantrel::Range range) const;
    // What choosing a range option does: its flag set, the three others cleared.
    void chooseRange(vantrel::Range range);
    // None until one of the five is chosen (also for any other stored number).
    [[nodiscard]] std::optional<vantrel::Frequency> frequency() const;
    void chooseFrequency(vantrel::Frequency frequency);
};

inline constexpr std::uint8_t kStartMarker = 0x41; // 'A'
inline constexpr std::uint8_t kEndMarker = 0x5A;   // 'Z'
inline constexpr int kPayloadLength = kChannelCount * kBytesPerReading;
inline constexpr int kFrameLength = kPayloadLength + 2;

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
