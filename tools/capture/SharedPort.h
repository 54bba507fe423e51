#pragma once

// Port N served while the capture records, so that a viewer (the window, say)
// can watch exactly the frames going into the file: a pseudo-terminal
// registered as comN for this session (link/ports/PortRegistration, as a simulated
// unit registers its own), relaying as FrameRelay describes. The viewer's bytes are
// read from the event loop, a bounded amount each turn, so that a viewer's
// flood never keeps the unit's line waiting; frames are written without ever
// waiting. When the viewer closes the port (serve::HostWatch), what it left
// unread goes with it and the next one starts afresh; the port serves one
// viewer at a time, so any close ends the viewing.

#include "link/Protocol.h"
#include "link/ports/PortRegistration.h"
#include "link/serve/HostWatch.h"
#include "link/serve/PseudoTerminal.h"
#include "tools/capture/FrameRelay.h"

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QString>

namespace vantrel::capture {

class SharedPort {
public:
    // Throws PortRefused when port N is not free to claim (someone else's, or
    // there is no usable runtime directory), std::system_error when the line
    // or the entry cannot be made.
    explicit SharedPort(int port);
    ~SharedPort(); // removes the entry; hangs up if hangUp() was not called
    SharedPort(const SharedPort &) = delete;
    SharedPort &operator=(const SharedPort &) = delete;

    [[nodiscard]] QString device() const { return QString::fromStdString(m_line.slavePath()); }
    void relay(const Readings &readings);
    // Gives the viewer a moment (at most a second) to read what was sent,
    // then closes the line: the viewer sees it hang up, as after a pulled cable.
    void hangUp();
    // "port 4 shared: 5230 frames relayed, ...", for the capture's summary.
    [[nodiscard]] QString summary() const;

private:
    void readFromViewer();
    // Forgets a viewer that has closed the port, and with the last one its exclusive use.
    void takeViewerNotices();
    std::size_t writeToLine(std::span<const std::uint8_t> bytes);
    [[nodiscard]] bool viewerHasReadEverything();

    int m_port;
    serve::PseudoTerminal m_line;
    serve::HostWatch m_viewers;
    PortRegistration m_entry;
    FrameRelay m_relay;
    QSocketNotifier m_fromViewer;
    QSocketNotifier m_viewerNotices;
    QElapsedTimer m_sinceLastWrite;
};

} // namespace vantrel::capture
