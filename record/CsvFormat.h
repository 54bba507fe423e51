#pragma once

// The text of a recording: a leading comment with the wall-clock time of the
// first frame, a header named after the channels, and one row per frame.
// Pure: no I/O. CsvReader.h reads it back.

#include "link/Protocol.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel {

// The header line, newline included.
inline constexpr std::string_view kCsvHeader = "Time (s),Count,Mag X,Mag Y,MagZ,Acc X,Acc Y,Acc Z,Roll,Pitch,Yaw\n";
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

} // namespace vantrel
