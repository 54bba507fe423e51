#pragma once

// The history chart's four strips, top to bottom, and the channels each
// draws, with the fixed range of its Y axis.

#include "link/Channels.h"

#include <QColor>
#include <QString>

#include <array>
#include <span>

namespace vantrel::history {

struct Strip {
    const char *title;
    std::array<int, 3> channelSlots;
    int channelCount;
    // The fixed axis runs from 0 to here; none: to its channels' full scale.
    int fixedTop;
    [[nodiscard]] constexpr std::span<const int> channels() const
    {
        return {channelSlots.data(), static_cast<std::size_t>(channelCount)};
    }
};

// Count wraps at 65535; the others are drawn to their full scale.
inline constexpr int kCountTop = 65535;
inline constexpr int kFullScaleTop = 0;
inline constexpr std::array<Strip, 4> kStrips{{
    {"Count", {0, 0, 0}, 1, kCountTop},
    {"Magnetic", {1, 2, 3}, 3, kFullScaleTop},
    {"Acceleration", {4, 5, 6}, 3, kFullScaleTop},
    {"Rotation", {7, 8, 9}, 3, kFullScaleTop},
}};

constexpr bool stripsHoldEveryChannelOnce()
{
    int next = 0;
    for (const Strip &strip : kStrips)
        for (const int channel : strip.channels())
            if (channel != next++)
                return false;
    return next == kChannelCount;
}
static_assert(stripsHoldEveryChannelOnce(), "the strips hold the channel table's channels, each once, in order");

// Where a strip's fixed axis ends.
[[nodiscard]] int fixedTop(const Strip &strip);

// A channel's name as users read it ("Acc X").
[[nodiscard]] QString channelName(int channel);
// The colour of the channel's line: a shade of its bar's colour, its own among the channels of its strip.
[[nodiscard]] QColor channelColour(int channel);
// Whether the channel's line is drawn in dashes, the third of its strip.
[[nodiscard]] bool lineDashed(int channel);

} // namespace vantrel::history
