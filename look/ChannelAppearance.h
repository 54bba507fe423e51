#pragma once

// How a window shows each channel: the reading that fills its bar's track
// (the protocol does no scaling; the display does) and the bar's colour.
// Row k is channel k of link/Channels.h; the main window and whatever else
// draws a channel read it from here.

#include "link/Channels.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace vantrel {

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

struct ChannelAppearance {
    std::string_view channel; // its name in the channel table, so that the rows cannot slip
    int fullScale;            // the reading whose bar fills the track
    Rgb barColour;
};

inline constexpr Rgb kCyan{0, 255, 255};
inline constexpr Rgb kRed{255, 0, 0};
inline constexpr Rgb kGreen{0, 192, 0};
inline constexpr Rgb kMagenta{255, 0, 255};

inline constexpr std::array kChannelAppearances{
    ChannelAppearance{"Count", 32767, kCyan},   ChannelAppearance{"Mag X", 1023, kRed},
    ChannelAppearance{"Mag Y", 1023, kRed},     ChannelAppearance{"MagZ", 1023, kRed},
    ChannelAppearance{"Acc X", 1023, kGreen},   ChannelAppearance{"Acc Y", 1023, kGreen},
    ChannelAppearance{"Acc Z", 1023, kGreen},   ChannelAppearance{"Roll", 1023, kMagenta},
    ChannelAppearance{"Pitch", 1023, kMagenta}, ChannelAppearance{"Yaw", 1023, kMagenta},
};

constexpr bool appearanceOfEveryChannel()
{
    if (kChannelAppearances.size() != kChannels.size())
        return false;
    for (std::size_t k = 0; k < kChannels.size(); ++k)
        if (kChannelAppearances[k].channel != kChannels[k].name || kChannelAppearances[k].fullScale <= 0)
            return false;
    return true;
}
static_assert(appearanceOfEveryChannel(), "one row for each channel, in the channel table's order");

constexpr const ChannelAppearance &appearance(int channel)
{
    return kChannelAppearances.at(static_cast<std::size_t>(channel));
}

} // namespace vantrel
