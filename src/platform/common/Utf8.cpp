// UTF-8 <-> UTF-16 by hand: small, fast and independent of the locale; bytes that are not UTF-8
// travel as lone surrogates U+DC80 to U+DCFF.
#include "platform/common/Utf8.h"

#include <cstdint>

namespace velmora::text {

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // A pair is tried first, so a low surrogate from U+DC80 to U+DCFF behind a high one is half of
    // a character and not an escaped byte. U+D83D U+DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00u);
    } else if (IsByteEscape(text[i])) {
      // The raw byte goes out directly; through AppendUtf8 the surrogate would become three bytes
      // and the original name would be lost.
      out += static_cast<char>(0x80 + (text[i] - kFirstByteEscape));
      continue;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return out;
}

std::u16string FromUtf8(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      out += static_cast<char16_t>(b);
      ++i;
      continue;
    }
    const size_t extra = (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : 0;
    bool valid = extra > 0 && i + extra < bytes.size();
    // Keeps the payload bits of the lead byte: five for a two-byte form, four for three bytes,
    // three for four. With extra at 0 the value is not used, as valid is already false.
    uint32_t c = b & (0x3Fu >> extra);
    for (size_t k = 1; valid && k <= extra; ++k) {
      const auto t = static_cast<unsigned char>(bytes[i + k]);
      valid = (t & 0xC0) == 0x80;
      c = (c << 6) | (t & 0x3Fu);
    }
    // Overlong forms, surrogates and values past U+10FFFF are invalid too.
    constexpr uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    if (valid && (c < kMinimum[extra] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)) {
      valid = false;
    }
    // Only the lead byte is escaped and decoding resumes at the very next one, so no good
    // character is swallowed. E3 81 41 gives U+DCE3, U+DC81 and "A".
    if (!valid) {
      out += static_cast<char16_t>(kFirstByteEscape + (b - 0x80));
      ++i;
      continue;
    }
    i += extra + 1;
    if (c >= 0x10000) {
      // Taking off 0x10000 leaves 20 bits, ten for each half: U+1F600 leaves 0xF600, which splits
      // into 0x3D and 0x200, so U+D83D U+DE00.
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

bool HasByteEscape(std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // Looking one unit back is enough: a low surrogate behind a high one belongs to a character,
    // as ToUtf8 reads it.
    const bool paired = i > 0 && text[i - 1] >= 0xD800 && text[i - 1] <= 0xDBFF;
    if (IsByteEscape(c) && !paired) return true;
  }
  return false;
}

}  // namespace velmora::text
