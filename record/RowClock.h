#pragma once

// The clock of a recording's rows, the same for the capture, the window's
// recording and Save Data: the first frame is time zero, and the preamble
// gives its wall-clock time. Each later row's time is its frame's time since
// the first, in microseconds.

#include "link/Protocol.h"

#include <chrono>
#include <optional>
#include <string>

namespace vantrel::record {

class RowClock {
public:
    // A frame's time on whichever steady clock timed them all, from an
    // origin they share: a run's reading of the last byte, a history's time.
    using FrameTime = std::chrono::nanoseconds;

    // Makes `firstFrame` time zero and appends the preamble, which gives
    // `wallClock` as that frame's wall-clock time: for frames read earlier.
    void start(std::string &out, FrameTime firstFrame, std::chrono::system_clock::time_point wallClock);
    // Appends the row of a frame at `frame`. Not started yet, this is the
    // first frame, read just now: the preamble comes first.
    void appendRow(std::string &out, FrameTime frame, const Readings &readings);
    // From the first frame to `frame`; zero before the first.
    [[nodiscard]] std::chrono::microseconds since(FrameTime frame) const;

private:
    std::optional<FrameTime> m_firstFrame;
};

} // namespace vantrel::record
