#pragma once

// Plays a recording's frames back: from the first, at their recorded times
// (or `speed` times faster), or back to back when the line sets the pace.
// Each start plays the recording from its beginning; at its end the replay
// is finished, or with `loop` begins again one frame's interval after the
// last frame. A replay held back (by XOFF, or a host that does not read)
// for more than FrameSchedule::kMostLag goes on from where it was, keeping
// the recorded intervals from then on. Pure: the caller passes the time.

#include "record/CsvReader.h"
#include "tools/sim/LinePacer.h"

#include <cstddef>
#include <vector>

namespace vantrel::sim {

class Replay {
public:
    enum class Timing { Recorded, BackToBack };

    Replay(std::vector<record::CsvRow> frames, Timing timing, double speed, bool loop);

    // The first frame is due at once.
    void restart(Clock::time_point now);
    [[nodiscard]] bool finished() const { return m_next >= m_frames.size(); }
    [[nodiscard]] Clock::time_point nextDue() const;
    // The due frame's readings; the one after it becomes due.
    [[nodiscard]] Readings take(Clock::time_point now);

private:
    [[nodiscard]] Clock::duration scaled(std::int64_t microseconds) const;
    [[nodiscard]] std::int64_t loopInterval() const;

    std::vector<record::CsvRow> m_frames;
    Timing m_timing;
    double m_speed;
    bool m_loop;
    std::size_t m_next = 0;
    // When the current pass's first frame was (or would have been) due.
    Clock::time_point m_origin{};
};

} // namespace vantrel::sim
