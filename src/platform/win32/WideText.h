// Copies between the program's UTF-16 texts and the Win32 API's wchar_t texts (both 16-bit here).
#pragma once

#include <string>
#include <string_view>

namespace velmora::platform::win32 {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "the Win32 API's wide texts are UTF-16");

inline std::wstring ToWide(std::u16string_view text) {
  return std::wstring(text.begin(), text.end());
}

inline std::u16string FromWide(std::wstring_view text) {
  return std::u16string(text.begin(), text.end());
}

}  // namespace velmora::platform::win32
