#pragma once

// The receive rules for the unit's frames, one byte at a time, with no I/O:
// hunt for the start marker, take the payload by count (so markers inside it
// are data), and accept the frame only if the next byte is the end marker.

#include "link/Protocol.h"

#include <cstdint>

namespace vantrel {

// What a receiver has counted since it was made.
struct ReceiverCounts {
    std::uint64_t framesDelivered = 0;
    std::uint64_t framesDropped = 0;
    std::uint64_t bytesDiscarded = 0;

    friend bool operator==(const ReceiverCounts &, const ReceiverCounts &) = default;
};

class FrameReceiver {
public:
    enum class State { Hunt, Payload, EndMarker };

    // Takes one received byte. Returns true when that byte completes a good
    // frame; frame() then holds its payload until the next good frame.
    [[nodiscard]] bool feed(std::uint8_t byte);

    // Drops a partly received frame (the run was stopped) and hunts again.
    void abandonFrame();

    [[nodiscard]] State state() const { return m_state; }
    [[nodiscard]] const FrameBytes &frame() const { return m_frame; }

    [[nodiscard]] std::uint64_t framesDelivered() const { return m_framesDelivered; }
    // Frames whose byte after the payload was not the end marker.
    [[nodiscard]] std::uint64_t framesDropped() const { return m_framesDropped; }
    // Bytes seen while hunting that were not a start marker.
    [[nodiscard]] std::uint64_t bytesDiscarded() const { return m_bytesDiscarded; }
    [[nodiscard]] ReceiverCounts counts() const { return {m_framesDelivered, m_framesDropped, m_bytesDiscarded}; }

private:
    State m_state = State::Hunt;
    int m_filled = 0;
    FrameBytes m_pending{};
    FrameBytes m_frame{};
    std::uint64_t m_framesDelivered = 0;
    std::uint64_t m_framesDropped = 0;
    std::uint64_t m_bytesDiscarded = 0;
};

} // namespace vantrel
