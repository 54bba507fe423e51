#pragma once

// The main window's layout as data: every position and size in twips, with
// the captions of the channel rows. The window is built from these tables;
// nothing is placed by hand elsewhere.

#include "link/Channels.h"

#include <array>
#include <string_view>

namespace vantrel::layout {

struct Box {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
};

struct Control {
    const char *name;
    const char *text;
    Box box;
};

inline constexpr Box kClientArea{0, 0, 8460, 6255};

// Settings area, buttons and status line.
inline constexpr Control kPortCaption{"Label2", "Comm Port", {720, 240, 915, 255}};
inline constexpr Control kPortField{"txtComPort", "1", {1800, 120, 495, 285}};
inline constexpr Control kFrequencyCaption{"Label3", "Frequency", {600, 720, 855, 255}};
// Its items are the written forms of kFrequencies, in their order: 50 to 250.
inline constexpr Control kFrequencyList{"cboCombo1", "", {1560, 600, 735, 315}};
// In the order of kRanges, whose written forms they show: 1.5g, 2g, 4g, 6g.
inline constexpr std::array kRangeOptions{
    Control{"Option1", "1.5g", {3000, 120, 615, 315}},
    Control{"Option2", "2g", {3000, 600, 495, 255}},
    Control{"Option3", "4g", {3840, 120, 495, 315}},
    Control{"Option4", "6g", {3840, 600, 495, 255}},
};
inline constexpr Control kStartButton{"cmdOpenLink", "Start Vantrel", {4800, 240, 1455, 495}};
inline constexpr Control kStopButton{"cmdBreak", "Stop", {6720, 240, 1455, 495}};
inline constexpr Control kStatusLine{"lblStatus", "Waiting for connection", {2640, 960, 2895, 255}};

// Channel rows: the columns every row shares.
inline constexpr double kRowHeight = 255;
inline constexpr double kCaptionLeft = 840;
inline constexpr double kCaptionWidth = 615;
inline constexpr double kReadingLeft = 1920;
inline constexpr double kReadingWidth = 735;
inline constexpr double kTrackLeft = 2880;
inline constexpr double kTrackWidth = 4695;
inline constexpr double kLaidOutBarWidth = 495;
inline constexpr const char *kInitialReading = "0";

struct ChannelRow {
    const char *caption;
    const char *captionControl; // carries an index where two captions share a name
    double captionWidth;
    double readingTop; // also the caption's top
    double barTop;     // also the track's top
};

// Row k shows channel k; its bar's colour and full scale are look/ChannelAppearance.h's.
inline constexpr std::array kChannelRows{
    ChannelRow{"Count:", "lblPitch", kCaptionWidth, 1320, 1350},
    ChannelRow{"Mag X", "lblRoll", kCaptionWidth, 1800, 1800},
    ChannelRow{"Mag Y", "lblYaw", kCaptionWidth, 2280, 2280},
    ChannelRow{"MagZ", "Label5", 495, 2760, 2760},
    ChannelRow{"Acc X", "lblTilt2", kCaptionWidth, 3240, 3240},
    ChannelRow{"Acc Y", "lblTilt3_0", kCaptionWidth, 3720, 3720},
    ChannelRow{"Acc Z", "Label1", kCaptionWidth, 4200, 4200},
    ChannelRow{"Roll", "A_1", kCaptionWidth, 4680, 4680},
    ChannelRow{"Pitch", "lblTilt3_2", kCaptionWidth, 5160, 5160},
    ChannelRow{"Yaw", "A_0", kCaptionWidth, 5640, 5640},
};

// A row for every channel, each captioned with the channel's name (the first
// with a colon after it), from the top down.
constexpr bool rowForEveryChannel()
{
    if (kChannelRows.size() != kChannels.size())
        return false;
    for (std::size_t k = 0; k < kChannels.size(); ++k) {
        if (kChannelRows[k].caption == nullptr)
            return false;
        const std::string_view caption = kChannelRows[k].caption;
        const std::string_view name = kChannels[k].name;
        if (!caption.starts_with(name) || (caption.size() != name.size() && caption.substr(name.size()) != ":"))
            return false;
        if (k > 0 && kChannelRows[k].readingTop < kChannelRows[k - 1].readingTop + kRowHeight)
            return false;
    }
    return true;
}
static_assert(rowForEveryChannel(), "one row for each channel, in the channel table's order");

// The rows whose bars the load step sets to half the track.
inline constexpr int kHalfFilledRows = 6;

// The channel display covers the reading and bar columns of every row and
// reaches the right edge of the client area, where an over-long bar is clipped.
inline constexpr Box kChannelDisplay{
    kReadingLeft,
    kChannelRows.front().readingTop,
    kClientArea.width - kReadingLeft,
    kChannelRows.back().barTop + kRowHeight - kChannelRows.front().readingTop,
};
static_assert(kChannelDisplay.top + kChannelDisplay.height <= kClientArea.height, "every row inside the window");

// The readings list, which a keyboard reaches after the range options: drawn
// only as a focus frame, in the gaps around the captions, readings and tracks
// of every row.
inline constexpr double kReadingsFrameMargin = 45;
inline constexpr Box kReadingsFrame{
    kCaptionLeft - kReadingsFrameMargin,
    kChannelDisplay.top - kReadingsFrameMargin,
    kTrackLeft + kTrackWidth - kCaptionLeft + 2 * kReadingsFrameMargin,
    kChannelDisplay.height + 2 * kReadingsFrameMargin,
};

} // namespace vantrel::layout
