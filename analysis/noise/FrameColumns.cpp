/*
 * Keeps the time column and the channel columns equally long: append adds one element to each, so
 * an index names the same frame in all.
 */
#include "analysis/noise/FrameColumns.h"

namespace vantrel::noise {

void FrameColumns::reserve(std::size_t frames)
{
    m_microseconds.reserve(frames);
    for (std::vector<Reading> &column : m_channels)
        column.reserve(frames);
}

void FrameColumns::append(std::int64_t microseconds, const Readings &readings)
{
    m_microseconds.push_back(microseconds);
    for (std::size_t k = 0; k < m_channels.size(); ++k)
        m_channels[k].push_back(readings[k]);
}

} // namespace vantrel::noise
