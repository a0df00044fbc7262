// File names with Windows' separators: a backslash names a folder, also after a Shift-JIS
// character whose trail byte is 0x5C.
#include <gtest/gtest.h>

#include "fakes/FakeCodePage.h"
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

}  // namespace
}  // namespace velmora::platform::posix
