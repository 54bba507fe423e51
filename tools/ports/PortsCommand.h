#pragma once

// vantrel-ports: the command line, run against a list of serial devices (the
// system's, or a test's), giving its output instead of printing it.

#include "link/ports/SerialDevices.h"

#include <QString>
#include <QStringList>

namespace vantrel::ports {

enum class ExitStatus : int {
    Done = 0,    // which: the port can be opened
    Refused = 1, // map or unmap refused; which: the port cannot be opened
    BadArguments = 2,
    WriteFailed = 3, // a port directory cannot be written
};

struct CommandResult {
    ExitStatus status = ExitStatus::Done;
    QString output;
    QString errors;
};

// `arguments` without the program's name.
[[nodiscard]] CommandResult runPortsCommand(const QStringList &arguments, const SerialDeviceSource &devices);
[[nodiscard]] QString usageText();

} // namespace vantrel::ports
