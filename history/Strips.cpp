#include "history/Strips.h"

namespace vantrel::history {

namespace {

constexpr std::array<const char *, kChannelCount> kNames{"Count", "Mag X", "Mag Y", "MagZ",  "Acc X",
                                                          "Acc Y", "Acc Z", "Roll",  "Pitch", "Yaw"};
constexpr std::array<QRgb, kChannelCount> kBarColours{0xFF00FFFF, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFF00C000,
                                                      0xFF00C000, 0xFF00C000, 0xFFFF00FF, 0xFFFF00FF, 0xFFFF00FF};

// Where a channel stands among those of its strip: 0 for the first.
int placeInStrip(int channel)
{
    for (const Strip &strip : kStrips)
        for (int i = 0; i < strip.channelCount; ++i)
            if (strip.channelSlots[static_cast<std::size_t>(i)] == channel)
                return i;
    return 0;
}

} // namespace

QString channelName(int channel)
{
    return QString::fromLatin1(kNames[static_cast<std::size_t>(channel)]);
}

QColor channelColour(int channel)
{
    // Shades that stay readable on white: the light cyan darkened, the
    // others darker for each later channel of the strip.
    static constexpr std::array<int, 3> kDarkening{120, 175, 260};
    const QColor bar = QColor::fromRgb(kBarColours[static_cast<std::size_t>(channel)]);
    return bar.darker(kDarkening[static_cast<std::size_t>(placeInStrip(channel))] + (channel == 0 ? 30 : 0));
}

} // namespace vantrel::history
