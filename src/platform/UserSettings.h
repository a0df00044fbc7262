// A per-user store of text values addressed by application, section and key.
#pragma once

#include <string>
#include <string_view>

namespace velmora::platform {

class UserSettings {
 public:
  virtual ~UserSettings() = default;
  // Stores the value, creating the application and section as needed. Errors throw.
  virtual void SaveSetting(std::u16string_view appName, std::u16string_view section,
                           std::u16string_view key, std::u16string_view setting) = 0;
  // The stored value, or the default when there is none.
  virtual std::u16string GetSetting(std::u16string_view appName, std::u16string_view section,
                                    std::u16string_view key, std::u16string_view defaultValue) = 0;
  // Removes the key.
  virtual void DeleteSetting(std::u16string_view appName, std::u16string_view section,
                             std::u16string_view key) = 0;
};

}  // namespace velmora::platform
