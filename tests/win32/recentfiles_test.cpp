// SHAddToRecentDocs under the real shell32: a started file that exists gets its shortcut in the
// user's Recent folder; a name of a file that does not exist gets none.
#include <windows.h>
// shlobj.h builds on the types of windows.h.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/win32/Win32RecentFiles.h"
#include "support/TempDir.h"

namespace velmora::platform::win32 {
namespace {

namespace fs = std::filesystem;

fs::path RecentFolder() {
  wchar_t path[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_RECENT, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
  return path;
}

// The shell writes the shortcut within the call; a moment more for a slow disk.
bool AppearsSoon(const fs::path& path) {
  for (int i = 0; i < 50; ++i) {
    if (fs::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

TEST(Win32RecentFiles, AStartedFileThatExistsGetsItsShortcutInRecent) {
  const fs::path recent = RecentFolder();
  ASSERT_FALSE(recent.empty());
  test::TempDir dir;
  struct Case {
    const char* name;
    std::u16string file;
    bool exists;
  };
  const Case cases[] = {
      {"an existing file", u"velmora-recent 議事録.txt", true},
      {"a file that is not there", u"velmora-recent missing.txt", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir.path() / fs::path(c.file);
    if (c.exists) test::WriteFileBytes(file, "x");
    const fs::path shortcut = recent / fs::path(c.file + u".lnk");
    fs::remove(shortcut);
    Win32RecentFiles files;
    const std::u16string name = file.u16string();
    EXPECT_EQ(files.AddToRecentDocs(u"notepad", name),
              c.exists ? RecentResult::kAdded : RecentResult::kSkipped);
    if (c.exists) {
      EXPECT_TRUE(AppearsSoon(shortcut)) << shortcut.string();
    } else {
      EXPECT_FALSE(fs::exists(shortcut));
    }
    fs::remove(shortcut);
  }
  Win32RecentFiles files;
  EXPECT_TRUE(files.RecentDocsOf(u"notepad", 0).empty()) << "Windows offers none";
}

}  // namespace
}  // namespace velmora::platform::win32
