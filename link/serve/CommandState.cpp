/*
 * Tests each byte for flow control first, then for a range, a frequency, and start or stop; the
 * first match ends the search, so one byte changes at most one field.
 */
#include "link/serve/CommandState.h"

namespace vantrel::serve {

void CommandState::apply(std::uint8_t byte)
{
    switch (byte) {
    case kXoff:
        m_paused = true;
        return;
    case kXon:
        m_paused = false;
        return;
    default:
        break;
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

} // namespace vantrel::serve
