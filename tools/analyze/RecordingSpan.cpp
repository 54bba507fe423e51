/*
 * Reads a recording and keeps the frames whose time lies within the limits asked for, comparing in
 * whole microseconds. Rows are filtered as the loader hands them over, so the frames outside the
 * limits are not stored. A failed load and an empty span each return a CommandResult in place of
 * the frames.
 */
#include "tools/analyze/RecordingSpan.h"

#include "record/RecordingLoad.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace vantrel::analyze {

namespace {

std::int64_t microseconds(double seconds)
{
    const double scaled = std::round(seconds * 1e6);
    // The largest int64 rounds up to 2^63 as a double, so >= catches each value too large for the
    // cast, which would be undefined. A limit of 1e13 s, or 1e19 microseconds, is clamped.
    return scaled >= static_cast<double>(std::numeric_limits<std::int64_t>::max())
               ? std::numeric_limits<std::int64_t>::max()
               : static_cast<std::int64_t>(scaled);
}

} // namespace

std::variant<RecordingSpan, CommandResult> loadSpan(const AnalysisArguments &arguments)
{
    RecordingSpan span;
    const std::int64_t from = microseconds(arguments.from);
    const std::int64_t to = arguments.to ? microseconds(*arguments.to) : std::numeric_limits<std::int64_t>::max();
    record::LoadProgress progress;
    const record::LoadResult result = record::loadRecording(
        arguments.path, record::Room{},
        [&](std::span<const record::CsvRow> rows) {
            // Both limits are inclusive: from 1 to 2 keeps frames at 1000000 and at 2000000.
            for (const record::CsvRow &row : rows)
                if (row.microseconds >= from && row.microseconds <= to)
                    span.frames.append(row.microseconds, row.readings);
        },
        progress);
    if (result.outcome != record::LoadResult::Outcome::Loaded)
        return CommandResult{ExitStatus::CannotRead, {}, QStringLiteral("vantrel-analyze: %1\n").arg(result.error)};
    if (const QString note = record::loadNote(arguments.path, result); !note.isEmpty())
        span.note = QStringLiteral("vantrel-analyze: %1\n").arg(note);
    if (span.frames.empty())
        return CommandResult{ExitStatus::Refused,
                             {},
                             span.note + QStringLiteral("vantrel-analyze: %1 holds no frame%2\n")
                                             .arg(arguments.path, arguments.from > 0 || arguments.to
                                                                      ? QStringLiteral(" between --from and --to")
                                                                      : QString())};
    return span;
}

} // namespace vantrel::analyze
