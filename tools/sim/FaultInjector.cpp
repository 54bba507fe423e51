/*
 * Builds what goes on the line for each frame, pairing the bytes with record lines that tell what
 * was done to them. Which frames are hit follows from the plan and the sequence number alone,
 * while offsets and noise bytes are drawn from one generator. The same seed and plan therefore
 * repeat a run only if frames are asked for in the same order and the draws keep theirs.
 */
#include "tools/sim/FaultInjector.h"

#include "tools/sim/RecordFormat.h"

namespace vantrel::sim {

FaultInjector::FaultInjector(const FaultPlan &plan, std::uint32_t seed) : m_plan(plan), m_random(seed) {}

// An `every` of 3 hits sequences 2, 5 and 8; zero turns the fault off.
bool FaultInjector::hits(int every, std::uint64_t sequence) const
{
    return every > 0 && (sequence + 1) % static_cast<std::uint64_t>(every) == 0;
}

bool FaultInjector::lost(std::uint64_t sequence) const
{
    // With loseEvery 10 and loseFrames 3, sequences 9 to 11 and 19 to 21 are lost. Without the
    // middle test, 0 and 1 would be lost too.
    const auto every = static_cast<std::uint64_t>(m_plan.loseEvery);
    return every > 0 && sequence + 1 >= every && (sequence + 1) % every < static_cast<std::uint64_t>(m_plan.loseFrames);
}

std::uint8_t FaultInjector::noiseByte()
{
    for (;;) {
        const auto byte = static_cast<std::uint8_t>(m_random());
        if (isNoiseByte(byte))
            return byte;
    }
}

std::vector<std::uint8_t> FaultInjector::noiseBytes(std::size_t count)
{
    std::vector<std::uint8_t> bytes(count);
    for (std::uint8_t &byte : bytes)
        byte = noiseByte();
    return bytes;
}

Transmission FaultInjector::frameOnTheLine(std::uint64_t sequence, const Readings &readings)
{
    const Frame frame = encodeFrame(readings);
    Transmission out{{frame.begin(), frame.end()}, {}};
    bool intact = true;

    if (hits(m_plan.dropByteEvery, sequence)) {
        const std::size_t offset = 1 + m_random() % kPayloadLength;
        out.bytes.erase(out.bytes.begin() + static_cast<std::ptrdiff_t>(offset));
        out.record.push_back(recordline::droppedByte(sequence, offset));
        intact = false;
    }
    if (hits(m_plan.badEndEvery, sequence)) {
        // noiseByte() may return the end marker, which would spoil nothing, so that is drawn
        // again.
        std::uint8_t end = noiseByte();
        while (end == kEndMarker)
            end = noiseByte();
        out.bytes.back() = end;
        out.record.push_back(recordline::badEnd(sequence, end));
        intact = false;
    }
    // A spoiled frame is recorded by its fault lines only.
    if (intact)
        out.record.push_back(recordline::frame(sequence, readings));
    return out;
}

std::vector<Transmission> FaultInjector::transmit(std::uint64_t sequence, Readings readings)
{
    if (lost(sequence))
        return {{{}, {recordline::lostFrame(sequence)}}};
    const bool withFlowBytes = hits(m_plan.flowBytesEvery, sequence);
    if (withFlowBytes) {
        // XOFF before XON, so a host whose output the XOFF holds is let go
        // within the same frame.
        readings[1] = 0x4141;
        readings[2] = 0x5A5A;
        readings[3] = 0x1313;
        readings[4] = 0x1111;
    }

    std::vector<Transmission> out{frameOnTheLine(sequence, readings)};
    if (withFlowBytes)
        out.front().record.insert(out.front().record.begin(), recordline::flowBytes(sequence));

    if (hits(m_plan.strayEvery, sequence)) {
        auto bytes = noiseBytes(1 + m_random() % kMostStrayBytes);
        // Made before `bytes` is moved from.
        std::string line = recordline::stray(sequence, bytes);
        out.push_back({std::move(bytes), {std::move(line)}});
    }
    if (hits(m_plan.garbageEvery, sequence))
        out.push_back({noiseBytes(m_plan.garbageSize), {recordline::garbage(sequence, m_plan.garbageSize)}});
    return out;
}

} // namespace vantrel::sim
