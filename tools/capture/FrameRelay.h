#pragma once

// What a viewer on the shared port gets of a capture. It is served as a unit
// serves its host: nothing until the viewer sends the start byte, then every
// frame the capture records, re-encoded, until the stop byte; XOFF holds the
// frames back until XON or a new start byte. The viewer's range and frequency
// bytes are ignored (the capture's own options rule the real unit) and
// counted.
//
// The relay never waits for the viewer: a frame the line cannot take at once
// is dropped for the viewer and counted. A frame the line took only part of
// is finished before anything else is sent, since bytes on the line cannot be
// taken back, so the viewer only ever sees whole frames. Pure: the line is a
// function that writes what it can without waiting.

#include "link/Protocol.h"
#include "link/serve/CommandState.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace vantrel::capture {

class FrameRelay {
public:
    // Returns how many of `bytes` the line took: 0 when it is full or failed.
    using LineWriter = std::function<std::size_t(std::span<const std::uint8_t> bytes)>;

    explicit FrameRelay(LineWriter writeToLine);

    // A byte the viewer sent.
    void receive(std::uint8_t byte);
    // The readings of a frame the capture has just recorded.
    void relay(const Readings &readings);
    // The viewer has gone, and the next one starts as a unit fresh from
    // power-on: not streaming, not held by XOFF, and with no frame of the
    // last one's to finish (the line discards what the viewer left unread).
    void viewerLeft();
    // Sends what is left of a frame the line took only part of; true when
    // nothing is left.
    bool finishFrame();

    [[nodiscard]] bool relaying() const { return m_viewer.streaming(); }
    // Frames that went to the viewer, and frames offered while relaying that did not.
    [[nodiscard]] std::uint64_t framesRelayed() const { return m_framesRelayed; }
    [[nodiscard]] std::uint64_t framesDropped() const { return m_framesDropped; }
    [[nodiscard]] std::uint64_t settingBytesIgnored() const { return m_settingBytesIgnored; }

private:
    LineWriter m_writeToLine;
    serve::CommandState m_viewer;
    Frame m_frame{};
    std::size_t m_sent = kFrameLength; // bytes of m_frame sent: all of them when no frame is under way
    std::uint64_t m_framesRelayed = 0;
    std::uint64_t m_framesDropped = 0;
    std::uint64_t m_settingBytesIgnored = 0;
};

} // namespace vantrel::capture
