// The real Win32 services in one object; each can be swapped for another implementation.
#pragma once

#include <memory>

#include "platform/Platform.h"

namespace velmora::platform::win32 {

// Owns one built-in service of each kind and hands out a table of plain pointers to them. The
// constructor fills the table, and a setter redirects a single entry. Built-in services live as
// long as the object, replaced or not.
class Win32ProgramStarter;
class Win32Shell;

class Win32Platform {
 public:
  Win32Platform();
  ~Win32Platform();
  Win32Platform(const Win32Platform&) = delete;
  Win32Platform& operator=(const Win32Platform&) = delete;

  Platform& platform() { return platform_; }

  // Both return the built-in service, even after a setter has put another into the table.
  Win32ProgramStarter& programStarter() { return *starter_; }
  Win32Shell& shell() { return *shell_; }

  // The setters take no ownership: the given service must outlive its use through platform(), and
  // null is stored as it is.
  void SetProfileStore(ProfileStore* service) { platform_.profile = service; }
  void SetCodePage(CodePage* service) { platform_.codePage = service; }
  void SetShortPaths(ShortPaths* service) { platform_.shortPaths = service; }
  void SetFileDialogs(FileDialogs* service) { platform_.fileDialogs = service; }
  void SetProgramStarter(ProgramStarter* service) { platform_.starter = service; }
  void SetUserSettings(UserSettings* service) { platform_.userSettings = service; }
  void SetShell(Shell* service) { platform_.shell = service; }
  void SetRecentFiles(RecentFiles* service) { platform_.recentFiles = service; }

 private:
  std::unique_ptr<ProfileStore> store_;
  std::unique_ptr<CodePage> codePage_;
  std::unique_ptr<ShortPaths> shortPaths_;
  std::unique_ptr<FileDialogs> fileDialogs_;
  std::unique_ptr<Win32ProgramStarter> starter_;
  std::unique_ptr<UserSettings> userSettings_;
  std::unique_ptr<Win32Shell> shell_;
  std::unique_ptr<RecentFiles> recentFiles_;
  Platform platform_;
};

}  // namespace velmora::platform::win32
