#pragma once

// Reads a recording file through the strict reader, handing its rows on as
// they come: loadRecording() where it is called (the simulated unit's
// --replay), RecordingLoad on a thread of its own with progress and Cancel
// (the history's Open…). Both say what is wrong in one message that names
// the file and the line, the same for every program.

#include "record/CsvReader.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <thread>

namespace vantrel::record {

struct LoadResult {
    enum class Outcome { Loaded, Refused, Cancelled };
    Outcome outcome = Outcome::Loaded;
    // Refused: why, naming the file ("cannot read a.csv: line 7: ...").
    QString error;
    // Loaded, but its last line was cut short and left out.
    std::optional<CsvFault> truncated;
    std::optional<std::chrono::system_clock::time_point> firstFrame;
    // Rows handed on (at most the limit asked for), and in the whole file.
    std::uint64_t rowsKept = 0;
    std::uint64_t rowsInFile = 0;
    std::int64_t keptUpToMicroseconds = 0; // the time of the last row handed on
    std::int64_t fileUpToMicroseconds = 0; // the time of the file's last row
};

// What the rows' receiver holds.
struct Room {
    std::uint64_t rows = UINT64_MAX;                  // rows past these are read and counted, not handed on
    std::int64_t latestMicroseconds = kLatestCsvTime; // a row after it refuses the file
};

// Called with the rows of each piece read, in order.
using RowSink = std::function<void(std::span<const CsvRow>)>;

// What a load reports while it runs, and how it is told to stop.
struct LoadProgress {
    std::atomic<bool> cancelled{false};
    std::atomic<std::uint64_t> bytesRead{0};
    std::atomic<std::uint64_t> bytesInFile{0}; // 0 when not known
};

// What a load takes besides a regular file. A pipe or a device can keep a
// read waiting for ever, which Cancel cannot end; only a caller that may
// wait with it (the simulated unit, given a recording through a shell's
// pipe) takes one.
enum class Sources { RegularFilesOnly, AnyReadable };

// Reads all of `path`, handing to `sink` the rows `room` holds. Opening
// never waits, even for a FIFO that nobody writes.
LoadResult loadRecording(const QString &path, Room room, const RowSink &sink, LoadProgress &progress,
                         Sources sources = Sources::AnyReadable);

// A note for a loaded recording that was cut short or held more than was
// kept; empty if neither.
QString loadNote(const QString &path, const LoadResult &result);

class RecordingLoad {
public:
    // Starts reading at once, a regular file only, so that Cancel always
    // ends it; `sink` is called on the load's thread.
    RecordingLoad(const QString &path, Room room, RowSink sink);
    ~RecordingLoad(); // cancels, and waits for the thread
    RecordingLoad(const RecordingLoad &) = delete;
    RecordingLoad &operator=(const RecordingLoad &) = delete;

    void cancel() { m_progress.cancelled = true; }
    [[nodiscard]] bool finished() const { return m_finished.load(); }
    // From 0 to 1, as far as the file's size is known.
    [[nodiscard]] double fractionRead() const;
    // Once finished().
    [[nodiscard]] const LoadResult &result();

private:
    LoadProgress m_progress;
    LoadResult m_result;
    std::atomic<bool> m_finished{false};
    std::thread m_thread;
};

} // namespace vantrel::record
