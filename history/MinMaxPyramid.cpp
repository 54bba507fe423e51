/*
 * Keeps rings of block extremes, one for each level, and answers a range by joining the widest
 * whole blocks that fit with single frames at its ragged ends. enterBlock fills the lowest level
 * from the store and carries each finished pair upward; extremes and sums only read. A block's
 * number, masked, gives its slot, so new blocks overwrite the oldest.
 */
#include "history/MinMaxPyramid.h"

#include <stdexcept>

namespace vantrel::history {

MinMaxPyramid::MinMaxPyramid(std::size_t capacity)
{
    if (capacity < 2 * static_cast<std::size_t>(kLowestBlockFrames))
        throw std::invalid_argument("a pyramid needs at least two blocks");
    // Left unwritten, as the store's frames are: memory is taken as blocks complete.
    for (std::size_t blocks = capacity >> kLowestBlockShift; blocks >= 1; blocks /= 2)
        m_levels.push_back({std::make_unique_for_overwrite<Extremes[]>(blocks), blocks - 1});
    m_lowestSums =
        std::make_unique_for_overwrite<std::array<std::uint32_t, kChannelCount>[]>(capacity >> kLowestBlockShift);
}

void MinMaxPyramid::enterBlock(const FrameStore &store, std::int64_t block)
{
    const FrameIndex first = block << kLowestBlockShift;
    Extremes extremes = Extremes::of(store.readings(first));
    std::array<std::uint32_t, kChannelCount> sums{};
    for (FrameIndex frame = first; frame < first + kLowestBlockFrames; ++frame) {
        const StoredReadings &readings = store.readings(frame);
        extremes.take(readings);
        for (std::size_t k = 0; k < sums.size(); ++k)
            sums[k] += readings[k];
    }
    m_levels[0].blocks[static_cast<std::size_t>(block) & m_levels[0].mask] = extremes;
    m_lowestSums[static_cast<std::size_t>(block) & m_levels[0].mask] = sums;

    // A block that ends a pair completes the block above it.
    for (std::size_t level = 1; level < m_levels.size() && (block & 1) == 1; ++level) {
        // Lowest block 11 is odd, so 10 and 11 make block 5 a level up; 5 is odd too, so 4 and 5
        // make block 2 above it; 2 is even and the climb stops until block 3 arrives.
        Extremes pair = blockAt(static_cast<int>(level - 1), block - 1);
        pair.take(blockAt(static_cast<int>(level - 1), block));
        block >>= 1;
        m_levels[level].blocks[static_cast<std::size_t>(block) & m_levels[level].mask] = pair;
    }
}

int MinMaxPyramid::widestBlock(FrameIndex frame, FrameIndex end) const
{
    int widest = -1;
    for (int level = 0; level < static_cast<int>(m_levels.size()); ++level) {
        const FrameIndex length = kLowestBlockFrames << level;
        // A frame that does not start a block at this level, or whose block runs past `end`, fails
        // at the longer levels too, so the search can stop.
        if ((frame & (length - 1)) != 0 || frame + length > end)
            break;
        widest = level;
    }
    return widest;
}

Extremes MinMaxPyramid::extremes(const FrameStore &store, FrameIndex first, FrameIndex end) const
{
    Extremes extremes = Extremes::none();
    for (FrameIndex frame = first; frame < end;) {
        // For frames 10 to 70 this takes 10 to 15 singly, then block 16 to 31, then the two-block
        // 32 to 63, then 64 to 69 singly.
        const int level = widestBlock(frame, end);
        if (level < 0) {
            extremes.take(store.readings(frame));
            ++frame;
            continue;
        }
        extremes.take(blockAt(level, frame >> (kLowestBlockShift + level)));
        frame += kLowestBlockFrames << level;
    }
    return extremes;
}

ChannelSums MinMaxPyramid::sums(const FrameStore &store, FrameIndex first, FrameIndex end) const
{
    ChannelSums sums{};
    for (FrameIndex frame = first; frame < end;) {
        if ((frame & (kLowestBlockFrames - 1)) == 0 && frame + kLowestBlockFrames <= end) {
            const auto &block = m_lowestSums[static_cast<std::size_t>(frame >> kLowestBlockShift) & m_levels[0].mask];
            for (std::size_t k = 0; k < sums.size(); ++k)
                sums[k] += block[k];
            frame += kLowestBlockFrames;
            continue;
        }
        const StoredReadings &readings = store.readings(frame);
        for (std::size_t k = 0; k < sums.size(); ++k)
            sums[k] += readings[k];
        ++frame;
    }
    return sums;
}

} // namespace vantrel::history
