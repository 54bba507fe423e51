#pragma once

// The window's exit statuses; its usage text and man page list them.

namespace vantrel {

enum class ExitStatus : int {
    Closed = 0,       // the windows were closed
    DisplayLost = 1,  // the toolkit's own exit when the X server goes
    BadArguments = 2, // an option neither the window's nor the toolkit's
    NoDisplay = 3,    // no display set, none reachable, or no platform plugin that starts
};

// Ended by a stop signal, the program exits with 128 plus its number, as a
// shell reports it (ProgramEnding).

} // namespace vantrel
