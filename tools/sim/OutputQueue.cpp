/*
 * Holds pending bytes in one vector with a read offset, and files record lines under absolute
 * stream positions, so compacting the vector never shifts them. takeRecordFor() counts from the
 * current head, so it has to run before consume() drops the same bytes.
 */
#include "tools/sim/OutputQueue.h"

#include <algorithm>

namespace vantrel::sim {

namespace {

constexpr std::size_t kCompactAfter = 64 * 1024;

} // namespace

void OutputQueue::push(Transmission transmission)
{
    // This must precede the insert, while size() still gives the offset of the piece's first byte:
    // with the head at 100 and 20 bytes waiting, the note starts at 120.
    if (!transmission.record.empty())
        m_notes.push_back({m_headPosition + size(), std::move(transmission.record)});
    m_bytes.insert(m_bytes.end(), transmission.bytes.begin(), transmission.bytes.end());
}

std::span<const std::uint8_t> OutputQueue::front(std::size_t most) const
{
    return {m_bytes.data() + m_head, std::min(most, size())};
}

std::vector<std::string> OutputQueue::takeRecordFor(std::size_t count)
{
    std::vector<std::string> lines;
    // The comparison is strict: for a note at 120 and the head at 100, a count of 20 leaves it and
    // 21 takes it.
    while (!m_notes.empty() && m_notes.front().startsAt < m_headPosition + count) {
        auto &noted = m_notes.front().lines;
        lines.insert(lines.end(), std::make_move_iterator(noted.begin()), std::make_move_iterator(noted.end()));
        m_notes.pop_front();
    }
    return lines;
}

void OutputQueue::consume(std::size_t count)
{
    count = std::min(count, size());
    m_head += count;
    m_headPosition += count;
    if (m_head == m_bytes.size()) {
        m_bytes.clear();
        m_head = 0;
    } else if (m_head >= kCompactAfter) {
        // A flood keeps the queue from ever running empty.
        m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(m_head));
        m_head = 0;
    }
}

} // namespace vantrel::sim
