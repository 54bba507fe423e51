#pragma once

// Writes the user's port map: `vantrel-ports map` and `unmap`. Writes only
// entries comN in the two port directories, never anything else.

#include "link/ports/SerialDevices.h"

#include <QList>
#include <QString>

namespace vantrel::ports {

enum class Layer { Persistent, Session };

struct MappingResult {
    enum class Outcome { Done, Refused, WriteFailed } outcome = Outcome::Done;
    QString message; // what was done, or why not
};

// Makes port `number` name `device`, by its stable by-id name when it has
// one, else by its absolute path. Refuses what is no serial device or is
// another user's terminal, a number mapped to something else unless
// `replace`, a number a running program serves, and a persistent map to a
// pseudo-terminal.
[[nodiscard]] MappingResult mapPort(int number, const QString &device, Layer layer, bool replace,
                                    const SerialDeviceSource &devices);
[[nodiscard]] MappingResult unmapPort(int number, Layer layer);

} // namespace vantrel::ports
