#pragma once

// Writes a recording's lines to its file on a thread of its own, so that the
// program producing them never waits for the disk: a regular file cannot be
// written without blocking otherwise, and a FIFO or terminal may stall.
//
// Lines go into a bounded buffer; the thread drains it about ten times a
// second or when a good block has gathered. Whatever goes wrong (the disk
// full, the file or its folder removed, no permission, or the buffer filling
// because the output is slower than the lines come) ends the recording, not
// the program: append() then refuses further lines and failure() says why.
// The file always ends in a whole line.
//
// An existing regular file is replaced only once the first line has been
// written (see OutputFile), so a recording that writes nothing leaves it as
// it was, and a new file that receives nothing is removed again. Once the
// file is closed, left() says which of these a failure left: the lines
// written, or the path as it was.

#include "record/OutputFile.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace vantrel::record {

class RecordingWriter {
public:
    static constexpr std::size_t kDefaultBufferBytes = std::size_t{8} << 20;

    explicit RecordingWriter(std::size_t bufferBytes = kDefaultBufferBytes);
    ~RecordingWriter(); // finishes, and waits for the thread
    RecordingWriter(const RecordingWriter &) = delete;
    RecordingWriter &operator=(const RecordingWriter &) = delete;

    // Opens `path` without waiting (a FIFO no program reads is refused) and
    // starts the thread. False if it cannot be opened; failure() says why.
    bool open(const QString &path);

    // Queues whole lines; never waits. False once the recording has ended
    // with a failure, which a full buffer is.
    bool append(std::string_view lines);

    // Asks the thread to write what is queued and close the file, and
    // returns at once. An output that takes nothing for a second while
    // finishing keeps what it has taken, and that counts as a failure.
    void finish();
    // The thread has closed the file (after finish() or a failure).
    [[nodiscard]] bool closed() const { return m_closed.load(); }

    // Whole lines that reached the file.
    [[nodiscard]] std::uint64_t linesWritten() const { return m_linesWritten.load(); }
    [[nodiscard]] bool failed() const { return m_failed.load(); }
    // "cannot write /tmp/out.csv: No space left on device"
    [[nodiscard]] QString failure() const;
    [[nodiscard]] QString displayName() const { return m_name; }
    // What the path holds; known once closed().
    [[nodiscard]] OutputFile::Left left() const { return m_left.load(); }

private:
    void run();
    // Writes what the output holds; false when the recording is to end here.
    bool drain(bool finishing);
    void fail(const QString &reason);

    const std::size_t m_bufferBytes;
    OutputFile m_output; // the thread's alone once it runs
    QString m_name;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::string m_pending;      // guarded by m_mutex
    std::size_t m_inOutput = 0; // queued in m_output, guarded by m_mutex
    bool m_finishing = false;   // guarded by m_mutex
    QString m_failure;          // guarded by m_mutex

    std::atomic<bool> m_failed{false};
    std::atomic<bool> m_closed{false};
    std::atomic<OutputFile::Left> m_left{OutputFile::Left::LinesWritten};
    std::atomic<std::uint64_t> m_linesWritten{0};
    std::thread m_thread;
};

} // namespace vantrel::record
