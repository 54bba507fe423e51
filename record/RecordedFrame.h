#pragma once

// One row of a recording: when the frame came, counted from the first frame
// recorded, and its ten readings.

#include "link/Protocol.h"

#include <cstdint>

namespace vantrel {

struct RecordedFrame {
    std::int64_t microseconds = 0;
    Readings readings{};

    friend bool operator==(const RecordedFrame &, const RecordedFrame &) = default;
};

} // namespace vantrel
