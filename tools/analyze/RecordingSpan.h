#pragma once

// The frames of a recording that an analysis command looks at: read through
// the strict loader (record/RecordingLoad.h), as the History window's Open…
// reads it, keeping those of the span asked for.

#include "analysis/noise/FrameColumns.h"
#include "tools/analyze/AnalysisArguments.h"
#include "tools/analyze/CommandResult.h"

#include <QString>

#include <variant>

namespace vantrel::analyze {

struct RecordingSpan {
    noise::FrameColumns frames;
    QString note; // a last line cut short and left out, for standard error; empty if none
};

// The span's frames, or why not: the file cannot be read or is no
// recording (status 3), or the span holds no frame (status 1).
[[nodiscard]] std::variant<RecordingSpan, CommandResult> loadSpan(const AnalysisArguments &arguments);

} // namespace vantrel::analyze
