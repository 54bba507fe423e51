#pragma once

// The text of a capture file: a leading comment with the wall-clock time of
// the first frame, a header named after the channel captions, and one row per
// frame. Pure: no I/O.

#include "link/Protocol.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace vantrel::capture {

// The comment and the header, each ending in a newline.
inline constexpr int kPreambleLines = 2;
std::string csvPreamble(std::chrono::system_clock::time_point firstFrame);
std::string csvPreambleWithoutFrames();

// Appends one whole row, newline included: the time since the first frame,
// as seconds with six decimals, then the ten readings.
void appendCsvRow(std::string &out, std::int64_t microsecondsSinceFirstFrame, const Readings &readings);

} // namespace vantrel::capture
