#pragma once

// The status line a capture keeps on a terminal: rows written, frames
// dropped, bytes discarded and the frame rate over the last second.

#include "link/RateMeter.h"
#include "tools/capture/CaptureReport.h"

#include <QElapsedTimer>
#include <QTimer>

#include <functional>

namespace vantrel::capture {

class Console;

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
