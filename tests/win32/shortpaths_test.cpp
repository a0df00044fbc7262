// Short path names from kernel32 for files that exist and for those that do not.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/win32/Win32ShortPaths.h"
#include "support/TempDir.h"

namespace velmora::platform::win32 {
namespace {

TEST(Win32ShortPaths, GivesABlankFreeFormOfAnExistingLongName) {
  test::TempDir dir;
  const auto file = dir / "A long file name.text";
  test::WriteFileBytes(file, "x");
  const std::string longPath = file.string();

  Win32ShortPaths paths;
  std::array<char, 300> buffer{};
  const DWORD n = paths.GetShortPathNameA(longPath.c_str(), buffer.data(), 300);
  ASSERT_GT(n, 0u);
  ASSERT_LT(n, 300u);
  const std::string shortPath(buffer.data(), n);
  EXPECT_EQ(shortPath.find(' '), std::string::npos) << shortPath;
  EXPECT_TRUE(std::filesystem::equivalent(shortPath, file)) << shortPath;

  // Too small a buffer: the size needed, the NUL counted.
  std::array<char, 4> small{};
  EXPECT_EQ(paths.GetShortPathNameA(longPath.c_str(), small.data(), 4), n + 1);
}

TEST(Win32ShortPaths, GivesNothingForAMissingOrEmptyPath) {
  test::TempDir dir;
  Win32ShortPaths paths;
  std::array<char, 300> buffer{};
  const std::string missing = (dir / "missing file.txt").string();
  EXPECT_EQ(paths.GetShortPathNameA(missing.c_str(), buffer.data(), 300), 0u);
  EXPECT_EQ(paths.GetShortPathNameA("", buffer.data(), 300), 0u);
}

}  // namespace
}  // namespace velmora::platform::win32
