// Code page 932 over the generated table: direct indexing both ways, ASCII runs copied as they
// are.
#include "platform/posix/codepage/Cp932.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

#include "platform/posix/codepage/AsciiRun.h"
#include "platform/posix/codepage/Cp932Table.h"

namespace velmora::platform::posix::cp932 {
namespace {

// The code written for every UTF-16 unit: a single byte, a lead/trail pair as lead * 256 +
// trail, or 0 where the code page has no character (units below 0x80 never get here).
using WriteTable = std::array<uint16_t, 0x10000>;

// Inverts the reading table: every byte and pair that reads as a character is its written
// code, but the pairs that Windows reads only.
std::unique_ptr<const WriteTable> MakeWriteTable() {
  auto table = std::make_unique<WriteTable>();
  table->fill(0);
  for (unsigned byte = 0x80; byte < 0x100; ++byte) {
    if (kLeadRow[byte] == 0) (*table)[kSingleByte[byte]] = static_cast<uint16_t>(byte);
  }
  for (unsigned lead = 0x80; lead < 0x100; ++lead) {
    if (kLeadRow[lead] == 0) continue;
    const char16_t* row = kPairs[kLeadRow[lead] - 1];
    for (unsigned trail = 0; trail < 0x100; ++trail) {
      const auto code = static_cast<uint16_t>(lead << 8 | trail);
      if (row[trail] != 0 && !std::binary_search(kOneWayPairs.begin(), kOneWayPairs.end(), code)) {
        (*table)[row[trail]] = code;
      }
    }
  }
  return table;
}

const WriteTable& Written() {
  static const std::unique_ptr<const WriteTable> table = MakeWriteTable();
  return *table;
}

bool IsHighSurrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

}  // namespace

std::u16string Decode(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte < 0x80) {
      // Never a lead byte, so the run is ASCII characters up to the next high byte.
      i = CopyAsciiRun(bytes, i, out);
      continue;
    }
    const unsigned row = kLeadRow[byte];
    if (row == 0) {
      out += kSingleByte[byte];
      ++i;
    } else if (i + 1 < bytes.size() && bytes[i + 1] != '\0') {
      const char16_t c = kPairs[row - 1][static_cast<unsigned char>(bytes[i + 1])];
      out += c != 0 ? c : kDefaultChar;
      i += 2;
    } else {
      out += kDefaultChar;
      ++i;
    }
  }
  return out;
}

std::string Encode(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  const WriteTable* written = nullptr;  // built at the first character that needs it
  size_t i = 0;
  while (i < text.size()) {
    const char16_t c = text[i];
    if (c < 0x80) {
      i = CopyAsciiRun(text, i, out);
      continue;
    }
    if (written == nullptr) written = &Written();
    const uint16_t code = (*written)[c];
    if (code == 0) {
      out += kDefaultByte;
      i += IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]) ? 2 : 1;
      continue;
    }
    if (code > 0xFF) out += static_cast<char>(code >> 8);
    out += static_cast<char>(code & 0xFF);
    ++i;
  }
  return out;
}

}  // namespace velmora::platform::posix::cp932
