// Per-user settings through our own INI store, one file per application name.
#include "platform/posix/PosixUserSettings.h"

#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "platform/common/Utf8.h"

namespace velmora::platform::posix {

// Turns each save, read and delete into one call on the profile store, with the section, key and
// value converted from UTF-16 to the code page's bytes and the file's path built by FileFor.
// Nothing is cached here, so calls may come in any order. The store and the code page are held by
// reference and must outlive this object. A failed write or delete throws, while a read has no
// error path of its own.
PosixUserSettings::PosixUserSettings(ProfileStore& store, const CodePage& codePage,
                                     std::string folder)
    : store_(store), codePage_(codePage), folder_(std::move(folder)) {}

std::string PosixUserSettings::FileFor(std::u16string_view appName) const {
  // Without a configuration folder (no absolute HOME) there is no file: reads give defaults and
  // writes fail, rather than landing in / or the working folder.
  if (folder_.empty()) return std::string();
  // The application name becomes one file name: a separator in it must not reach another folder.
  std::string name = text::ToUtf8(appName);
  // Works on UTF-8 bytes: those of a non-ASCII character are all 0x80 or above, so none is
  // mistaken for a separator. "a/b" gives "a_b.ini". A NUL would end the path early at c_str().
  for (char& c : name) {
    if (c == '/' || c == '\\' || c == '\0') c = '_';
  }
  if (name == "." || name == "..") name = "_" + name;
  return folder_ + "/" + name + ".ini";
}

void PosixUserSettings::SaveSetting(std::u16string_view appName, std::u16string_view section,
                                    std::u16string_view key, std::u16string_view setting) {
  std::error_code ec;
  // The error code is left unread: the store's result below decides whether the save failed.
  std::filesystem::create_directories(folder_, ec);
  const std::string file = FileFor(appName);
  if (store_.WritePrivateProfileStringA(codePage_.WideCharToMultiByte(section).c_str(),
                                        codePage_.WideCharToMultiByte(key).c_str(),
                                        codePage_.WideCharToMultiByte(setting).c_str(),
                                        file.c_str()) == 0) {
    throw std::runtime_error("cannot write the settings file " + file);
  }
}

std::u16string PosixUserSettings::GetSetting(std::u16string_view appName,
                                             std::u16string_view section, std::u16string_view key,
                                             std::u16string_view defaultValue) {
  const std::string file = FileFor(appName);
  const std::string ansiSection = codePage_.WideCharToMultiByte(section);
  const std::string ansiKey = codePage_.WideCharToMultiByte(key);
  const std::string ansiDefault = codePage_.WideCharToMultiByte(defaultValue);
  std::vector<char> buffer(32767);
  // The default goes through the code page and back too, so a character the code page lacks may
  // not return unchanged.
  DWORD count = store_.GetPrivateProfileStringA(ansiSection.c_str(), ansiKey.c_str(),
                                                ansiDefault.c_str(), buffer.data(),
                                                static_cast<DWORD>(buffer.size()), file.c_str());
  return codePage_.MultiByteToWideChar(std::string_view(buffer.data(), count));
}

void PosixUserSettings::DeleteSetting(std::u16string_view appName, std::u16string_view section,
                                      std::u16string_view key) {
  const std::string file = FileFor(appName);
  // A null value asks for the key's removal; an empty setting in SaveSetting passes "" instead.
  if (store_.WritePrivateProfileStringA(codePage_.WideCharToMultiByte(section).c_str(),
                                        codePage_.WideCharToMultiByte(key).c_str(), nullptr,
                                        file.c_str()) == 0) {
    throw std::runtime_error("cannot write the settings file " + file);
  }
}

}  // namespace velmora::platform::posix
