#include "tools/sim/CommandState.h"

#include "link/Protocol.h"

namespace vantrel::sim {

double countsPerG(Range range)
{
    switch (range) {
    case Range::G1_5: return 512.0 / 1.5;
    case Range::G2: return 512.0 / 2.0;
    case Range::G4: return 512.0 / 4.0;
    case Range::G6: return 512.0 / 6.0;
    }
    return 512.0 / 2.0;
}

const char *rangeName(Range range)
{
    switch (range) {
    case Range::G1_5: return "1.5g";
    case Range::G2: return "2g";
    case Range::G4: return "4g";
    case Range::G6: return "6g";
    }
    return "2g";
}

void CommandState::apply(std::uint8_t byte)
{
    switch (byte) {
    case kXoff: m_paused = true; return;
    case kXon: m_paused = false; return;
    default: break;
    }

    switch (static_cast<DeviceCommand>(byte)) {
    case DeviceCommand::Range1_5g: m_range = Range::G1_5; break;
    case DeviceCommand::Range2g: m_range = Range::G2; break;
    case DeviceCommand::Range4g: m_range = Range::G4; break;
    case DeviceCommand::Range6g: m_range = Range::G6; break;
    case DeviceCommand::Frequency50: m_frequencyHz = 50; break;
    case DeviceCommand::Frequency100: m_frequencyHz = 100; break;
    case DeviceCommand::Frequency150: m_frequencyHz = 150; break;
    case DeviceCommand::Frequency200: m_frequencyHz = 200; break;
    case DeviceCommand::Frequency250: m_frequencyHz = 250; break;
    case DeviceCommand::StartStreaming: m_streaming = true; break;
    case DeviceCommand::StopStreaming: m_streaming = false; break;
    }
}

} // namespace vantrel::sim
