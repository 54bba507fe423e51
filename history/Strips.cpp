#include "history/Strips.h"

#include "look/ChannelAppearance.h"

#include <algorithm>

namespace vantrel::history {

namespace {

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

int fixedTop(const Strip &strip)
{
    if (strip.fixedTop != kFullScaleTop)
        return strip.fixedTop;
    int top = 0;
    for (const int channel : strip.channels())
        top = std::max(top, appearance(channel).fullScale);
    return top;
}

QString channelName(int channel)
{
    const std::string_view name = kChannels[static_cast<std::size_t>(channel)].name;
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

QColor channelColour(int channel)
{
    // Shades that stay readable on white: the light cyan darkened, the
    // others darker for each later channel of the strip.
    static constexpr std::array<int, 3> kDarkening{120, 175, 260};
    const Rgb bar = appearance(channel).barColour;
    return QColor(bar.red, bar.green, bar.blue)
        .darker(kDarkening[static_cast<std::size_t>(placeInStrip(channel))] + (channel == 0 ? 30 : 0));
}

} // namespace vantrel::history
