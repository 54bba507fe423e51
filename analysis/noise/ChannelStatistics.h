#pragma once

// What one channel did over a span: its frames, mean, standard deviation,
// least and greatest reading, in counts.

#include "link/Protocol.h"

#include <cstddef>
#include <span>

namespace vantrel::noise {

struct ChannelStatistics {
    std::size_t frames = 0;
    double mean = 0;              // sum(x) / n, counts
    double standardDeviation = 0; // sqrt(sum((x - mean)^2) / (n - 1)), counts; 0 below two frames
    Reading least = 0;
    Reading greatest = 0;
};

[[nodiscard]] ChannelStatistics channelStatistics(std::span<const Reading> values);

} // namespace vantrel::noise
