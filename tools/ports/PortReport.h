#pragma once

// What vantrel-ports shows: the listing of serial devices with the port
// numbers that name them now and the mapped numbers that name none of them,
// and the account of one port number (`which`). Reads only.

#include "link/ports/PortLookup.h"
#include "link/ports/SerialDevices.h"

#include <QList>
#include <QString>

#include <optional>

namespace vantrel::ports {

[[nodiscard]] QString listing(const QList<SerialDevice> &devices);

// "Port 3 names /dev/ttyUSB0 (…)", the rule that made it so, and whether it
// can be opened now; `openable` is set to that.
[[nodiscard]] QString portAccount(const PortLookup &lookup, const SerialDeviceSource &devices,
                                  bool *openable = nullptr);

} // namespace vantrel::ports
