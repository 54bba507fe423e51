/*
 * Turns each event of a run into one line of text and reads such a line back into an Entry. The
 * writers return the bare line with no newline, built on a few shared helpers for hex, numbers and
 * the fault prefix. parse() splits a line at its spaces, picks a reader by the first word and the
 * count of fields, and leaves the fault and truth lines to helpers of their own. The readers
 * accept only the spelling the writers produce, so a change to a writer needs the same change in
 * its reader.
 */
#include "tools/sim/RecordFormat.h"

#include "tools/sim/FaultInjector.h"
#include "tools/sim/Options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <limits>

namespace vantrel::sim::recordline {

namespace {

// Two digits with a leading zero, so 10 becomes "0a"; the third char holds the terminating null.
std::string hex(std::uint8_t byte)
{
    char text[3];
    std::snprintf(text, sizeof text, "%02x", byte);
    return text;
}

std::string fault(const char *kind, std::uint64_t sequence)
{
    return std::string("fault ") + kind + ' ' + std::to_string(sequence);
}

// The line's fields, split at single spaces.
std::vector<std::string_view> fieldsOf(std::string_view line)
{
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        // At the last field find() gives npos, and substr() cuts the huge length that follows down
        // to the rest of the line. An empty line gives one empty field, so the result is never
        // empty, and two spaces in a row give an empty field between them, which the number and
        // byte readers refuse.
        const std::size_t space = line.find(' ', start);
        fields.push_back(line.substr(start, space - start));
        if (space == std::string_view::npos)
            return fields;
        start = space + 1;
    }
}

// Decimal digits as std::to_string writes them (no sign, no leading zero but
// in 0 itself), from `lowest` to `highest`.
template <typename Number>
std::optional<Number> number(std::string_view field, Number lowest = 0,
                             Number highest = std::numeric_limits<Number>::max())
{
    // "0" passes and "07" does not. The digit test also refuses a sign, a space or a point before
    // any conversion.
    if (field.empty() || (field.size() > 1 && field.front() == '0') ||
        !std::all_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    Number value{};
    // A value too large for Number comes back as an error instead of wrapping round: "4294967296"
    // is refused as a 32-bit seed.
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc() || end != field.data() + field.size() || value < lowest || value > highest)
        return std::nullopt;
    return value;
}

// Two lower-case hex digits, as hex() writes them.
std::optional<std::uint8_t> hexByte(std::string_view field)
{
    const auto isHexDigit = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
    if (field.size() != 2 || !isHexDigit(field[0]) || !isHexDigit(field[1]))
        return std::nullopt;
    // Both characters are known to be hex digits here, so the conversion cannot fail and the
    // result is at most 255. "5A" has already been refused for its capital.
    std::uint8_t value = 0;
    std::from_chars(field.data(), field.data() + field.size(), value, 16);
    return value;
}

// A byte the fault injector's noise may hold (stray bytes, a wrong end marker).
std::optional<std::uint8_t> noiseByte(std::string_view field)
{
    const std::optional<std::uint8_t> byte = hexByte(field);
    if (!byte || !isNoiseByte(*byte))
        return std::nullopt;
    return byte;
}

// Reads the sequence first, as every kind has it in the third field, then goes by kind and field
// count: three fields for flow-bytes and lost, more for stray, and exactly four for the kinds that
// remain.
std::optional<Entry> parseFault(const std::vector<std::string_view> &fields)
{
    if (fields.size() < 3)
        return std::nullopt;
    const std::optional<std::uint64_t> sequence = number<std::uint64_t>(fields[2]);
    if (!sequence)
        return std::nullopt;
    Entry entry;
    entry.number = *sequence;
    const std::string_view kind = fields[1];
    if (kind == "flow-bytes" && fields.size() == 3) {
        entry.kind = Entry::Kind::FlowBytes;
        return entry;
    }
    if (kind == "lost" && fields.size() == 3) {
        entry.kind = Entry::Kind::LostFrame;
        return entry;
    }
    // The bytes start at field 3, and at least one is needed: a stray line that names none fails
    // the test for four fields below.
    if (kind == "stray" && fields.size() > 3 && fields.size() <= 3 + kMostStrayBytes) {
        entry.kind = Entry::Kind::Stray;
        for (std::size_t i = 3; i < fields.size(); ++i) {
            const std::optional<std::uint8_t> byte = noiseByte(fields[i]);
            if (!byte)
                return std::nullopt;
            entry.bytes.push_back(*byte);
        }
        return entry;
    }
    if (fields.size() != 4)
        return std::nullopt;
    if (kind == "bad-end") {
        const std::optional<std::uint8_t> end = noiseByte(fields[3]);
        // A frame ending in the usual end marker would not be spoilt, so such a line is refused.
        if (!end || *end == kEndMarker)
            return std::nullopt;
        entry.kind = Entry::Kind::BadEnd;
        entry.byte = *end;
        return entry;
    }
    // A dropped byte is one of the payload's; a burst is as long as --garbage-size allows.
    const bool dropped = kind == "drop-byte";
    if (!dropped && kind != "garbage")
        return std::nullopt;
    // Zero is refused for both kinds: an offset counts from 1, and a burst has at least one byte.
    const std::optional<std::size_t> count =
        number<std::size_t>(fields[3], 1, dropped ? std::size_t{kPayloadLength} : kMostGarbageBytes);
    if (!count)
        return std::nullopt;
    entry.kind = dropped ? Entry::Kind::DroppedByte : Entry::Kind::Garbage;
    entry.count = *count;
    return entry;
}

// The shortest text that reads back as `value`.
std::string shortest(double value)
{
    // The shortest form of a double takes at most 24 characters, so the buffer cannot run out.
    // to_chars() writes no terminating null, hence the string made from both ends.
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

// "truth MODEL R X...": the models SignalModel.h writes, with their figures.
std::optional<Entry> parseTruth(const std::vector<std::string_view> &fields)
{
    // Each model with the number of figures after its channel: "truth tone 3 1.5 100" has 3 + 2 =
    // 5 fields.
    constexpr std::array<std::pair<std::string_view, std::size_t>, 3> kModels{{{"tone", 2}, {"noise", 1}, {"walk", 1}}};
    if (fields.size() < 3)
        return std::nullopt;
    const auto model =
        std::find_if(kModels.begin(), kModels.end(), [&](const auto &m) { return m.first == fields[1]; });
    // Starts at 1 because channel 0 is the count, which no signal plays.
    const std::optional<std::size_t> channel = number<std::size_t>(fields[2], 1, kChannels.size() - 1);
    // The test against end() must stay ahead of the use of model->second, which an unknown model
    // does not have.
    if (model == kModels.end() || !channel || fields.size() != 3 + model->second)
        return std::nullopt;
    Entry entry;
    entry.kind = Entry::Kind::Truth;
    entry.number = *channel;
    entry.model = std::string(model->first);
    for (std::size_t i = 3; i < fields.size(); ++i) {
        double value = 0;
        // Writing the value again and comparing catches other spellings of the same number: "1.50"
        // reads as 1.5 but is written "1.5", so it is refused.
        const auto [end, error] = std::from_chars(fields[i].data(), fields[i].data() + fields[i].size(), value);
        if (error != std::errc() || end != fields[i].data() + fields[i].size() || shortest(value) != fields[i])
            return std::nullopt;
        entry.figures.push_back(value);
    }
    return entry;
}

} // namespace

std::string seed(std::uint32_t seed)
{
    return "seed " + std::to_string(seed);
}

std::string command(std::uint8_t byte)
{
    return "command " + hex(byte);
}

std::string frame(std::uint64_t sequence, const Readings &readings)
{
    std::string line = "frame " + std::to_string(sequence);
    for (const Reading reading : readings)
        line += ' ' + std::to_string(reading);
    return line;
}

std::string droppedByte(std::uint64_t sequence, std::size_t offset)
{
    return fault("drop-byte", sequence) + ' ' + std::to_string(offset);
}

std::string badEnd(std::uint64_t sequence, std::uint8_t endByte)
{
    return fault("bad-end", sequence) + ' ' + hex(endByte);
}

std::string flowBytes(std::uint64_t sequence)
{
    return fault("flow-bytes", sequence);
}

// The bytes must not be empty, or parse() will not read the line back.
std::string stray(std::uint64_t afterSequence, std::span<const std::uint8_t> bytes)
{
    std::string line = fault("stray", afterSequence);
    for (const std::uint8_t byte : bytes)
        line += ' ' + hex(byte);
    return line;
}

std::string garbage(std::uint64_t afterSequence, std::size_t size)
{
    return fault("garbage", afterSequence) + ' ' + std::to_string(size);
}

std::string lostFrame(std::uint64_t sequence)
{
    return fault("lost", sequence);
}

// The figures go through shortest(), so 0.1 is written "0.1" and reads back as exactly the same
// double.
std::string truth(std::string_view model, std::size_t channel, std::vector<double> figures)
{
    std::string line = "truth " + std::string(model) + ' ' + std::to_string(channel);
    for (const double value : figures)
        line += ' ' + shortest(value);
    return line;
}

std::string hangup()
{
    return "hangup";
}

// A known first word with the wrong number of fields matches no branch and ends in none, as does
// an unknown word. The calibration lines of the record also give none here.
std::optional<Entry> parse(std::string_view line)
{
    const std::vector<std::string_view> fields = fieldsOf(line);
    const std::string_view kind = fields.front();
    // Fields that a kind does not use keep their defaults, so a parsed entry compares equal to one
    // in which only the fields of that kind were set.
    Entry entry;
    if (kind == "hangup" && fields.size() == 1) {
        entry.kind = Entry::Kind::Hangup;
        return entry;
    }
    if (kind == "seed" && fields.size() == 2) {
        const std::optional<std::uint32_t> value = number<std::uint32_t>(fields[1]);
        if (!value)
            return std::nullopt;
        entry.kind = Entry::Kind::Seed;
        entry.number = *value;
        return entry;
    }
    if (kind == "command" && fields.size() == 2) {
        const std::optional<std::uint8_t> byte = hexByte(fields[1]);
        if (!byte)
            return std::nullopt;
        entry.kind = Entry::Kind::Command;
        entry.byte = *byte;
        return entry;
    }
    // The word, the sequence and one field for each reading: 12 fields for ten readings.
    if (kind == "frame" && fields.size() == 2 + kChannelCount) {
        const std::optional<std::uint64_t> sequence = number<std::uint64_t>(fields[1]);
        if (!sequence)
            return std::nullopt;
        entry.kind = Entry::Kind::Frame;
        entry.number = *sequence;
        for (std::size_t k = 0; k < entry.readings.size(); ++k) {
            // A reading is any 16-bit value, not just a 10-bit one: "65535" is taken and "65536"
            // refused.
            const std::optional<Reading> reading = number<Reading>(fields[2 + k], 0, 65535);
            if (!reading)
                return std::nullopt;
            entry.readings[k] = *reading;
        }
        return entry;
    }
    if (kind == "fault")
        return parseFault(fields);
    if (kind == "truth")
        return parseTruth(fields);
    return std::nullopt;
}

} // namespace vantrel::sim::recordline
