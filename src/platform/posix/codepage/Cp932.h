// Code page 932 (Shift-JIS with the NEC and IBM extensions and the user-defined area) converted
// exactly as Windows converts it, from a table generated from its published mapping.
#pragma once

#include <string>
#include <string_view>

namespace velmora::platform::posix::cp932 {

// What Windows reads an unassigned pair or a lead byte without a trail as.
inline constexpr char16_t kDefaultChar = u'\u30FB';
// What Windows writes for a character the code page lacks (without best fit).
inline constexpr char kDefaultByte = '?';

// As MultiByteToWideChar(932, 0, ...): a lead byte takes the byte after it as its trail,
// whatever that is but NUL; a pair without a character, and a lead byte at the end or before
// NUL, read as kDefaultChar. Every other byte is a character of its own. NUL bytes are kept.
std::u16string Decode(std::string_view bytes);

// As WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, ...): each character the code page holds
// as its one written code, any other character as kDefaultByte. A surrogate pair is one
// character and one kDefaultByte (Wine's function writes two), a lone surrogate one too. NUL
// characters are kept.
std::string Encode(std::u16string_view text);

}  // namespace velmora::platform::posix::cp932
