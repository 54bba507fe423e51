#pragma once

// The status line a capture keeps on a terminal: rows written, frames
// dropped, bytes discarded and the frame rate over the last second.

#include "link/RateMeter.h"

#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>

namespace vantrel::capture {

class Console;

struct CaptureCounts {
    std::uint64_t rowsWritten = 0;
    std::uint64_t framesDropped = 0;
    std::uint64_t bytesDiscarded = 0;
};

class LiveStatus {
public:
    LiveStatus(Console &console, std::function<CaptureCounts()> counts);

    // Does nothing unless the console is a terminal.
    void start();
    void stop();

private:
    void update();

    Console &m_console;
    std::function<CaptureCounts()> m_counts;
    QTimer m_timer;
    QElapsedTimer m_clock;
    RateMeter m_rate;
    bool m_shown = false;
};

} // namespace vantrel::capture
