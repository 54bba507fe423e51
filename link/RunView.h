#pragma once

// What an acquisition run needs from the window that shows it. The main
// window implements it; a test can implement it with a recorder.

#include "link/FrameReceiver.h"
#include "link/Protocol.h"

#include <QString>

namespace vantrel {

class RunView {
public:
    virtual ~RunView() = default;

    [[nodiscard]] virtual LinkSettings linkSettings() const = 0;
    virtual void setStatus(const QString &text) = 0;
    virtual void showReading(int channel, Reading value) = 0;
    // Running: Start disabled, Stop enabled. Not running: the reverse.
    virtual void setRunning(bool running) = 0;
    // Modal, one OK button; returns when the user has dismissed it.
    virtual void showMessage(const QString &text) = 0;
    // What the run's receiver has counted so far. Given before every pass of
    // the event loop and before the run's closing message, so whatever the
    // view shows from it when asked is current; a run's counts start at zero.
    virtual void setReceiverCounts(const ReceiverCounts &counts) = 0;

    // Set by the Stop button, cleared by the run that sees it.
    [[nodiscard]] virtual bool breakRequested() const = 0;
    virtual void clearBreakRequest() = 0;
    // The window is waiting for the run to end so that it can close.
    [[nodiscard]] virtual bool closeRequested() const = 0;
};

} // namespace vantrel
