// File names with Windows' separators: a backslash names a folder, also after a Shift-JIS
// character whose trail byte is 0x5C.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "fakes/FakeCodePage.h"
#include "platform/common/Utf8.h"
#include "platform/posix/codepage/IconvCodePage.h"
#include "platform/posix/store/PosixProfileStore.h"
#include "support/TempDir.h"

namespace velmora::platform::posix {
namespace {

TEST(StorePath, BackslashIsAFolderSeparator) {
  test::TempDir dir;
  fakes::FakeCodePage utf8;
  PosixProfileStore store(utf8);
  const std::string name = dir.path().string() + "\\VLM.INI";
  ASSERT_NE(store.WritePrivateProfileStringA("S", "K", "v", name.c_str()), 0);
  EXPECT_EQ(test::ReadFileBytes(dir / "VLM.INI"), "[S]\r\nK=v\r\n");
  char buffer[16];
  EXPECT_EQ(store.GetPrivateProfileStringA("S", "K", "", buffer, sizeof buffer, name.c_str()), 1u);
  EXPECT_STREQ(buffer, "v");

  store.BeginBatch(name.c_str());
  store.WritePrivateProfileStringA("S", "K", "w", (dir.path().string() + "/VLM.INI").c_str());
  EXPECT_EQ(store.EndBatch(), 1);
  EXPECT_EQ(test::ReadFileBytes(dir / "VLM.INI"), "[S]\r\nK=w\r\n")
      << "both spellings name the batch's file";
}

TEST(StorePath, ShiftJisNamesReachTheFileSystemAsUtf8) {
  test::TempDir dir;
  IconvCodePage cp932(932);
  PosixProfileStore store(cp932);
  std::filesystem::create_directory(dir / "\xE8\xA1\xA8");  // 表 in UTF-8
  // 表 is 0x95 0x5C in Shift-JIS: its trail byte is no separator.
  const std::string name = dir.path().string() + "\\\x95\x5C\\VLM.INI";
  ASSERT_NE(store.WritePrivateProfileStringA("S", "K", "v", name.c_str()), 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "\xE8\xA1\xA8" / "VLM.INI"));
}

FolderAnchor AnchorAt(const std::filesystem::path& folder, std::vector<std::string> missing = {}) {
  return FolderAnchor{Fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
                      std::move(missing)};
}

mode_t ModeOf(const std::filesystem::path& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// The anchored name reaches the folder through its descriptor, whatever the code page makes of
// the name and whatever stands at its path now; other names are untouched.
TEST(StorePath, AnchoredFileIsTheFolderOpenedNotItsName) {
  struct Case {
    const char* folder;  // the anchored folder's name (UTF-8)
    UINT codePage;
    const char* decoy;  // where the name would lead after its conversion
  } cases[] = {
      {"\xE3\x83\x84\xE3\x83\xBC\xE3\x83\xAB", 28591, "???"},  // ツール under Latin-1
      {"\xED\x95\x9C\xEA\xB8\x80", 20932, "??"},               // 한글 under EUC-JP
      {"tools\\velmora", 65001, "tools/velmora"},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    std::filesystem::create_directories(dir / c.folder);
    std::filesystem::create_directories(dir / c.decoy);
    test::WriteFileBytes(dir / c.decoy / "VLM.INI", "[S]\r\nK=decoy\r\n");
    IconvCodePage codePage(c.codePage);
    PosixProfileStore store(codePage);
    const std::u16string windowsName = text::FromUtf8((dir / c.folder).string()) + u"\\VLM.INI";
    store.AnchorFile(windowsName, AnchorAt(dir / c.folder), "VLM.INI");
    const std::string ansi = codePage.WideCharToMultiByte(windowsName);
    char buffer[16];
    EXPECT_EQ(store.GetPrivateProfileStringA("S", "K", "none", buffer, sizeof buffer, ansi.c_str()),
              4u)
        << c.folder;
    EXPECT_STREQ(buffer, "none") << c.folder << ": the decoy was read";
    ASSERT_NE(store.WritePrivateProfileStringA("S", "K", "mine", ansi.c_str()), 0) << c.folder;
    EXPECT_EQ(test::ReadFileBytes(dir / c.folder / "VLM.INI"), "[S]\r\nK=mine\r\n") << c.folder;
    EXPECT_EQ(test::ReadFileBytes(dir / c.decoy / "VLM.INI"), "[S]\r\nK=decoy\r\n") << c.folder;
    // Another name is still a path: the decoy's own name reads the decoy.
    const std::string decoy = (dir / c.decoy / "VLM.INI").string();
    store.GetPrivateProfileStringA("S", "K", "", buffer, sizeof buffer, decoy.c_str());
    EXPECT_STREQ(buffer, "decoy") << c.folder;
  }
}

TEST(StorePath, AnchoredFolderSwappedForASymlinkIsStillTheOneUsed) {
  test::TempDir dir;
  std::filesystem::create_directories(dir / "cfg");
  std::filesystem::create_directories(dir / "evil");
  test::WriteFileBytes(dir / "evil/VLM.INI", "[S]\r\nK=evil\r\n");
  fakes::FakeCodePage utf8;
  PosixProfileStore store(utf8);
  const std::string name = (dir / "cfg").string() + "\\VLM.INI";
  store.AnchorFile(text::FromUtf8(name), AnchorAt(dir / "cfg"), "VLM.INI");
  std::filesystem::rename(dir / "cfg", dir / "moved");
  std::filesystem::create_directory_symlink(dir / "evil", dir / "cfg");
  char buffer[16];
  store.GetPrivateProfileStringA("S", "K", "none", buffer, sizeof buffer, name.c_str());
  EXPECT_STREQ(buffer, "none");
  store.BeginBatch(name.c_str());
  store.WritePrivateProfileStringA("S", "K", "mine", name.c_str());
  ASSERT_EQ(store.EndBatch(), 1);
  EXPECT_EQ(test::ReadFileBytes(dir / "moved/VLM.INI"), "[S]\r\nK=mine\r\n");
  EXPECT_EQ(test::ReadFileBytes(dir / "evil/VLM.INI"), "[S]\r\nK=evil\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "evil"),
                          std::filesystem::directory_iterator()),
            1)
      << "no lock or temporary file through the symlink";
}

// Folders still missing are made, 0700, by the first write only; one that someone else put in
// their place first is not used.
TEST(StorePath, AnchoredMissingFoldersAreMadeAtTheFirstWrite) {
  struct Case {
    const char* name;
    void (*plant)(const std::filesystem::path& dir);  // what stands at dir/a before the write
    DWORD error;                                      // of the write; kErrorSuccess: written
  } cases[] = {
      {"nothing", [](const std::filesystem::path&) {}, kErrorSuccess},
      {"a symlink",
       [](const std::filesystem::path& dir) {
         std::filesystem::create_directory(dir / "elsewhere");
         std::filesystem::create_directory_symlink(dir / "elsewhere", dir / "a");
       },
       kErrorCantAccessFile},
      {"a folder others can write",
       [](const std::filesystem::path& dir) {
         std::filesystem::create_directory(dir / "a");
         ::chmod((dir / "a").c_str(), 0777);
       },
       kErrorAccessDenied},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    fakes::FakeCodePage utf8;
    PosixProfileStore store(utf8);
    const std::string name = (dir / "a/b").string() + "\\VLM.INI";
    store.AnchorFile(text::FromUtf8(name), AnchorAt(dir.path(), {"a", "b"}), "VLM.INI");
    char buffer[16];
    store.GetPrivateProfileStringA("S", "K", "none", buffer, sizeof buffer, name.c_str());
    EXPECT_STREQ(buffer, "none") << c.name;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << c.name << ": a read made something";
    c.plant(dir.path());
    const BOOL written = store.WritePrivateProfileStringA("S", "K", "v", name.c_str());
    EXPECT_EQ(store.GetLastError(), c.error) << c.name;
    if (c.error != kErrorSuccess) {
      EXPECT_EQ(written, 0) << c.name;
      EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere/b")) << c.name;
      continue;
    }
    EXPECT_EQ(ModeOf(dir / "a"), 0700u);
    EXPECT_EQ(ModeOf(dir / "a/b"), 0700u);
    EXPECT_EQ(test::ReadFileBytes(dir / "a/b/VLM.INI"), "[S]\r\nK=v\r\n");
  }
}

}  // namespace
}  // namespace velmora::platform::posix
