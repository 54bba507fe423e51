/*
 * Replays the span's stored frames through one RowClock, which appends to a single in-memory
 * string.
 */
#include "history/SavedData.h"

#include "history/RunHistory.h"
#include "record/CsvFormat.h"
#include "record/RowClock.h"

namespace vantrel::history {

std::string savedData(const RunHistory &history, FrameSpan frames)
{
    // An empty span has no first frame to take the start time from, so it returns before the store
    // is read.
    if (frames.empty())
        return record::csvPreambleWithoutFrames();
    const FrameStore &store = history.history().frames();
    const Microseconds start = store.time(frames.first);
    std::string text;
    record::RowClock clock;
    clock.start(text, std::chrono::microseconds(start), history.wallClockAt(start));
    Readings readings{};
    // The end index is exclusive: a span of 5 to 8 gives rows for 5, 6 and 7.
    for (FrameIndex frame = frames.first; frame < frames.end; ++frame) {
        const StoredReadings &stored = store.readings(frame);
        std::copy(stored.begin(), stored.end(), readings.begin());
        clock.appendRow(text, std::chrono::microseconds(store.time(frame)), readings);
    }
    return text;
}

} // namespace vantrel::history
