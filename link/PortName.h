#pragma once

// How a port number names a serial device. On Linux port N is the device the
// entry "comN" in the per-user port directory links to (the entry itself if it
// is no link), if it exists, and /dev/ttyS{N-1} otherwise; on Windows it is
// COMN. Numbers below 1 name nothing.

#include <QString>

#include <optional>

namespace vantrel {

// <runtime dir>/vantrel-mixer, created on demand by those who register ports;
// empty when there is no usable runtime directory.
QString portDirectory();
std::optional<QString> deviceForPort(int portNumber);

} // namespace vantrel
