#pragma once

// What an acquisition run asks of whoever starts it, and what it tells them
// when it cannot go on: the main window, or vantrel-capture, which words the
// failures on standard error. How the run is shown is RunView's part, and the
// frames it delivers go to a FrameSink; a program that shows nothing
// implements only this.

#include "link/Protocol.h"
#include "link/ports/PortProblems.h"

namespace vantrel {

class RunControl {
public:
    virtual ~RunControl() = default;

    // Read once, as the run starts.
    [[nodiscard]] virtual LinkSettings linkSettings() const = 0;

    // Set by the Stop button, cleared by the run that sees it.
    [[nodiscard]] virtual bool breakRequested() const = 0;
    virtual void clearBreakRequest() = 0;

    // Once the run is no longer running, a run that could not go on tells
    // one of these (a stopped one tells its RunView instead). Each returns
    // when the user has seen it (a message box dismissed).
    virtual void couldNotOpen(int port, const PortProblem &problem) = 0;
    // The line went away during the run, or a command to the unit failed.
    virtual void lost(int port, const PortProblem &problem) = 0;
};

} // namespace vantrel
