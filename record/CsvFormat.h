#pragma once

// The text of a recording: a leading comment with the wall-clock time of the
// first frame, a header named after the channels, and one row per frame.
// Pure: no I/O. CsvReader.h reads it back.

#include "link/Channels.h"
#include "link/Protocol.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel::record {

namespace csv_detail {

constexpr std::string_view kTimeColumn = "Time (s)";

// The header: the time column, then each channel by name, comma-separated,
// and the newline.
constexpr std::size_t headerLength()
{
    std::size_t length = kTimeColumn.size() + 1;
    for (const Channel &channel : kChannels)
        length += 1 + channel.name.size();
    return length;
}

inline constexpr std::array<char, headerLength()> kHeaderText = [] {
    std::array<char, headerLength()> text{};
    auto out = text.begin();
    out = std::copy(kTimeColumn.begin(), kTimeColumn.end(), out);
    for (const Channel &channel : kChannels) {
        *out++ = ',';
        out = std::copy(channel.name.begin(), channel.name.end(), out);
    }
    *out = '\n';
    return text;
}();

} // namespace csv_detail

// The header line, newline included: "Time (s),Count,Mag X,...".
inline constexpr std::string_view kCsvHeader{csv_detail::kHeaderText.data(), csv_detail::kHeaderText.size()};
// The leading comment of a recording that holds no frame, newline included.
inline constexpr std::string_view kCsvNoFramesComment = "# no frames received\n";

// The comment and the header, each ending in a newline.
inline constexpr int kPreambleLines = 2;
std::string csvPreamble(std::chrono::system_clock::time_point firstFrame);
// The preamble's comment alone: "# first frame at ...Z" and its newline.
std::string csvFirstFrameComment(std::chrono::system_clock::time_point firstFrame);
std::string csvPreambleWithoutFrames();

// Appends one whole row, newline included: the time since the first frame,
// as seconds with six decimals, then the readings.
void appendCsvRow(std::string &out, std::int64_t microsecondsSinceFirstFrame, const Readings &readings);
// Appends a time as a row gives it: "281474976.710655".
void appendCsvTime(std::string &out, std::int64_t microseconds);

} // namespace vantrel::record
