#pragma once

// The frames of a span as a recording: exactly what vantrel-capture writes
// for a capture that began at the span's first frame (its wall-clock time in
// the preamble, times from 0 there).

#include "history/History.h"

#include <string>

namespace vantrel::history {

class RunHistory;

[[nodiscard]] std::string savedData(const RunHistory &history, FrameSpan frames);

} // namespace vantrel::history
