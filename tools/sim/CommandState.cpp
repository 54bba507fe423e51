/*
 * Applies the bytes a host sends to the unit's state, one at a time, and gives the counts per g of
 * a range.
 */
#include "tools/sim/CommandState.h"

namespace vantrel::sim {

double countsPerG(Range range)
{
    // Full scale is 512 counts, so the 4 g range gives 128 counts per g.
    switch (range) {
    case Range::G1_5: return 512.0 / 1.5;
    case Range::G2: return 512.0 / 2.0;
    case Range::G4: return 512.0 / 4.0;
    case Range::G6: return 512.0 / 6.0;
    }
    return 512.0 / 2.0;
}

void CommandState::apply(std::uint8_t byte)
{
    // Flow control returns early, so XOFF followed by XON leaves the streaming state as it was.
    switch (byte) {
    case kXoff: m_paused = true; return;
    case kXon: m_paused = false; return;
    default: break;
    }

    const auto command = static_cast<DeviceCommand>(byte);
    if (const std::optional<Range> range = rangeSetBy(command))
        m_range = *range;
    else if (const std::optional<Frequency> frequency = frequencySetBy(command))
        m_frequency = *frequency;
    else if (command == DeviceCommand::StartStreaming)
        m_streaming = true;
    else if (command == DeviceCommand::StopStreaming)
        m_streaming = false;
}

} // namespace vantrel::sim
