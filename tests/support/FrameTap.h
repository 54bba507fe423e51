#pragma once

// A test's place on a stream of frames (the window's, say), beside the
// history and the recording: it calls what the test gives it with each frame
// the run delivers. Add it to the stream once; what it calls can change.

#include "link/FrameStream.h"

#include <functional>
#include <utility>

namespace vantrel::test {

class FrameTap : public FrameSink {
public:
    using Seen = std::function<void(const ReceivedFrame &)>;

    void onFrame(Seen seen) { m_seen = std::move(seen); }
    void receive(const ReceivedFrame &frame) override
    {
        if (m_seen)
            m_seen(frame);
    }

private:
    Seen m_seen;
};

} // namespace vantrel::test
