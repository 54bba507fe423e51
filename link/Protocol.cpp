#include "link/Protocol.h"

namespace vantrel {

std::vector<DeviceCommand> startupCommands(const LinkSettings &settings)
{
    std::vector<DeviceCommand> commands;
    // The unit takes the first range byte it is given; the settings keep at
    // most one flag set, tested from the widest range down.
    if (settings.Range6g)
        commands.push_back(DeviceCommand::Range6g);
    if (settings.Range4g)
        commands.push_back(DeviceCommand::Range4g);
    if (settings.Range2g)
        commands.push_back(DeviceCommand::Range2g);
    if (settings.Range1_5g)
        commands.push_back(DeviceCommand::Range1_5g);

    switch (settings.Frequency) {
    case 50: commands.push_back(DeviceCommand::Frequency50); break;
    case 100: commands.push_back(DeviceCommand::Frequency100); break;
    case 150: commands.push_back(DeviceCommand::Frequency150); break;
    case 200: commands.push_back(DeviceCommand::Frequency200); break;
    case 250: commands.push_back(DeviceCommand::Frequency250); break;
    default: break; // nothing chosen yet, or a value the unit does not know
    }

    commands.push_back(DeviceCommand::StartStreaming);
    return commands;
}

DeviceCommand stopCommand()
{
    return DeviceCommand::StopStreaming;
}

Readings decodeReadings(const FrameBytes &payload)
{
    Readings readings{};
    for (int k = 0; k < kChannelCount; ++k) {
        const auto high = static_cast<Reading>(payload[static_cast<std::size_t>(2 * k)]);
        const auto low = static_cast<Reading>(payload[static_cast<std::size_t>(2 * k + 1)]);
        readings[static_cast<std::size_t>(k)] = high * 256 + low;
    }
    return readings;
}

Frame encodeFrame(const Readings &readings)
{
    Frame frame{};
    frame.front() = kStartMarker;
    for (int k = 0; k < kChannelCount; ++k) {
        const auto value = static_cast<std::uint16_t>(readings[static_cast<std::size_t>(k)]);
        frame[static_cast<std::size_t>(1 + 2 * k)] = static_cast<std::uint8_t>(value >> 8);
        frame[static_cast<std::size_t>(2 + 2 * k)] = static_cast<std::uint8_t>(value & 0xFF);
    }
    frame.back() = kEndMarker;
    return frame;
}

} // namespace vantrel
