#pragma once

// What vantrel-capture tells its user on standard error about the capture as
// it goes and once it has ended: the live status line and the summary line.
// Pure: the caller gathers the figures.

#include <QString>

#include <chrono>
#include <cstdint>

namespace vantrel::capture {

struct CaptureCounts {
    std::uint64_t rowsWritten = 0;
    std::uint64_t framesDropped = 0;
    std::uint64_t bytesDiscarded = 0;
};

// "120 rows written, 0 frames dropped, 3 bytes discarded, 99.8 frames/s".
[[nodiscard]] QString liveStatusLine(const CaptureCounts &counts, double framesPerSecond);

// How a capture ended, as far as the summary tells it.
struct CaptureEnd {
    int stopSignal = 0; // the first stop signal, if one came
    bool outputFailed = false;
    bool unitLost = false;
    bool frameLimitReached = false;
    std::chrono::milliseconds timeLimit{0}; // the one it ended at, when nothing else ended it
};

struct CaptureSummary {
    CaptureEnd end;
    std::uint64_t rowsCaptured = 0; // rows made from frames, written or not
    CaptureCounts counts;           // rowsWritten: those that reached the output
    QString outputName;             // "standard output" or the file's name
    std::chrono::milliseconds elapsed{0};
};

// "vantrel-capture: 120 rows written to imu.csv in 1.204 s (0 frames dropped,
// 0 bytes discarded); stopped after 120 frames".
[[nodiscard]] QString summaryLine(const CaptureSummary &summary);

} // namespace vantrel::capture
