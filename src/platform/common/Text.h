// Small text helpers that every layer shares: blanks, ASCII letter case, numbered keys. UTF-8
// is in Utf8.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::text {

// A blank as the profile functions and the C runtime's splitter see it: space or tab.
constexpr bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t';
}

// The text without the spaces and tabs around it.
std::u16string_view TrimBlanks(std::u16string_view text);
// The text without the spaces (only) around it, as the path helpers and the file dialog trim.
std::u16string_view TrimSpaces(std::u16string_view text);

constexpr char16_t AsciiUpper(char16_t c) {
  return c >= u'a' && c <= u'z' ? c - u'a' + u'A' : c;
}
// Equal without regard to ASCII letter case, as sections and keys are matched.
bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b);

// prefix followed by index in decimal: "FileNames" and 10 give "FileNames10".
std::u16string NumberedKey(std::u16string_view prefix, int32_t index);

// Whether the text holds a CR, an LF or a NUL: what would change an INI file's shape.
bool HasLineBreak(std::u16string_view text);

}  // namespace velmora::text
