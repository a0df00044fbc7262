// Code page 932's table as Windows converts it (cp932/generate.py writes Cp932Table.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace velmora::platform::posix::cp932 {

// Lead bytes 0x81-0x9F and 0xE0-0xFC, one row of kPairs each.
inline constexpr size_t kLeadCount = 60;

// The character of each byte read on its own; 0 for a lead byte.
extern const char16_t kSingleByte[256];
// 1 + the row in kPairs of a lead byte; 0 for every other byte.
extern const uint8_t kLeadRow[256];
// The character of each lead/trail pair, by row and trail byte; 0 where the pair has none.
extern const char16_t kPairs[kLeadCount][256];
// Pairs read as a character that is written with another code (NEC-selected IBM extensions,
// and NEC row 13 and IBM codes that repeat a character of an earlier block), ascending.
extern const std::span<const uint16_t> kOneWayPairs;

}  // namespace velmora::platform::posix::cp932
