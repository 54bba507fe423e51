/*
 * Turns each frame into one row of text queued on the writer, and works out the rows written and
 * lost from the writer's count of lines.
 */
#include "record/Recording.h"

#include "record/CsvFormat.h"

namespace vantrel::record {

Recording::Recording(std::size_t bufferBytes) : m_writer(bufferBytes) {}

bool Recording::start(const QString &path)
{
    return m_writer.open(path);
}

void Recording::add(const ReceivedFrame &frame)
{
    if (m_writer.failed())
        return;
    m_text.clear();
    m_lastFrame = frame.lastByteRead.time_since_epoch();
    m_clock.appendRow(m_text, m_lastFrame, frame.readings);
    // Counted before the append, so a row that a full buffer turns away is among the lost.
    ++m_rowsRecorded;
    (void)m_writer.append(m_text); // a full buffer ends the recording: failed() says so
}

std::uint64_t Recording::rowsWritten() const
{
    const std::uint64_t lines = m_writer.linesWritten();
    // The preamble's lines may be all that arrived; 0 then, not a wrapped subtraction.
    return lines > kPreambleLines ? lines - kPreambleLines : 0;
}

QString Recording::failureReport() const
{
    const std::uint64_t written = rowsWritten();
    return record::failureReport(failure(), m_writer.left(), path(), written, m_rowsRecorded - written);
}

std::chrono::microseconds Recording::timeRecorded() const
{
    return m_clock.since(m_lastFrame);
}

} // namespace vantrel::record
