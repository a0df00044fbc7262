// Per-user settings in the registry: HKEY_CURRENT_USER\<root>\<app>\<section>, one REG_SZ per key.
#include "platform/win32/Win32UserSettings.h"

#include <windows.h>

#include <stdexcept>

#include "platform/win32/WideText.h"

namespace velmora::platform::win32 {

namespace {

// Closes an open key at the end of the scope.
class KeyHandle {
 public:
  KeyHandle() = default;
  ~KeyHandle() {
    // The key is null until an open has succeeded, so a failed open leaves nothing to close.
    if (key_ != nullptr) ::RegCloseKey(key_);
  }
  // A copy would close the same key a second time.
  KeyHandle(const KeyHandle&) = delete;
  KeyHandle& operator=(const KeyHandle&) = delete;
  // For the open and create calls to write into. Use it only while the handle is still null: a
  // second open would overwrite the first key without closing it.
  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// Registry functions return their error instead of setting GetLastError, so the status is passed
// in. Status 5 from RegOpenKeyExW reads "RegOpenKeyExW failed with registry error 5".
[[noreturn]] void Fail(const char* what, LONG status) {
  throw std::runtime_error(std::string(what) + " failed with registry error " +
                           std::to_string(status));
}

}  // namespace

Win32UserSettings::Win32UserSettings(std::u16string root) : root_(std::move(root)) {}

std::u16string Win32UserSettings::SectionPath(std::u16string_view appName,
                                              std::u16string_view section) const {
  // The parts are joined as they stand, so a backslash inside appName or section makes a further
  // key level.
  std::u16string path = root_;
  path += u'\\';
  path += appName;
  path += u'\\';
  path += section;
  return path;
}

void Win32UserSettings::SaveSetting(std::u16string_view appName, std::u16string_view section,
                                    std::u16string_view key, std::u16string_view setting) {
  const std::wstring path = ToWide(SectionPath(appName, section));
  KeyHandle handle;
  // Creates the missing keys along the path or opens the existing one, so a first save needs no
  // preparation.
  LONG status =
      ::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE, nullptr, handle.out(), nullptr);
  if (status != ERROR_SUCCESS) Fail("RegCreateKeyExW", status);
  const std::wstring name = ToWide(key);
  const std::wstring value = ToWide(setting);
  // The size is in bytes and includes the terminating NUL, as REG_SZ requires: "abc" takes (3 + 1)
  // * 2 = 8.
  const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
  status = ::RegSetValueExW(handle.get(), name.c_str(), 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(value.c_str()), bytes);
  if (status != ERROR_SUCCESS) Fail("RegSetValueExW", status);
}

std::u16string Win32UserSettings::GetSetting(std::u16string_view appName,
                                             std::u16string_view section, std::u16string_view key,
                                             std::u16string_view defaultValue) {
  const std::wstring path = ToWide(SectionPath(appName, section));
  const std::wstring name = ToWide(key);
  DWORD bytes = 0;
  // With no buffer this only asks for the size in bytes. RRF_RT_REG_SZ makes a value of another
  // type fail, which leads to the default.
  LONG status = ::RegGetValueW(HKEY_CURRENT_USER, path.c_str(), name.c_str(), RRF_RT_REG_SZ,
                               nullptr, nullptr, &bytes);
  // The value may grow between the two calls; read again with the new size then.
  while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
    // One character more than reported: 8 bytes give a buffer of 5 characters.
    std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
    // bytes is both input and output, so it must state the real buffer size before each read. When
    // the value has outgrown the buffer, the call leaves the size now needed in it for the next
    // round.
    bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    status = ::RegGetValueW(HKEY_CURRENT_USER, path.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr,
                            value.data(), &bytes);
    if (status == ERROR_SUCCESS) {
      // Cuts the terminator and the spare character, so the 5 characters for "abc" shrink to 3. A
      // NUL inside the stored text ends it there too.
      value.resize(wcsnlen(value.c_str(), value.size()));
      return FromWide(value);
    }
  }
  // Reached with any other status, such as a missing section, a missing key or a value of another
  // type.
  return std::u16string(defaultValue);
}

void Win32UserSettings::DeleteSetting(std::u16string_view appName, std::u16string_view section,
                                      std::u16string_view key) {
  const std::wstring path = ToWide(SectionPath(appName, section));
  KeyHandle handle;
  // Opens without creating, so a failed deletion leaves no empty section behind.
  LONG status = ::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_SET_VALUE, handle.out());
  // A missing section and, below, a missing value in an existing section look the same to the
  // caller.
  if (status == ERROR_FILE_NOT_FOUND) throw std::invalid_argument("no such setting");
  if (status != ERROR_SUCCESS) Fail("RegOpenKeyExW", status);
  const std::wstring name = ToWide(key);
  status = ::RegDeleteValueW(handle.get(), name.c_str());
  if (status == ERROR_FILE_NOT_FOUND) throw std::invalid_argument("no such setting");
  if (status != ERROR_SUCCESS) Fail("RegDeleteValueW", status);
}

}  // namespace velmora::platform::win32
