#pragma once

// The lines of the record file (--record), one per event, fields separated by
// single spaces:
//
//   seed <S>                      first line: the seed of this run
//   command <hh>                  a byte received from the host, in hex, XON/XOFF included
//   frame <seq> <r0> ... <r9>     an intact frame sent; seq counts every frame from 0,
//                                 r0 is the count, all readings in decimal (0-65535)
//   fault drop-byte <seq> <off>   frame seq went out without its byte at offset off (1-20)
//   fault bad-end <seq> <hh>      frame seq went out ending in hh instead of 5a
//   fault flow-bytes <seq>        frame seq, sent intact on the next line, holds 11 13 41 5a
//   fault stray <seq> <hh>...     these 1 to 4 bytes went out after frame seq
//   fault garbage <seq> <size>    a burst of size bytes went out after frame seq
//   fault lost <seq>              frame seq was not sent at all (its count is skipped)
//   truth <model> <r> <x>...      after the seed: what channel r plays (SignalModel.h):
//                                 tone <hertz> <amplitude>, noise <sigma>, walk <k>
//   hangup                        the line was dropped
//   calibration <option> <value>  after the seed: each part of the calibration
//                                 truth played (CalibrationTruth.h), as its option
//
// Numbers are decimal without sign or leading zeros, bytes two lower-case hex
// digits; stray bytes and a wrong end byte are never 41, 11 or 13 (see
// FaultInjector.h); a truth's figures are written as std::to_chars writes a
// double, the shortest text that reads back as the same number. A spoilt frame (drop-byte, bad-end) has no frame line.
// Lines appear in the order their bytes go out, each written before its
// bytes. parse() reads a line back, for the tests and benchmarks that check
// what the unit did; truthFromRecord() reads the calibration lines.

#include "link/Protocol.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::sim::recordline {

std::string seed(std::uint32_t seed);
std::string command(std::uint8_t byte);
std::string frame(std::uint64_t sequence, const Readings &readings);
std::string droppedByte(std::uint64_t sequence, std::size_t offset);
std::string badEnd(std::uint64_t sequence, std::uint8_t endByte);
std::string flowBytes(std::uint64_t sequence);
std::string stray(std::uint64_t afterSequence, std::span<const std::uint8_t> bytes);
std::string garbage(std::uint64_t afterSequence, std::size_t size);
std::string lostFrame(std::uint64_t sequence);
std::string truth(std::string_view model, std::size_t channel, std::vector<double> figures);
std::string hangup();

// One line, as read back.
struct Entry {
    enum class Kind { Seed, Command, Frame, DroppedByte, BadEnd, FlowBytes, Stray, Garbage, LostFrame, Truth, Hangup };
    Kind kind = Kind::Hangup;
    // The seed, or the sequence of the frame the line is about (for stray and
    // garbage, of the frame they follow).
    std::uint64_t number = 0;
    std::uint8_t byte = 0;           // command; bad-end's end byte
    std::size_t count = 0;           // drop-byte's offset; garbage's size
    Readings readings{};             // frame
    std::vector<std::uint8_t> bytes; // stray
    std::string model;               // truth: tone, noise or walk; `number` is its channel
    std::vector<double> figures;     // truth

    // One of the fault lines: a spoilt or lost frame, or bytes between frames.
    [[nodiscard]] bool isFault() const { return kind >= Kind::DroppedByte && kind <= Kind::LostFrame; }

    friend bool operator==(const Entry &, const Entry &) = default;
};

// None for a line that none of the writers above writes.
[[nodiscard]] std::optional<Entry> parse(std::string_view line);

} // namespace vantrel::sim::recordline
