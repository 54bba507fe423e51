/*
 * Copies the readings of each stored frame out of a run's history into a plain vector.
 */
#include "tests/support/HistoryFrames.h"

#include <algorithm>

namespace vantrel::test {

std::vector<Readings> historyReadings(const history::RunHistory &history)
{
    const history::FrameStore &frames = history.history().frames();
    std::vector<Readings> all;
    // end() is one past the last frame, so equal bounds give an empty vector.
    for (history::FrameIndex f = frames.first(); f < frames.end(); ++f) {
        Readings readings;
        std::copy(frames.readings(f).begin(), frames.readings(f).end(), readings.begin());
        all.push_back(readings);
    }
    return all;
}

} // namespace vantrel::test
