#pragma once

// The frames a run delivers, decoded once, here: each good frame's readings
// with the time its last byte was read, handed to whatever consumes them
// (the window's history and recording, the capture's rows, the views that
// read the same frames) before the run shows the frame.

#include "link/Protocol.h"

#include <chrono>
#include <vector>

namespace vantrel {

struct ReceivedFrame {
    Readings readings{};
    // When the run read the frame's end marker.
    std::chrono::steady_clock::time_point lastByteRead{};
};

class FrameSink {
public:
    virtual ~FrameSink() = default;
    // Every good frame of a run, in order, on the run's thread; never waits.
    virtual void receive(const ReceivedFrame &frame) = 0;
};

// Sinks registered once, for every run that delivers to the stream: each
// frame goes to each of them in the order they were added. A consumer added
// later leaves the others as they are.
class FrameStream final : public FrameSink {
public:
    // `sink` must outlive the stream's runs.
    void add(FrameSink &sink) { m_sinks.push_back(&sink); }

    void receive(const ReceivedFrame &frame) override
    {
        for (FrameSink *sink : m_sinks)
            sink->receive(frame);
    }

private:
    std::vector<FrameSink *> m_sinks;
};

} // namespace vantrel
