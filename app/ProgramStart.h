#pragma once

// What the program settles before the toolkit starts.

#include <optional>

namespace vantrel {

// --help and --version print and end the program, before the toolkit looks
// for a display; the window takes no other options of its own, and leaves the
// toolkit's (-platform, -style, ...) to it. Any other argument is refused in
// the companions' words. Returns the exit status when the program is to end.
[[nodiscard]] std::optional<int> answerCommandLine(int argc, char **argv);

// Passes over the toolkit's warning that XDG_RUNTIME_DIR is not set (root
// on a console, su): it then uses its fallback, as the port directories do,
// and nothing is wrong. Every other message goes out as before.
void passOverRuntimeDirectoryWarning();

// Without a session bus, the toolkit's first use of it has the D-Bus library
// start one through dbus-launch, which outlives the program and which no
// other program of the session knows of. Where no bus is advertised (no
// DBUS_SESSION_BUS_ADDRESS and no $XDG_RUNTIME_DIR/bus), the program does
// without one instead; a screen reader always has the session's bus.
void useOnlyARunningSessionBus();

} // namespace vantrel
