#pragma once

// The channels a frame carries, in payload order: each with the name users
// read for it (the window's row caption without its colon, the recording's
// column) and the place of its two bytes in the payload, most significant
// first. Pure data. The protocol decodes by it, and whatever lists channels
// (the window's rows, the recording's header, the accessible names, the help
// texts) takes them from here.

#include <array>
#include <string_view>

namespace vantrel {

struct Channel {
    std::string_view name;
    int payloadOffset; // of its most significant byte; the other follows it
};

inline constexpr int kBytesPerReading = 2;

inline constexpr std::array kChannels{
    Channel{"Count", 0},  Channel{"Mag X", 2},  Channel{"Mag Y", 4}, Channel{"MagZ", 6},   Channel{"Acc X", 8},
    Channel{"Acc Y", 10}, Channel{"Acc Z", 12}, Channel{"Roll", 14}, Channel{"Pitch", 16}, Channel{"Yaw", 18},
};

inline constexpr int kChannelCount = static_cast<int>(kChannels.size());

// The readings lie back to back, channel k at byte 2k, so the payload's
// length follows from the count.
constexpr bool readingsBackToBack()
{
    for (std::size_t k = 0; k < kChannels.size(); ++k)
        if (kChannels[k].name.empty() || kChannels[k].payloadOffset != static_cast<int>(k) * kBytesPerReading)
            return false;
    return true;
}
static_assert(readingsBackToBack(), "every channel named, at its place in the payload");

} // namespace vantrel
