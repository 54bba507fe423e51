#pragma once

// What the analysis commands of vantrel-analyze take after the command word:
// the recording, the channels by their names in it (--channel, repeatable;
// all but Count when none is named), the span in seconds of the recording's
// time (--from, --to), and the few options of a command's own.

#include "tools/analyze/CommandResult.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>
#include <variant>
#include <vector>

namespace vantrel::analyze {

struct AnalysisArguments {
    QString path;
    std::vector<std::size_t> channels;  // indices into kChannels, in the order named
    double from = 0;                    // seconds
    std::optional<double> to;           // seconds; none: to the end
    std::optional<std::size_t> segment; // spectrum --segment
    bool band = false;                  // adev --band
};

// The options a command takes besides --channel, --from and --to.
enum class OwnOption { None, Segment, Band };

[[nodiscard]] std::variant<AnalysisArguments, CommandResult> parseAnalysisArguments(const QStringList &arguments,
                                                                                    OwnOption own);

// "vantrel-analyze: MESSAGE" and where to read more, with status 2.
[[nodiscard]] CommandResult usageError(const QString &message);

} // namespace vantrel::analyze
