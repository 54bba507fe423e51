#include "link/FrameReceiver.h"

namespace vantrel {

bool FrameReceiver::feed(std::uint8_t byte)
{
    switch (m_state) {
    case State::Hunt:
        if (byte == kStartMarker) {
            m_filled = 0;
            m_state = State::Payload;
        } else {
            ++m_bytesDiscarded;
        }
        return false;
    case State::Payload:
        m_pending[static_cast<std::size_t>(m_filled++)] = byte;
        if (m_filled == kPayloadLength)
            m_state = State::EndMarker;
        return false;
    case State::EndMarker:
        // Whatever this byte is, it is consumed here: a wrong end marker is
        // never taken as the start of the next frame.
        m_state = State::Hunt;
        if (byte != kEndMarker) {
            ++m_framesDropped;
            return false;
        }
        m_frame = m_pending;
        ++m_framesDelivered;
        return true;
    }
    return false;
}

void FrameReceiver::abandonFrame()
{
    m_state = State::Hunt;
    m_filled = 0;
}

} // namespace vantrel
