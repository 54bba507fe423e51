#pragma once

// Bytes waiting to go to the host, with the record lines of each piece kept
// until the piece's first byte is about to be written, so the record never
// names a frame the host cannot have seen yet, and names every one it has.

#include "tools/sim/Transmission.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

namespace vantrel::sim {

class OutputQueue {
public:
    void push(Transmission transmission);

    [[nodiscard]] std::size_t size() const { return m_bytes.size() - m_head; }
    [[nodiscard]] bool empty() const { return size() == 0; }
    [[nodiscard]] std::span<const std::uint8_t> front(std::size_t most) const;
    // The record lines of every piece that starts within the next `count` bytes.
    [[nodiscard]] std::vector<std::string> takeRecordFor(std::size_t count);
    void consume(std::size_t count);

private:
    struct Note {
        std::uint64_t startsAt = 0; // position in the whole stream
        std::vector<std::string> lines;
    };

    std::vector<std::uint8_t> m_bytes;
    std::size_t m_head = 0;
    std::uint64_t m_headPosition = 0; // stream position of m_bytes[m_head]
    std::deque<Note> m_notes;
};

} // namespace vantrel::sim
