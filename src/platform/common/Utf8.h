// UTF-8 <-> UTF-16, the one converter of every layer: for the texts Linux hands over as UTF-8
// (argv, file names, environment), the files the store writes in UTF-8, and the tests' prints.
//
// Linux names are bytes and need not be UTF-8 (an archive from a Shift-JIS system). So that such
// a name comes back as the same bytes, a byte that is not part of valid UTF-8 decodes to the lone
// surrogate U+DC80 + (byte - 0x80), U+DC80 to U+DCFF, and that surrogate encodes back to the
// byte. Valid UTF-8 never decodes to a lone surrogate, so every byte string round-trips.
#pragma once

#include <string>
#include <string_view>

namespace velmora::text {

// The lone surrogates that stand for the bytes 0x80 to 0xFF of a text that is not UTF-8.
inline constexpr char16_t kFirstByteEscape = 0xDC80;
inline constexpr char16_t kLastByteEscape = 0xDCFF;
inline constexpr bool IsByteEscape(char16_t c) {
  return c >= kFirstByteEscape && c <= kLastByteEscape;
}

// Appends the code point c in UTF-8; a surrogate gets its three-byte form (as WTF-8 keeps one).
void AppendUtf8(std::string& out, char32_t c);
// The text in UTF-8; U+DC80 to U+DCFF alone become the bytes they stand for, any other lone
// surrogate U+FFFD.
std::string ToUtf8(std::u16string_view text);
// The UTF-8 bytes as UTF-16; a byte that is not part of valid UTF-8 becomes U+DC80 + (byte -
// 0x80).
std::u16string FromUtf8(std::string_view bytes);
// Whether the text holds such a byte, which no text of UTF-16 characters can name.
bool HasByteEscape(std::u16string_view text);

}  // namespace velmora::text
