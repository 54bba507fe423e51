#pragma once

// How a span's frames lie in time, from Count and the host's times: where
// frames were lost, the runs of evenly spaced frames between the gaps, and
// the unit's sample rate. Count rises by one a frame and wraps after 65535,
// so a step of d (modulo 65536) means d - 1 frames lost; an outage of more
// than 65535 frames shows as the same step, and the time it took tells how
// many whole wraps it hid. A step of one is taken as it reads, however long
// it took (a unit held by XOFF sends its next frame late, losing none); a
// step of 0 soon after is a frame repeated, splitting the frames, none lost. An analysis that assumes even spacing (a
// spectrum, an Allan deviation) runs over each segment on its own.

#include "link/Protocol.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vantrel::noise {

// Frames [first, first + size) of the span, each count one above the last.
struct Segment {
    std::size_t first = 0;
    std::size_t size = 0;

    friend bool operator==(const Segment &, const Segment &) = default;
};

struct FrameSpacing {
    // In order, together every frame of the span; a gap between each two.
    std::vector<Segment> segments;
    // Frames missing between the span's first frame and its last.
    std::uint64_t framesLost = 0;
    // From the first frame to the last, the lost ones included.
    std::uint64_t framesSpanned = 0;
    // Frames a second: the slope of frame number (Count, unwrapped, lost
    // frames counted) against the host's time, fitted by least squares over
    // every frame; 0 when the times cannot tell (fewer than two frames, or
    // no time passed).
    double sampleRate = 0;

    [[nodiscard]] std::size_t gaps() const { return segments.empty() ? 0 : segments.size() - 1; }
    [[nodiscard]] std::size_t longestSegment() const;
};

inline constexpr std::uint32_t kCountModulus = 65536;

// `counts` and `microseconds` of the same frames, in order.
[[nodiscard]] FrameSpacing frameSpacing(std::span<const Reading> counts, std::span<const std::int64_t> microseconds);

} // namespace vantrel::noise
