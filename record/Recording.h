#pragma once

// A recording in progress: each frame given becomes a row of a recording
// file, in the format vantrel-capture writes (the comment with the
// wall-clock time of the first recorded frame, the header, then one row per
// frame, its time counted from the first recorded frame). add() never waits:
// the rows go through a RecordingWriter.

#include "link/FrameStream.h"
#include "record/RecordingWriter.h"
#include "record/RowClock.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <string>

namespace vantrel::record {

class Recording {
public:
    explicit Recording(std::size_t bufferBytes = RecordingWriter::kDefaultBufferBytes);

    // False if `path` cannot be opened; failure() then says why.
    bool start(const QString &path);
    // The next frame; its row's time is that of its last byte.
    void add(const ReceivedFrame &frame);
    // Ends the recording: what was added is written, and the file closed
    // (closed() says when).
    void stop() { m_writer.finish(); }

    [[nodiscard]] QString path() const { return m_writer.displayName(); }
    // Frames added until it failed, whether or not their rows reached the file.
    [[nodiscard]] std::uint64_t rowsRecorded() const { return m_rowsRecorded; }
    [[nodiscard]] std::uint64_t rowsWritten() const;
    // From the first recorded frame to the last one added.
    [[nodiscard]] std::chrono::microseconds timeRecorded() const;
    [[nodiscard]] bool failed() const { return m_writer.failed(); }
    [[nodiscard]] QString failure() const { return m_writer.failure(); }
    [[nodiscard]] bool closed() const { return m_writer.closed(); }
    // The failure, what the file holds and the rows lost (see failureReport());
    // final once closed().
    [[nodiscard]] QString failureReport() const;

private:
    RecordingWriter m_writer;
    RowClock m_clock;
    RowClock::FrameTime m_lastFrame{};
    std::uint64_t m_rowsRecorded = 0;
    std::string m_text; // kept between rows, so a row allocates nothing
};

} // namespace vantrel::record
