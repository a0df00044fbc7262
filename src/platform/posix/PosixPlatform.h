// The real Linux services in one object. Each service can be swapped for another
// implementation (the Qt view brings its file dialog and shell; tests bring a recording starter).
//
// The rest of the platform (platform/posix/ itself): this wiring, the shell (PosixShell), short
// paths, the user's settings and the settings folder. It may include the four rooms below it
// (store/, codepage/, start/, recent/), the interfaces and the shared helpers; the rooms never
// include it.
#pragma once

#include <memory>

#include "platform/Platform.h"

namespace velmora::platform::posix {

class DeadlineProfileStore;
class DeadlineRecentFiles;
class IconvCodePage;
class PosixProfileStore;
class PosixProgramStarter;
class PosixShell;

class PosixPlatform {
 public:
  PosixPlatform();
  // A store call left to a file system that stopped answering may still run on the store's
  // thread until the process ends: the store and its code page are then left alive.
  ~PosixPlatform();
  PosixPlatform(const PosixPlatform&) = delete;
  PosixPlatform& operator=(const PosixPlatform&) = delete;

  Platform& platform() { return platform_; }

  // Overrides the locale's ANSI code page: 932 (Shift-JIS) or 65001 (UTF-8).
  void SetAnsiCodePage(UINT codePage);

  PosixProfileStore& profileStore() { return *store_; }
  // The store the platform hands out: profileStore() with a deadline for every call.
  DeadlineProfileStore& deadlineStore() { return *deadlineStore_; }
  PosixProgramStarter& programStarter() { return *starter_; }
  PosixShell& posixShell() { return *shell_; }

  void SetProfileStore(ProfileStore* service) { platform_.profile = service; }
  void SetCodePage(CodePage* service) { platform_.codePage = service; }
  void SetShortPaths(ShortPaths* service) { platform_.shortPaths = service; }
  void SetFileDialogs(FileDialogs* service) { platform_.fileDialogs = service; }
  void SetProgramStarter(ProgramStarter* service) { platform_.starter = service; }
  void SetUserSettings(UserSettings* service) { platform_.userSettings = service; }
  void SetShell(Shell* service) { platform_.shell = service; }
  void SetRecentFiles(RecentFiles* service) { platform_.recentFiles = service; }

 private:
  // The code page is swapped under the store and the settings in place: both keep a reference
  // to this proxy.
  class CodePageProxy;
  std::unique_ptr<CodePageProxy> codePage_;
  std::unique_ptr<PosixProfileStore> store_;
  std::unique_ptr<DeadlineProfileStore> deadlineStore_;
  std::unique_ptr<ShortPaths> shortPaths_;
  std::unique_ptr<FileDialogs> fileDialogs_;
  std::unique_ptr<PosixProgramStarter> starter_;
  std::unique_ptr<UserSettings> userSettings_;
  std::unique_ptr<PosixShell> shell_;
  std::unique_ptr<RecentFiles> recentFiles_;
  std::unique_ptr<DeadlineRecentFiles> deadlineRecent_;  // over recentFiles_
  Platform platform_;
};

}  // namespace velmora::platform::posix
