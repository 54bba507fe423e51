#pragma once

// The input layout the fuzz targets that cut a stream into pieces share: the
// low three bits of the first byte say how many plan bytes follow, each
// saying how one piece is cut; the rest is the stream.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

struct PlannedInput {
    std::span<const std::uint8_t> plan;
    std::span<const std::uint8_t> stream;
};

// An empty input is an empty stream.
inline PlannedInput plannedInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return {};
    const std::span<const std::uint8_t> input(data, size);
    const std::size_t planLength = std::min<std::size_t>(input[0] & 0x07u, size - 1);
    return PlannedInput{input.subspan(1, planLength), input.subspan(1 + planLength)};
}
