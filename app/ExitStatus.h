#pragma once

// The exit statuses the window gives itself. Besides these it ends with 0
// once its windows are closed, with 1 from the toolkit when the X server
// goes, and with 128 plus the number of a stop signal (ProgramEnding); its
// usage text and man page list them all.

namespace vantrel {

enum class ExitStatus : int {
    BadArguments = 2, // an argument neither the window's nor the toolkit's
    NoDisplay = 3,    // no display set, none that answers, or no platform that starts
};

} // namespace vantrel
