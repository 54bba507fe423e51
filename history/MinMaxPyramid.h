#pragma once

// Per-block minima and maxima of the frames in a store, kept up as frames
// arrive, so that the extremes of any run of frames cost a few dozen lookups
// rather than a scan: blocks of 16 frames at the lowest level, each level's
// blocks twice as long as the one below, up to the store's capacity. A block
// is entered when its last frame arrives; the lowest level also keeps each
// block's sums, for means.

#include "history/Extremes.h"
#include "history/FrameStore.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vantrel::history {

using ChannelSums = std::array<std::uint64_t, kChannelCount>;

class MinMaxPyramid {
public:
    static constexpr int kLowestBlockShift = 4; // 16 frames
    static constexpr FrameIndex kLowestBlockFrames = FrameIndex{1} << kLowestBlockShift;

    // For a store of `capacity` frames, at least two lowest blocks.
    explicit MinMaxPyramid(std::size_t capacity);

    // After every append to `store`.
    void appended(const FrameStore &store)
    {
        if ((store.end() & (kLowestBlockFrames - 1)) == 0)
            enterBlock(store, (store.end() >> kLowestBlockShift) - 1);
    }

    // Over the frames from `first` up to `end`, all held in `store`.
    [[nodiscard]] Extremes extremes(const FrameStore &store, FrameIndex first, FrameIndex end) const;
    [[nodiscard]] ChannelSums sums(const FrameStore &store, FrameIndex first, FrameIndex end) const;

private:
    struct Level {
        std::unique_ptr<Extremes[]> blocks; // a ring, by block number; each written before it is read
        std::size_t mask = 0;
    };

    void enterBlock(const FrameStore &store, std::int64_t block);
    [[nodiscard]] const Extremes &blockAt(int level, std::int64_t block) const
    {
        const Level &l = m_levels[static_cast<std::size_t>(level)];
        return l.blocks[static_cast<std::size_t>(block) & l.mask];
    }
    // The highest level whose block starts at `frame` and ends by `end`; -1 if none.
    [[nodiscard]] int widestBlock(FrameIndex frame, FrameIndex end) const;

    std::vector<Level> m_levels;
    // Each lowest block's sums, a ring like its extremes. 16 readings of
    // 16 bits always fit 32 bits.
    std::unique_ptr<std::array<std::uint32_t, kChannelCount>[]> m_lowestSums;
};

} // namespace vantrel::history
