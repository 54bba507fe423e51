#include "link/Protocol.h"

namespace vantrel {

namespace {

// entry() finds each value's row by its place in the table.
template <typename Row, std::size_t N, typename Value>
constexpr bool eachRowAtItsPlace(const std::array<Row, N> &table, Value Row::*value)
{
    for (std::size_t i = 0; i < N; ++i)
        if (static_cast<std::size_t>(table[i].*value) != i)
            return false;
    return true;
}
static_assert(eachRowAtItsPlace(kRanges, &RangeEntry::range));
static_assert(eachRowAtItsPlace(kFrequencies, &FrequencyEntry::frequency));

// The `value` of the row whose `key` is `wanted`; none if no row has it.
template <typename Row, std::size_t N, typename Key, typename Value>
std::optional<Value> lookUp(const std::array<Row, N> &table, Key Row::*key, const Key &wanted, Value Row::*value)
{
    for (const Row &row : table)
        if (row.*key == wanted)
            return row.*value;
    return std::nullopt;
}

} // namespace

std::optional<Range> parseRange(std::string_view text)
{
    return lookUp(kRanges, &RangeEntry::writtenForm, text, &RangeEntry::range);
}

std::optional<Frequency> parseFrequency(std::string_view text)
{
    return lookUp(kFrequencies, &FrequencyEntry::writtenForm, text, &FrequencyEntry::frequency);
}

std::optional<Range> rangeSetBy(DeviceCommand command)
{
    return lookUp(kRanges, &RangeEntry::command, command, &RangeEntry::range);
}

std::optional<Frequency> frequencySetBy(DeviceCommand command)
{
    return lookUp(kFrequencies, &FrequencyEntry::command, command, &FrequencyEntry::frequency);
}

bool LinkSettings::rangeFlag(vantrel::Range range) const
{
    switch (range) {
    case Range::G1_5:
        return Range1_5g;
    case Range::G2:
        return Range2g;
    case Range::G4:
        return Range4g;
    case Range::G6:
        return Range6g;
    }
    return false;
}

void LinkSettings::chooseRange(vantrel::Range range)
{
    Range1_5g = range == Range::G1_5;
    Range2g = range == Range::G2;
    Range4g = range == Range::G4;
    Range6g = range == Range::G6;
}

std::optional<vantrel::Frequency> LinkSettings::frequency() const
{
    // One of the five the unit knows; none for any other number.
    return lookUp(kFrequencies, &FrequencyEntry::hertz, int{Frequency}, &FrequencyEntry::frequency);
}

void LinkSettings::chooseFrequency(vantrel::Frequency frequency)
{
    Frequency = static_cast<std::int16_t>(hertz(frequency));
}

std::vector<DeviceCommand> startupCommands(const LinkSettings &settings)
{
    std::vector<DeviceCommand> commands;
    // The unit takes the first range byte it is given; the settings keep at
    // most one flag set, tested from the widest range down.
    for (auto row = kRanges.rbegin(); row != kRanges.rend(); ++row)
        if (settings.rangeFlag(row->range))
            commands.push_back(row->command);
    // Nothing chosen yet, or a number the unit does not know, adds nothing.
    if (const std::optional<Frequency> frequency = settings.frequency())
        commands.push_back(command(*frequency));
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
    for (std::size_t k = 0; k < kChannels.size(); ++k) {
        const auto at = static_cast<std::size_t>(kChannels[k].payloadOffset);
        readings[k] = static_cast<Reading>(payload[at]) * 256 + static_cast<Reading>(payload[at + 1]);
    }
    return readings;
}

Frame encodeFrame(const Readings &readings)
{
    Frame frame{};
    frame.front() = kStartMarker;
    for (std::size_t k = 0; k < kChannels.size(); ++k) {
        const auto value = static_cast<std::uint16_t>(readings[k]);
        const auto at = static_cast<std::size_t>(1 + kChannels[k].payloadOffset); // after the start marker
        frame[at] = static_cast<std::uint8_t>(value >> 8);
        frame[at + 1] = static_cast<std::uint8_t>(value & 0xFF);
    }
    frame.back() = kEndMarker;
    return frame;
}

} // namespace vantrel
