#pragma once

// How a window shows each channel: the reading that fills its bar's track
// (the protocol does no scaling; the display does), the bar's colour, and
// the colour and style of the channel's line in the History window's chart.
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

enum class LineStyle { Solid, Dashed };

struct ChannelAppearance {
    std::string_view channel; // its name in the channel table, so that the rows cannot slip
    int fullScale;            // the reading whose bar fills the track
    Rgb barColour;
    Rgb lineColour;
    LineStyle lineStyle;
};

inline constexpr Rgb kCyan{0, 255, 255};
inline constexpr Rgb kRed{255, 0, 0};
inline constexpr Rgb kGreen{0, 192, 0};
inline constexpr Rgb kMagenta{255, 0, 255};

// A line's colour is its bar's, shaded towards black or tinted towards
// white, so that its hue stays the bar's. The lines that share a strip of
// the chart are told apart at a glance on its white, also by a person with
// a red-green deficiency:
// - each stands out against white by a contrast ratio of at least 3:1
//   (WCAG 2's for graphics), and has a CIELAB lightness of at least 30, so
//   that even the darkest shows its hue rather than black;
// - the lines of a strip step down in lightness, about 60, 47 and 30, and
//   each two differ by a CIEDE2000 colour difference of at least 11, in
//   normal vision and as seen with protanopia and with deuteranopia (the
//   full-severity simulation of Machado, Oliveira and Fernandes, 2009);
// - the third line of a strip is dashed as well.
// tests/test_line_colours.cpp holds every line to this.
inline constexpr std::array kChannelAppearances{
    ChannelAppearance{"Count", 32767, kCyan, {0, 163, 163}, LineStyle::Solid},
    ChannelAppearance{"Mag X", 1023, kRed, {255, 87, 87}, LineStyle::Solid},
    ChannelAppearance{"Mag Y", 1023, kRed, {227, 0, 0}, LineStyle::Solid},
    ChannelAppearance{"MagZ", 1023, kRed, {148, 0, 0}, LineStyle::Dashed},
    ChannelAppearance{"Acc X", 1023, kGreen, {0, 169, 0}, LineStyle::Solid},
    ChannelAppearance{"Acc Y", 1023, kGreen, {0, 129, 0}, LineStyle::Solid},
    ChannelAppearance{"Acc Z", 1023, kGreen, {0, 84, 0}, LineStyle::Dashed},
    ChannelAppearance{"Roll", 1023, kMagenta, {255, 15, 255}, LineStyle::Solid},
    ChannelAppearance{"Pitch", 1023, kMagenta, {196, 0, 196}, LineStyle::Solid},
    ChannelAppearance{"Yaw", 1023, kMagenta, {130, 0, 130}, LineStyle::Dashed},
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
