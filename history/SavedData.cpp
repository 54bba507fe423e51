/*
 * Builds the CSV text in memory, with the preamble first and then one row per frame.
 */
#include "history/SavedData.h"

#include "history/RunHistory.h"
#include "record/CsvFormat.h"

namespace vantrel::history {

std::string savedData(const RunHistory &history, FrameSpan frames)
{
    // An empty span has no first frame to take a start time from.
    if (frames.empty())
        return csvPreambleWithoutFrames();
    const FrameStore &store = history.history().frames();
    const Microseconds start = store.time(frames.first);
    std::string text = csvPreamble(history.wallClockAt(start));
    Readings readings{};
    for (FrameIndex frame = frames.first; frame < frames.end; ++frame) {
        const StoredReadings &stored = store.readings(frame);
        std::copy(stored.begin(), stored.end(), readings.begin());
        // With start at 5000000, a frame stored at 5010000 is written at 10000.
        appendCsvRow(text, store.time(frame) - start, readings);
    }
    return text;
}

} // namespace vantrel::history
