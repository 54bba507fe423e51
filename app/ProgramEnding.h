#pragma once

// How the program ends other than by its close box. A stop signal (SIGTERM
// from a session or service manager, SIGHUP when its terminal goes, Ctrl-C)
// closes every window as its close box would: message boxes are dismissed,
// the About dialog closes and the main window stops a run in progress (stop
// byte, port closed, so its lock goes and the line's settings come back)
// before it goes, and then the process ends. An exit that skips all that
// (the display connection lost) still stops the unit of a run in progress.
// Create one, after the application and before its event loop runs.

#include "link/TerminationSignals.h"

#include <QString>

namespace vantrel {

class ProgramEnding {
public:
    ProgramEnding();

    [[nodiscard]] bool isValid() const { return m_signals.isValid(); }
    [[nodiscard]] QString errorText() const { return m_signals.errorText(); }
    // The process's exit status, given what the event loop returned: 128
    // plus the number of the signal that ended it, as a shell reports it.
    [[nodiscard]] int exitStatus(int eventLoopStatus) const;

private:
    void closeEveryWindow(int signalNumber);

    int m_signal = 0;
    TerminationSignals m_signals;
};

} // namespace vantrel
