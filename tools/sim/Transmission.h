#pragma once

// One piece of what the unit puts on the line (a frame, stray bytes, a burst
// of garbage) with the record lines that say what it is.

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel::sim {

struct Transmission {
    std::vector<std::uint8_t> bytes;
    std::vector<std::string> record;
};

} // namespace vantrel::sim
