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
    const Clock::time_point lastByteRead = frame.lastByteRead;
    if (m_writer.failed())
        return;
    m_text.clear();
    if (!m_firstFrame) {
        m_firstFrame = lastByteRead;
        m_text = csvPreamble(std::chrono::system_clock::now());
    }
    m_lastFrame = lastByteRead;
    appendCsvRow(m_text, std::chrono::duration_cast<std::chrono::microseconds>(lastByteRead - *m_firstFrame).count(),
                 frame.readings);
    ++m_rowsRecorded;
    (void)m_writer.append(m_text); // a full buffer ends the recording: failed() says so
}

std::uint64_t Recording::rowsWritten() const
{
    const std::uint64_t lines = m_writer.linesWritten();
    return lines > kPreambleLines ? lines - kPreambleLines : 0;
}

QString Recording::failureReport() const
{
    const std::uint64_t written = rowsWritten();
    return record::failureReport(failure(), m_writer.left(), path(), written, m_rowsRecorded - written);
}

std::chrono::microseconds Recording::timeRecorded() const
{
    if (!m_firstFrame)
        return {};
    return std::chrono::duration_cast<std::chrono::microseconds>(m_lastFrame - *m_firstFrame);
}

} // namespace vantrel::record
