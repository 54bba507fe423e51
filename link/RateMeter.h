#pragma once

// Events a second over the last second, from a running total sampled at any
// pace against a steady clock in milliseconds. Samples closer together than a
// hundredth of a second are merged, so the meter stays small however often it
// is fed. Pure: the caller reads the clock.

#include <cstdint>
#include <deque>

namespace vantrel {

class RateMeter {
public:
    // Forgets every sample: the next one starts a new count.
    void restart();
    // The running total at `milliseconds`, no earlier than the last sample.
    void addSample(std::int64_t milliseconds, std::uint64_t total);
    // What the total rose by over the last second up to `milliseconds` (no
    // earlier than the last sample), per second; over less when the samples
    // go back less far. Falls to 0 a second after the total stops rising.
    [[nodiscard]] double perSecond(std::int64_t milliseconds) const;

private:
    struct Sample {
        std::int64_t milliseconds = 0;
        std::uint64_t total = 0;
    };

    std::deque<Sample> m_samples;
};

} // namespace vantrel
