// Conversion between UTF-16 and the system's ANSI code page (CP_ACP) or a given code page.
#include "platform/win32/Win32CodePage.h"

#include <windows.h>

#include <algorithm>

namespace velmora::platform::win32 {

namespace {

constexpr char16_t kReplacementCharacter = u'\uFFFD';

// Converts one run with MB_ERR_INVALID_CHARS; false when the run holds an invalid sequence.
bool DecodeStrict(UINT codePage, std::string_view bytes, std::u16string& out) {
  const int size = static_cast<int>(bytes.size());
  const int length =
      ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
  if (length <= 0) return false;
  std::wstring wide(static_cast<size_t>(length), L'\0');
  ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size, wide.data(), length);
  out.append(wide.begin(), wide.end());
  return true;
}

}  // namespace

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
  std::u16string out;
  if (bytes.empty() || DecodeStrict(codePage_, bytes, out)) return out;

  // Some sequence is invalid: decode character by character, taking at each position the
  // shortest run that is one valid character, and U+FFFD for a byte that starts none. Windows
  // itself would put the code page's own default character there.
  CPINFO info{};
  const size_t maxCharSize =
      ::GetCPInfo(codePage_, &info) ? std::max<UINT>(info.MaxCharSize, 1) : 4;
  out.clear();
  size_t position = 0;
  while (position < bytes.size()) {
    bool decoded = false;
    for (size_t length = 1; length <= maxCharSize && position + length <= bytes.size(); ++length) {
      if (DecodeStrict(codePage_, bytes.substr(position, length), out)) {
        position += length;
        decoded = true;
        break;
      }
    }
    if (!decoded) {
      out += kReplacementCharacter;
      ++position;
    }
  }
  return out;
}

}  // namespace velmora::platform::win32
