// Copying runs of code units below 0x80 between byte and UTF-16 texts, eight bytes at a time:
// the fast path of every code page conversion, which keeps a 32 KB buffer of NULs to
// microseconds.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace velmora::platform::posix {

// Copies the run of code units below 0x80 that starts at text[i] to out, each unit widened or
// narrowed unchanged, and returns the index behind it.
template <typename From, typename To>
size_t CopyAsciiRun(std::basic_string_view<From> text, size_t i, std::basic_string<To>& out) {
  using Unit = std::make_unsigned_t<From>;
  // The bits that are zero in every unit below 0x80, for eight bytes at once.
  constexpr uint64_t kHighBits = sizeof(From) == 1 ? 0x8080808080808080u : 0xFF80FF80FF80FF80u;
  constexpr size_t kBlock = sizeof(uint64_t) / sizeof(From);
  size_t end = i;
  while (end + kBlock <= text.size()) {
    uint64_t block;
    std::memcpy(&block, text.data() + end, sizeof block);
    if ((block & kHighBits) != 0) break;
    end += kBlock;
  }
  while (end < text.size() && static_cast<Unit>(text[end]) < 0x80) ++end;
  size_t start = out.size();
  out.resize(start + (end - i));
  To* target = out.data() + start;
  const From* source = text.data() + i;
  for (size_t k = 0; k < end - i; ++k) target[k] = static_cast<To>(source[k]);
  return end;
}

}  // namespace velmora::platform::posix
