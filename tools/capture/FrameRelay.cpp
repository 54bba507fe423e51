#include "tools/capture/FrameRelay.h"

namespace vantrel::capture {

namespace {

bool isSetting(std::uint8_t byte)
{
    const auto command = static_cast<DeviceCommand>(byte);
    return rangeSetBy(command) || frequencySetBy(command);
}

} // namespace

FrameRelay::FrameRelay(LineWriter writeToLine) : m_writeToLine(std::move(writeToLine)) {}

void FrameRelay::receive(std::uint8_t byte)
{
    if (isSetting(byte)) {
        ++m_settingBytesIgnored;
        return;
    }
    // A viewer asking for frames is ready for them; so a start byte also
    // lifts an XOFF, above all one that a viewer gone just before sent.
    if (static_cast<DeviceCommand>(byte) == DeviceCommand::StartStreaming)
        m_viewer.apply(serve::kXon);
    m_viewer.apply(byte);
}

void FrameRelay::relay(const Readings &readings)
{
    const bool lineFree = finishFrame();
    if (!relaying())
        return;
    if (!lineFree || m_viewer.paused()) {
        ++m_framesDropped;
        return;
    }
    // A recorded frame was a good one: encoded again, it is the frame as it came.
    m_frame = encodeFrame(readings);
    m_sent = m_writeToLine(m_frame);
    if (m_sent == 0) {
        m_sent = m_frame.size(); // nothing went out: nothing to finish
        ++m_framesDropped;
        return;
    }
    ++m_framesRelayed;
}

void FrameRelay::viewerLeft()
{
    m_viewer = serve::CommandState{};
    m_sent = m_frame.size();
}

bool FrameRelay::finishFrame()
{
    if (m_sent < m_frame.size() && !m_viewer.paused())
        m_sent += m_writeToLine(std::span(m_frame).subspan(m_sent));
    return m_sent == m_frame.size();
}

} // namespace vantrel::capture
