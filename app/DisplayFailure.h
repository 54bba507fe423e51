#pragma once

// Where the toolkit cannot open its display (none set, as on a console, or
// one whose X server cannot be reached), it gives up as the application is
// made, with an abort and advice to reinstall. Installed before that, this
// says instead which display it is and what to do, and ends the program
// with ExitStatus::NoDisplay; a platform that fails otherwise keeps the
// toolkit's own words, with the same status.

namespace vantrel {

void explainAMissingDisplay();

} // namespace vantrel
