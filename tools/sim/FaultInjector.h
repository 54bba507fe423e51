#pragma once

// Turns each frame the unit produces into the bytes that go on the line,
// spoiling some as the fault plan asks, and adding stray bytes or garbage
// after some. Pure: no I/O; its random choices come from the seed.
//
// Stray bytes and garbage never hold the start marker 0x41, so a receiver
// hunting through them never starts a false frame and the frame after them
// arrives intact; nor XON/XOFF, which a host's driver would take out of the
// stream. A wrong end marker is none of those nor 0x5A.

#include "link/Protocol.h"
#include "link/serve/CommandState.h"
#include "tools/sim/Options.h"
#include "tools/sim/Transmission.h"

#include <cstdint>
#include <random>
#include <vector>

namespace vantrel::sim {

inline constexpr std::size_t kMostStrayBytes = 4;

// A byte that stray bytes and garbage may hold.
constexpr bool isNoiseByte(std::uint8_t byte)
{
    return byte != kStartMarker && byte != serve::kXon && byte != serve::kXoff;
}

class FaultInjector {
public:
    FaultInjector(const FaultPlan &plan, std::uint32_t seed);

    // Frame `sequence` (counted from 0) with these readings as it goes out,
    // followed by whatever the plan puts after it; a lost frame sends no
    // byte, only its record line.
    [[nodiscard]] std::vector<Transmission> transmit(std::uint64_t sequence, Readings readings);

private:
    [[nodiscard]] bool hits(int every, std::uint64_t sequence) const;
    [[nodiscard]] bool lost(std::uint64_t sequence) const;
    Transmission frameOnTheLine(std::uint64_t sequence, const Readings &readings);
    std::uint8_t noiseByte();
    std::vector<std::uint8_t> noiseBytes(std::size_t count);

    FaultPlan m_plan;
    std::mt19937 m_random;
};

} // namespace vantrel::sim
