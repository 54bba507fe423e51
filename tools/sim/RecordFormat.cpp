#include "tools/sim/RecordFormat.h"

#include <cstdio>

namespace vantrel::sim::record {

namespace {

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

std::string hangup()
{
    return "hangup";
}

} // namespace vantrel::sim::record
