#pragma once

// The exit statuses of vantrel-capture, one for each way it can end; the
// usage text documents them.

namespace vantrel::capture {

enum class ExitStatus : int {
    Done = 0,        // ended as asked: frame or time limit
    SetupFailed = 1, // could not set itself up (no signal pipe)
    BadArguments = 2,
    PortNotOpened = 3,
    DeviceLost = 4,   // the rows written so far are kept
    OutputExists = 5, // and --force was not given
    OutputFailed = 6, // cannot open or write the output; the unit is stopped
    ShareRefused = 7, // the port given to --share cannot be served; the unit is not started
};

// A capture a stop signal ended exits with kStoppedBySignalBase plus the
// signal's number instead, so a script can tell an interrupted capture from
// one that reached its limit.

} // namespace vantrel::capture
