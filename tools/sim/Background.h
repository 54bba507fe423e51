#pragma once

// Starting and ending a simulated unit from a script without racing it:
// --background returns to the shell only once the port is served, and
// --stop returns only once the unit serving a port has ended.

#include <functional>

namespace vantrel::sim {

// Runs `serve` in a child process of its own session (so the terminal's
// Ctrl-C and hang-up leave it alone). `serve` calls its argument once the
// port is served, after printing its ready line: the child's standard
// streams then go to /dev/null and this process exits 0, having printed that
// line. If the child ends before it is ready, this process exits with its
// status, its error messages having gone to standard error.
[[nodiscard]] int serveInBackground(const std::function<int(const std::function<void()> &ready)> &serve);

// Ends the simulated unit that serves port `port` for this session (SIGTERM)
// and waits until its entry is gone. 0 when it has ended, 1 (with a message
// on standard error) when no simulated unit serves the port or it would not end.
[[nodiscard]] int stopServing(int port);

} // namespace vantrel::sim
