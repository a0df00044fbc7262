// The private-profile pass-through: each call reaches kernel32 with its arguments in order.
#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <string>

#include "platform/win32/Win32ProfileStore.h"
#include "support/TempDir.h"

namespace velmora::platform::win32 {
namespace {

// Wine's ntdll exports wine_get_version and Windows' own does not, so the mere presence of the
// export decides. The handle is tested first because GetProcAddress with a null module would
// search the test program instead.
bool RunningOnWine() {
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// gtest builds a new fixture object for each test, so no value, file handle or last error kept in
// dir_ or store_ passes from one test to the next.
class Win32ProfileStoreTest : public ::testing::Test {
 protected:
  // The Windows profile functions look up a bare file name in the Windows folder, so the name is
  // always given with the folder of dir_ in front.
  std::string Ini() const { return (dir_ / "VLM.INI").string(); }
  // Reads one value through store_. The result is cut by the returned count and not at the first
  // NUL, so a wrong count shows as a wrong string. A missing key gives "dflt", which the deletion
  // tests take as the sign that a key is gone.
  std::string Value(const char* section, const char* key, const char* fallback = "dflt") {
    std::array<char, 256> buffer{};
    const DWORD n = store_.GetPrivateProfileStringA(
        section, key, fallback, buffer.data(), static_cast<DWORD>(buffer.size()), Ini().c_str());
    return std::string(buffer.data(), n);
  }

  test::TempDir dir_;
  Win32ProfileStore store_;
};

TEST_F(Win32ProfileStoreTest, WritesAndReadsValuesOfTheNamedSectionAndFile) {
  ASSERT_NE(store_.WritePrivateProfileStringA("Prog", "FileNames0", "C:\\A.TXT", Ini().c_str()), 0);
  ASSERT_NE(store_.WritePrivateProfileStringA("Prog", "MaxRecentFiles", "-5", Ini().c_str()), 0);
  // The same key in a second section: a read that ignored the section name could return "x" for
  // Prog.
  ASSERT_NE(store_.WritePrivateProfileStringA("Other", "FileNames0", "x", Ini().c_str()), 0);

  EXPECT_EQ(Value("Prog", "FileNames0"), "C:\\A.TXT");
  EXPECT_EQ(Value("prog", "filenames0"), "C:\\A.TXT") << "names match without regard to case";
  EXPECT_EQ(Value("Prog", "Missing"), "dflt");
  // A null default counts as an empty string, so the count is 0 and nothing is read from a null
  // pointer.
  EXPECT_EQ(Value("Prog", "Missing", nullptr), "");
  // The function returns an unsigned number: -5 comes back as 4294967291, and the cast to int32_t
  // turns it into -5 again.
  EXPECT_EQ(static_cast<int32_t>(
                store_.GetPrivateProfileIntA("Prog", "MaxRecentFiles", 77, Ini().c_str())),
            -5);
  EXPECT_EQ(store_.GetPrivateProfileIntA("Prog", "Missing", 77, Ini().c_str()), 77u);

  // The bytes are handed over unchanged: a Shift-JIS value with a 0x5C trail byte.
  const std::string sjis = "\x95\x5C\x8E\xA6";  // 表示
  ASSERT_NE(store_.WritePrivateProfileStringA("Prog", "Title", sjis.c_str(), Ini().c_str()), 0);
  EXPECT_EQ(Value("Prog", "Title"), sjis);
}

TEST_F(Win32ProfileStoreTest, ListsSectionsAndLinesAsNulSeparatedLists) {
  for (const char* section : {"A", "B", "C"}) {
    ASSERT_NE(store_.WritePrivateProfileStringA(section, "K", "v", Ini().c_str()), 0);
  }
  std::array<char, 64> names{};
  store_.GetPrivateProfileSectionNamesA(names.data(), static_cast<DWORD>(names.size()),
                                        Ini().c_str());
  // Three entries of two bytes and the NUL that ends the list make seven bytes. The eighth is the
  // literal's own NUL, which matches the zeroed buffer.
  EXPECT_EQ(std::string(names.data(), 8), std::string("A\0B\0C\0\0", 8));

  // An entry without "=" is to be written unchanged; Wine drops it, so there only key lines.
  const std::string lines =
      RunningOnWine() ? std::string("X=1\0Y = 2\0", 10) : std::string("X=1\0noequals\0Y = 2\0", 19);
  // Reading drops the blanks around "=", so "Y = 2" is expected as "Y=2". The explicit lengths
  // keep the inner NULs: 4 + 9 + 4 bytes and the closing NUL make 18, and without the middle entry
  // 9.
  const std::string expected =
      RunningOnWine() ? std::string("X=1\0Y=2\0\0", 9) : std::string("X=1\0noequals\0Y=2\0\0", 18);
  // The list must end with two NULs: the last entry brings one, and c_str() adds the other. The
  // call replaces the whole section, so the earlier K=v has no place in the expected list.
  ASSERT_NE(store_.WritePrivateProfileSectionA("B", lines.c_str(), Ini().c_str()), 0);
  std::array<char, 64> section{};
  const DWORD n = store_.GetPrivateProfileSectionA(
      "B", section.data(), static_cast<DWORD>(section.size()), Ini().c_str());
  EXPECT_GT(n, 0u);
  EXPECT_EQ(std::string(section.data(), expected.size()), expected);
  EXPECT_EQ(Value("B", "Y"), "2");
  EXPECT_EQ(Value("A", "K"), "v") << "other sections stay";
}

TEST_F(Win32ProfileStoreTest, NullValueDeletesTheKeyAndNullKeyTheSection) {
  ASSERT_NE(store_.WritePrivateProfileStringA("S", "A", "1", Ini().c_str()), 0);
  ASSERT_NE(store_.WritePrivateProfileStringA("S", "B", "2", Ini().c_str()), 0);
  ASSERT_NE(store_.WritePrivateProfileStringA("T", "C", "3", Ini().c_str()), 0);

  EXPECT_NE(store_.WritePrivateProfileStringA("S", "A", nullptr, Ini().c_str()), 0);
  EXPECT_EQ(Value("S", "A"), "dflt");
  EXPECT_EQ(Value("S", "B"), "2");
  EXPECT_NE(store_.WritePrivateProfileStringA("S", "Gone", nullptr, Ini().c_str()), 0)
      << "deleting what is not there still succeeds";

  // With a null key the whole section S goes, including B, which the deletion of A had left in
  // place. T must survive.
  EXPECT_NE(store_.WritePrivateProfileStringA("S", nullptr, nullptr, Ini().c_str()), 0);
  EXPECT_EQ(Value("S", "B"), "dflt");
  EXPECT_EQ(Value("T", "C"), "3");
}

TEST_F(Win32ProfileStoreTest, BufferSizeBoundsTheCopy) {
  ASSERT_NE(store_.WritePrivateProfileStringA("S", "L", "abcdefghij", Ini().c_str()), 0);
  struct Case {
    DWORD size;
    std::string text;
  };
  // The size counts the closing NUL. Size 5 leaves room for "abcd" and returns 4, size 11 just
  // holds all ten characters, and size 1 holds only the NUL and returns 0.
  for (const Case& c : {Case{5, "abcd"}, Case{11, "abcdefghij"}, Case{1, ""}}) {
    std::array<char, 16> buffer;
    // The filler makes a write past the size visible. With 16 bytes, buffer[c.size] stays inside
    // the array even for the largest size, 11.
    buffer.fill('#');
    const DWORD n =
        store_.GetPrivateProfileStringA("S", "L", "", buffer.data(), c.size, Ini().c_str());
    EXPECT_EQ(std::string(buffer.data(), n), c.text) << "size " << c.size;
    EXPECT_EQ(buffer[n], '\0') << "size " << c.size;
    EXPECT_EQ(buffer[c.size], '#') << "nothing beyond the size, size " << c.size;
  }
}

TEST_F(Win32ProfileStoreTest, WritesIntoAMissingFolderFail) {
  const std::string missing = (dir_ / "no-such-folder" / "VLM.INI").string();
  EXPECT_EQ(store_.WritePrivateProfileStringA("S", "K", "v", missing.c_str()), 0);
  EXPECT_EQ(store_.WritePrivateProfileSectionA("S", "K=v\0", missing.c_str()), 0);
  // Windows creates a missing profile file but not a missing folder, and the store must not create
  // one on the way either.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "no-such-folder"));
}

// Texts that would change the file's structure never reach kernel32: 0, the reason, the file as
// it was.
TEST_F(Win32ProfileStoreTest, TextsThatWouldChangeTheStructureAreRefused) {
  ASSERT_NE(store_.WritePrivateProfileStringA("S", "K", "old", Ini().c_str()), 0);
  EXPECT_EQ(store_.GetLastError(), kErrorSuccess);
  // Taken after the first write, so that each refused call below can be compared with a file that
  // already has content.
  const std::string before = test::ReadFileBytes(Ini());
  const std::string brokenLines("A=1\0B=2\n[X]\0", 14);
  const std::string headerLine("A=1\0[X]\0", 9);
  // A non-null lines selects the section call. In those rows the null key and value are unused and
  // do not mean a deletion.
  struct Case {
    const char* name;
    const char* section;
    const char* key;
    const char* value;
    const char* lines;  // non-null: WritePrivateProfileSectionA
  };
  // Written as it stands, the first value would end its line after "a" and open a section [rec]
  // with UseCommand=1, so one value would become three lines.
  const Case cases[] = {
      {"LF in a value", "S", "K", "a\n[rec]\nUseCommand=1", nullptr},
      {"CR in a key", "S", "K\r", "v", nullptr},
      {"LF in a section name", "S\n[X]", "K", "v", nullptr},
      {"a key that reads as a header", "S", "[X]", "v", nullptr},
      {"LF in a section line", "S", nullptr, nullptr, brokenLines.c_str()},
      {"a section line that reads as a header", "S", nullptr, nullptr, headerLine.c_str()},
  };
  for (const Case& c : cases) {
    const BOOL result =
        c.lines != nullptr
            ? store_.WritePrivateProfileSectionA(c.section, c.lines, Ini().c_str())
            : store_.WritePrivateProfileStringA(c.section, c.key, c.value, Ini().c_str());
    EXPECT_EQ(result, 0) << c.name;
    EXPECT_EQ(store_.GetLastError(), kErrorInvalidParameter) << c.name;
    EXPECT_EQ(test::ReadFileBytes(Ini()), before) << c.name;
  }
}

// A failed write tells why, from Windows' own last error.
TEST_F(Win32ProfileStoreTest, FailedWritesTellWhy) {
  const std::string missing = (dir_ / "no-such-folder" / "VLM.INI").string();
  EXPECT_EQ(store_.WritePrivateProfileStringA("S", "K", "v", missing.c_str()), 0);
  // Fetched before the next call on store_, which may replace the last error.
  const DWORD missingFolder = store_.GetLastError();
  EXPECT_TRUE(missingFolder == kErrorPathNotFound || missingFolder == kErrorFileNotFound)
      << missingFolder;
  // A folder where the file should be: Windows cannot open it for writing. (A read-only
  // attribute would not do under Wine run as root, which ignores the mode bits.)
  const std::filesystem::path folder = dir_ / "folder.ini";
  std::filesystem::create_directory(folder);
  EXPECT_EQ(store_.WritePrivateProfileStringA("S", "K", "v", folder.string().c_str()), 0);
  EXPECT_EQ(store_.GetLastError(), kErrorAccessDenied);
  ASSERT_NE(store_.WritePrivateProfileStringA("S", "K", "v", Ini().c_str()), 0);
  EXPECT_EQ(store_.EndBatch(), 1);
  // The access-denied error of the failed write must not linger once a later write and EndBatch
  // have succeeded.
  EXPECT_EQ(store_.GetLastError(), kErrorSuccess);
}

}  // namespace
}  // namespace velmora::platform::win32
