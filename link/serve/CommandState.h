#pragma once

// What the unit makes of each byte the host sends: range, frequency, start
// and stop, and XON/XOFF, which pause and resume its sending as software flow
// control does. Pure state, no I/O. The simulated unit keeps it for itself;
// the capture keeps one for the viewer of the port it shares.

#include "link/Protocol.h"

#include <cstdint>

namespace vantrel::serve {

// The unit's power-on settings, kept until the host sends a range or
// frequency byte.
inline constexpr Range kDefaultRange = Range::G2;
inline constexpr Frequency kDefaultFrequency = Frequency::Hz100;

inline constexpr std::uint8_t kXon = 0x11;
inline constexpr std::uint8_t kXoff = 0x13;

class CommandState {
public:
    // Bytes that are neither commands nor XON/XOFF change nothing.
    void apply(std::uint8_t byte);

    [[nodiscard]] Range range() const { return m_range; }
    [[nodiscard]] Frequency frequency() const { return m_frequency; }
    [[nodiscard]] bool streaming() const { return m_streaming; }
    // Held by XOFF until XON; independent of streaming.
    [[nodiscard]] bool paused() const { return m_paused; }

private:
    Range m_range = kDefaultRange;
    Frequency m_frequency = kDefaultFrequency;
    bool m_streaming = false;
    bool m_paused = false;
};

} // namespace vantrel::serve
