#pragma once

// Working the real main window from a benchmark as a user would: waiting for
// it to be on screen, choosing a frequency, clicking Start (the
// message that ends a run is answered by the tests' MessageAnswerer). A click
// on Start returns only when its run has ended, so whatever happens during a
// run comes from timers inside the run's own event pumps.

namespace vantrel {
class Main;
}

namespace vantrel::bench {

// Until the window is exposed on its screen; false if it never was.
bool waitUntilExposed(Main &window);
// Picks the item in the frequency list, as a user's choice does.
void chooseFrequency(Main &window, int frequency);
// Returns when the run has ended (Stop is the tests' test::clickStop).
void clickStart(Main &window);

} // namespace vantrel::bench
