#pragma once

// One frame as the analyses take it: its ten readings and when it came, in
// microseconds since the first frame (the recording's Time column, the
// history's clock).

#include "link/Protocol.h"

#include <cstdint>

namespace vantrel::calibration {

struct TimedReadings {
    std::int64_t microseconds = 0;
    Readings readings{};
};

} // namespace vantrel::calibration
