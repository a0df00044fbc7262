// Per-user settings in the registry: HKEY_CURRENT_USER\<root>\<app>\<section>, one REG_SZ per key.
#pragma once

#include <string>

#include "platform/UserSettings.h"

namespace velmora::platform::win32 {

class Win32UserSettings : public UserSettings {
 public:
  // root is a key path below HKEY_CURRENT_USER.
  explicit Win32UserSettings(std::u16string root = u"Software\\Velmora");

  // Registry failures throw std::runtime_error.
  void SaveSetting(std::u16string_view appName, std::u16string_view section,
                   std::u16string_view key, std::u16string_view setting) override;
  // Anything that cannot be read as text gives the default.
  std::u16string GetSetting(std::u16string_view appName, std::u16string_view section,
                            std::u16string_view key, std::u16string_view defaultValue) override;
  // A key that is not there throws std::invalid_argument, other failures std::runtime_error.
  void DeleteSetting(std::u16string_view appName, std::u16string_view section,
                     std::u16string_view key) override;

  const std::u16string& root() const { return root_; }

 private:
  std::u16string SectionPath(std::u16string_view appName, std::u16string_view section) const;

  std::u16string root_;
};

}  // namespace velmora::platform::win32
