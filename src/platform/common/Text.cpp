// Small text helpers that every layer shares.
#include "platform/common/Text.h"

namespace velmora::text {

namespace {

// The result is a view into the caller's text and must not outlive it; a text of nothing but
// blanks gives an empty view.
std::u16string_view Trim(std::u16string_view text, std::u16string_view blanks) {
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::u16string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

std::u16string_view TrimBlanks(std::u16string_view text) {
  return Trim(text, u" \t");
}

std::u16string_view TrimSpaces(std::u16string_view text) {
  return Trim(text, u" ");
}

bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Characters outside a to z must match exactly, so "é" and "É" differ.
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

std::u16string NumberedKey(std::u16string_view prefix, int32_t index) {
  const std::string digits = std::to_string(index);
  std::u16string key(prefix);
  // The digits and a minus sign are ASCII, so each char widens to the same UTF-16 unit.
  key.append(digits.begin(), digits.end());
  return key;
}

bool HasLineBreak(std::u16string_view text) {
  // The explicit length keeps the NUL in the set; without it the literal would end there.
  return text.find_first_of(std::u16string_view(u"\r\n\0", 3)) != std::u16string_view::npos;
}

}  // namespace velmora::text
