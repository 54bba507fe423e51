#pragma once

// A long recording for the benchmarks that read one back: rows a line-rate
// frame period apart, as a recording of the simulated unit holds.

#include <QString>

#include <cstdint>

namespace vantrel::bench {

// An hour at the line rate.
inline constexpr std::uint64_t kRowsInAnHour = 1'885'000;

// Writes `rows` rows to `path` with the recording writer; false if it could not.
bool writeLongRecording(const QString &path, std::uint64_t rows);

} // namespace vantrel::bench
