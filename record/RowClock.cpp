/*
 * Writes CSV rows timed from a first frame, which appendRow() sets itself unless start() already
 * has.
 */
#include "record/RowClock.h"

#include "record/CsvFormat.h"

namespace vantrel::record {

void RowClock::start(std::string &out, FrameTime firstFrame, std::chrono::system_clock::time_point wallClock)
{
    m_firstFrame = firstFrame;
    out += csvPreamble(wallClock);
}

void RowClock::appendRow(std::string &out, FrameTime frame, const Readings &readings)
{
    // start() stores this same frame, so its own row gets time 0.
    if (!m_firstFrame)
        start(out, frame, std::chrono::system_clock::now());
    appendCsvRow(out, since(frame).count(), readings);
}

std::chrono::microseconds RowClock::since(FrameTime frame) const
{
    if (!m_firstFrame)
        return {};
    // Truncates toward zero: 1999 ns after the first frame gives 1 microsecond.
    return std::chrono::duration_cast<std::chrono::microseconds>(frame - *m_firstFrame);
}

} // namespace vantrel::record
