// Conversion between UTF-16 and the system's ANSI code page (CP_ACP) or a given code page.
#include "platform/win32/Win32CodePage.h"

#include <windows.h>

namespace velmora::platform::win32 {

UINT Win32CodePage::GetACP() const {
  return codePage_ == CP_ACP ? ::GetACP() : codePage_;
}

std::string Win32CodePage::WideCharToMultiByte(std::u16string_view text) const {
  if (text.empty()) return {};
  // No best-fit mapping: a near look-alike could name another file; the default character
  // ("?") cannot stand in a file name. UTF-8 takes no flags.
  const DWORD flags = GetACP() == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
  const int size = static_cast<int>(text.size());
  const int length =
      ::WideCharToMultiByte(codePage_, flags, wide, size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string bytes(static_cast<size_t>(length), '\0');
  ::WideCharToMultiByte(codePage_, flags, wide, size, bytes.data(), length, nullptr, nullptr);
  return bytes;
}

std::u16string Win32CodePage::MultiByteToWideChar(std::string_view bytes) const {
  // Without MB_ERR_INVALID_CHARS an invalid sequence becomes what Windows makes of it: U+FFFD in
  // UTF-8, the code page's default character in code page 932. A text read and written back
  // then keeps the bytes that Windows keeps.
  if (bytes.empty()) return {};
  const int size = static_cast<int>(bytes.size());
  const int length = ::MultiByteToWideChar(codePage_, 0, bytes.data(), size, nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<size_t>(length), L'\0');
  ::MultiByteToWideChar(codePage_, 0, bytes.data(), size, wide.data(), length);
  return std::u16string(wide.begin(), wide.end());
}

}  // namespace velmora::platform::win32
