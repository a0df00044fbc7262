// Texts in failure messages: UTF-16 as UTF-8, controls spelled out, lists in brackets.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora::test {

// The text as UTF-8 (U+DC80..U+DCFF alone as the bytes they stand for, another lone surrogate
// as U+FFFD).
std::string Utf8(std::u16string_view text);

// Each text in brackets, line breaks and tabs spelled out: "[a b][\n]"; "(none)" for none.
std::string Show(const std::vector<std::u16string>& texts);
std::string Show(std::u16string_view text);
// The same for byte strings (UTF-8 as it is).
std::string Show(const std::vector<std::string>& texts);

}  // namespace velmora::test
