#pragma once

// What an acquisition run tells the program that shows it, and asks of it.
// The run says what happens; each view words it: the main window with its
// status line and message boxes, vantrel-capture on standard error. A test
// can implement it with a recorder.

#include "link/FrameReceiver.h"
#include "link/Protocol.h"
#include "link/ports/PortProblems.h"

namespace vantrel {

class RunView {
public:
    virtual ~RunView() = default;

    [[nodiscard]] virtual LinkSettings linkSettings() const = 0;
    // Running: Start disabled, Stop enabled. Not running: the reverse.
    virtual void setRunning(bool running) = 0;

    // What happens, in this order. Once the run is running: connecting. For
    // every good frame: frameReceived, then showReading for each channel in
    // turn, with events handled between channels. Once it is no longer
    // running, exactly one of the three endings. An ending returns when the
    // user has seen it (a message box dismissed).
    virtual void connecting() = 0;
    virtual void frameReceived() = 0;
    virtual void showReading(int channel, Reading value) = 0;
    // The unit was sent its stop byte on Stop.
    virtual void stopped() = 0;
    virtual void couldNotOpen(int port, const PortProblem &problem) = 0;
    // The line went away during the run, or a command to the unit failed.
    virtual void lost(int port, const PortProblem &problem) = 0;

    // What the run's receiver has counted so far. Given before every pass of
    // the event loop and before the run's ending, so whatever the view shows
    // from it when asked is current; a run's counts start at zero.
    virtual void setReceiverCounts(const ReceiverCounts &counts) = 0;

    // Set by the Stop button, cleared by the run that sees it.
    [[nodiscard]] virtual bool breakRequested() const = 0;
    virtual void clearBreakRequest() = 0;
};

} // namespace vantrel
