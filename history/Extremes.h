#pragma once

// The least and the greatest reading of each channel over some frames.

#include "history/FrameStore.h"

#include <algorithm>

namespace vantrel::history {

struct Extremes {
    StoredReadings min;
    StoredReadings max;

    // Over no frame at all: every minimum above every maximum.
    [[nodiscard]] static Extremes none()
    {
        Extremes e;
        e.min.fill(0xFFFF);
        e.max.fill(0);
        return e;
    }
    [[nodiscard]] static Extremes of(const StoredReadings &readings) { return {readings, readings}; }

    void take(const StoredReadings &readings)
    {
        for (std::size_t k = 0; k < readings.size(); ++k) {
            min[k] = std::min(min[k], readings[k]);
            max[k] = std::max(max[k], readings[k]);
        }
    }
    void take(const Extremes &other)
    {
        for (std::size_t k = 0; k < min.size(); ++k) {
            min[k] = std::min(min[k], other.min[k]);
            max[k] = std::max(max[k], other.max[k]);
        }
    }

    friend bool operator==(const Extremes &, const Extremes &) = default;
};

} // namespace vantrel::history
