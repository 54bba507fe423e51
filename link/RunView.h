#pragma once

// How an acquisition run is shown: the main window's buttons, status line
// and rows. The run says what happens; the window words it. A run started
// without a view (vantrel-capture's) is shown nowhere. A test can implement
// it with a recorder.

#include "link/FrameReceiver.h"
#include "link/Protocol.h"

namespace vantrel {

class RunView {
public:
    virtual ~RunView() = default;

    // Running: Start disabled, Stop enabled. Not running: the reverse.
    virtual void setRunning(bool running) = 0;

    // What happens, in this order. Once the run is running: connecting. For
    // every good frame, once the run's frame sink has it: frameReceived, then
    // showReading for each channel in turn, with events handled between
    // channels. Once it is no longer running, if it was stopped: stopped,
    // which returns when the user has seen it (a run that could not go on
    // tells its RunControl instead).
    virtual void connecting() = 0;
    virtual void frameReceived() = 0;
    virtual void showReading(int channel, Reading value) = 0;
    // The unit was sent its stop byte on Stop.
    virtual void stopped() = 0;

    // What the run's receiver has counted so far. Given before every pass of
    // the event loop and before the run's ending, so whatever the view shows
    // from it when asked is current; a run's counts start at zero.
    virtual void setReceiverCounts(const ReceiverCounts &counts) = 0;
};

} // namespace vantrel
