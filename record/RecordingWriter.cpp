#include "record/RecordingWriter.h"

#include <chrono>
#include <csignal>
#include <poll.h>
#include <pthread.h>

namespace vantrel::record {

namespace {

// The thread writes when this much has gathered, or after kMostIdle.
constexpr std::size_t kBlockBytes = 64 * 1024;
constexpr auto kMostIdle = std::chrono::milliseconds(100);
// How long a finishing recording waits for an output that takes nothing.
constexpr auto kFinishGrace = std::chrono::seconds(1);

// A reader of a FIFO that goes away, or a file size limit, must give this
// thread an error, not end the program: SIGPIPE and SIGXFSZ from a write go
// to the thread that wrote.
void blockWriteSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    sigaddset(&set, SIGXFSZ);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

} // namespace

RecordingWriter::RecordingWriter(std::size_t bufferBytes) : m_bufferBytes(bufferBytes) {}

RecordingWriter::~RecordingWriter()
{
    finish();
    if (m_thread.joinable())
        m_thread.join();
}

bool RecordingWriter::open(const QString &path)
{
    m_name = path;
    if (m_output.open(path, true, OutputFile::Opening::NonBlocking) != OutputFile::OpenResult::Opened) {
        fail(m_output.errorText());
        m_closed = true;
        return false;
    }
    m_thread = std::thread([this] { run(); });
    return true;
}

bool RecordingWriter::append(std::string_view lines)
{
    if (m_failed.load())
        return false;
    const std::lock_guard lock(m_mutex);
    if (m_finishing)
        return false;
    if (m_pending.size() + m_inOutput + lines.size() > m_bufferBytes) {
        m_failure = QStringLiteral("the output is slower than the stream: %1 could not keep up").arg(m_name);
        m_failed = true;
        m_wake.notify_one();
        return false;
    }
    m_pending.append(lines);
    if (m_pending.size() >= kBlockBytes)
        m_wake.notify_one();
    return true;
}

void RecordingWriter::finish()
{
    const std::lock_guard lock(m_mutex);
    m_finishing = true;
    m_wake.notify_one();
}

QString RecordingWriter::failure() const
{
    const std::lock_guard lock(m_mutex);
    return m_failure;
}

void RecordingWriter::fail(const QString &reason)
{
    const std::lock_guard lock(m_mutex);
    if (!m_failed.load())
        m_failure = reason;
    m_failed = true;
}

void RecordingWriter::run()
{
    blockWriteSignals();
    for (;;) {
        bool finishing = false;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait_for(lock, kMostIdle,
                            [this] { return m_finishing || m_failed.load() || m_pending.size() >= kBlockBytes; });
            if (m_failed.load())
                break;
            m_output.append(m_pending);
            m_pending.clear();
            m_inOutput = m_output.queuedBytes();
            finishing = m_finishing;
        }
        if (!drain(finishing) || finishing)
            break;
    }
    // A file that received no line is removed, or left as it was if it existed.
    if (m_linesWritten.load() == 0)
        m_output.discard();
    else if (!m_output.close())
        fail(m_output.errorText());
    m_left = m_output.left();
    m_closed = true;
}

bool RecordingWriter::drain(bool finishing)
{
    auto lastProgress = std::chrono::steady_clock::now();
    for (;;) {
        const std::size_t before = m_output.queuedBytes();
        // Looked at before writing: lines that go to a file nobody can reach
        // any more are not counted as kept.
        const bool written = m_output.checkStillInPlace() && m_output.writeQueued();
        m_linesWritten = m_output.linesWritten();
        if (!written) {
            fail(m_output.errorText());
            return false;
        }
        const std::size_t left = m_output.queuedBytes();
        {
            const std::lock_guard lock(m_mutex);
            m_inOutput = left;
            if (m_failed.load())
                return false; // the buffer filled meanwhile
            if (!finishing && m_finishing)
                finishing = true;
        }
        if (left == 0)
            return true;
        // Only an output other than a regular file keeps lines back: wait
        // until it has room, looking now and then whether to stop.
        const auto now = std::chrono::steady_clock::now();
        if (left < before)
            lastProgress = now;
        else if (finishing && now - lastProgress > kFinishGrace) {
            fail(QStringLiteral("%1 took nothing more for a second").arg(m_name));
            return false;
        }
        pollfd output{m_output.descriptor(), POLLOUT, 0};
        (void)::poll(&output, 1, static_cast<int>(kMostIdle.count()));
    }
}

} // namespace vantrel::record
