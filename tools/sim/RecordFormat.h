#pragma once

// The lines of the record file (--record), one per event, fields separated by
// single spaces:
//
//   seed <S>                      first line: the seed of this run
//   command <hh>                  a byte received from the host, in hex, XON/XOFF included
//   frame <seq> <r0> ... <r9>     an intact frame sent; seq counts every frame from 0,
//                                 r0 is the count, all readings in decimal
//   fault drop-byte <seq> <off>   frame seq went out without its byte at offset off (1-20)
//   fault bad-end <seq> <hh>      frame seq went out ending in hh instead of 5a
//   fault flow-bytes <seq>        frame seq, sent intact on the next line, holds 11 13 41 5a
//   fault stray <seq> <hh>...     these bytes went out after frame seq
//   fault garbage <seq> <size>    a burst of size bytes went out after frame seq
//   hangup                        the line was dropped
//
// A spoilt frame (drop-byte, bad-end) has no frame line. Lines appear in the
// order their bytes go out, each written before its bytes.

#include "link/Protocol.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace vantrel::sim::record {

std::string seed(std::uint32_t seed);
std::string command(std::uint8_t byte);
std::string frame(std::uint64_t sequence, const Readings &readings);
std::string droppedByte(std::uint64_t sequence, std::size_t offset);
std::string badEnd(std::uint64_t sequence, std::uint8_t endByte);
std::string flowBytes(std::uint64_t sequence);
std::string stray(std::uint64_t afterSequence, std::span<const std::uint8_t> bytes);
std::string garbage(std::uint64_t afterSequence, std::size_t size);
std::string hangup();

} // namespace vantrel::sim::record
