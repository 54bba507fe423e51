#pragma once

// What one command of vantrel-analyze gives back: its exit status, what goes
// to standard output (a CSV or the figures) and what goes to standard error.
// Each command is a function from its arguments to this, so that tests run
// it in their own process.

#include <QString>

namespace vantrel::analyze {

// The exit statuses of vantrel-analyze; its usage text and man page list them.
enum class ExitStatus : int {
    Done = 0,
    Refused = 1,      // a calibration refused (too little coverage, too few points), or a span too short
                      // for a noise figure; the output says why
    BadArguments = 2, // an unknown command or option, a missing or bad value
    CannotRead = 3,   // the recording cannot be read, or is not one
    CannotWrite = 4,  // the output file cannot be written
};

struct CommandResult {
    ExitStatus status = ExitStatus::Done;
    QString output;
    QString errors;
};

} // namespace vantrel::analyze
