/*
 * Answers the chart's drawing questions from two sources: appearance() for scale, colour and dash,
 * kChannels for names.
 */
#include "history/Strips.h"

#include "look/ChannelAppearance.h"

#include <algorithm>

namespace vantrel::history {

int fixedTop(const Strip &strip)
{
    // Count returns 65535 here; the other strips hold 0 and take their channels' largest full
    // scale.
    if (strip.fixedTop != kFullScaleTop)
        return strip.fixedTop;
    int top = 0;
    for (const int channel : strip.channels())
        top = std::max(top, appearance(channel).fullScale);
    return top;
}

QString channelName(int channel)
{
    // The index is unchecked, so channel must be 0 to 9.
    const std::string_view name = kChannels[static_cast<std::size_t>(channel)].name;
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

QColor channelColour(int channel)
{
    const Rgb line = appearance(channel).lineColour;
    return {line.red, line.green, line.blue};
}

bool lineDashed(int channel)
{
    return appearance(channel).lineStyle == LineStyle::Dashed;
}

} // namespace vantrel::history
