// Per-user settings on Linux: an INI file per application name in the configuration folder.
#pragma once

#include <string>

#include "platform/CodePage.h"
#include "platform/ProfileStore.h"
#include "platform/UserSettings.h"

namespace velmora::platform::posix {

class PosixUserSettings : public UserSettings {
 public:
  // folder: where the files live (ConfigFolder() by default); created on the first save. Empty:
  // nowhere (every save fails).
  PosixUserSettings(ProfileStore& store, const CodePage& codePage, std::string folder);

  void SaveSetting(std::u16string_view appName, std::u16string_view section,
                   std::u16string_view key, std::u16string_view setting) override;
  std::u16string GetSetting(std::u16string_view appName, std::u16string_view section,
                            std::u16string_view key, std::u16string_view defaultValue) override;
  void DeleteSetting(std::u16string_view appName, std::u16string_view section,
                     std::u16string_view key) override;

  // The file that holds an application's settings; empty without a folder.
  std::string FileFor(std::u16string_view appName) const;

 private:
  ProfileStore& store_;
  const CodePage& codePage_;
  std::string folder_;
};

}  // namespace velmora::platform::posix
