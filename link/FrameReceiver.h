#pragma once

// The receive rules for the unit's frames, one byte at a time, with no I/O:
// hunt for the start marker, take the payload by count (so markers inside it
// are data), and accept the frame only if the next byte is the end marker.
// Feeding is defined here, inline: the run calls it for every byte, and a
// call that cannot be inlined would cost more than the rules themselves.

#include "link/Protocol.h"

#include <array>
#include <cstdint>
#include <cstring>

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
    [[nodiscard]] bool feed(std::uint8_t byte)
    {
        const unsigned at = m_next;
        if (at - 1 < kPayloadLength) { // unsigned: at 0, wraps past every payload offset
            m_pending[at - 1] = PendingByte{byte};
            m_next = at + 1;
            return false;
        }
        if (at == kStartOffset) {
            const bool start = byte == kStartMarker;
            m_next = start ? 1 : kStartOffset;
            m_bytesDiscarded += start ? 0 : 1;
            return false;
        }
        return takeEndMarker(byte);
    }

    // Drops a partly received frame (the run was stopped) and hunts again.
    void abandonFrame() { m_next = kStartOffset; }

    [[nodiscard]] State state() const
    {
        return m_next == kStartOffset ? State::Hunt : m_next == kEndOffset ? State::EndMarker : State::Payload;
    }
    [[nodiscard]] const FrameBytes &frame() const { return m_frame; }

    [[nodiscard]] std::uint64_t framesDelivered() const { return m_framesDelivered; }
    // Frames whose byte after the payload was not the end marker.
    [[nodiscard]] std::uint64_t framesDropped() const { return m_framesDropped; }
    // Bytes seen while hunting that were not a start marker.
    [[nodiscard]] std::uint64_t bytesDiscarded() const { return m_bytesDiscarded; }
    [[nodiscard]] ReceiverCounts counts() const { return {m_framesDelivered, m_framesDropped, m_bytesDiscarded}; }

private:
    static constexpr unsigned kStartOffset = 0;
    static constexpr unsigned kEndOffset = kFrameLength - 1;

    bool takeEndMarker(std::uint8_t byte)
    {
        // Whatever this byte is, it is consumed here: a wrong end marker is
        // never taken as the start of the next frame.
        m_next = kStartOffset;
        if (byte != kEndMarker) {
            ++m_framesDropped;
            return false;
        }
        std::memcpy(m_frame.data(), m_pending.data(), m_frame.size());
        ++m_framesDelivered;
        return true;
    }

    // Where in a frame the next byte belongs: the start marker, a payload
    // offset (1 to 20) or the end marker.
    unsigned m_next = kStartOffset;
    // Not a character type, so a byte stored here is known not to change
    // m_next: the position stays in a register from byte to byte.
    enum class PendingByte : std::uint8_t {};
    std::array<PendingByte, kPayloadLength> m_pending{};
    FrameBytes m_frame{};
    std::uint64_t m_framesDelivered = 0;
    std::uint64_t m_framesDropped = 0;
    std::uint64_t m_bytesDiscarded = 0;
};

} // namespace vantrel
