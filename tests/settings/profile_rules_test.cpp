// Rules of the profile functions that files written on Windows and callers rely on, checked
// against this system's store over real files: our own on Linux, kernel32's under Wine. Where
// Wine is known to differ from Windows, the case says so.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/SystemServices.h"
#include "support/TempDir.h"

namespace velmora::test {
namespace {

using namespace std::string_literals;

struct Fixture {
  TempDir dir;
  std::unique_ptr<platform::CodePage> codePage = MakeStoreCodePage();
  std::unique_ptr<platform::ProfileStore> store = MakeSystemStore(*codePage);
  std::string Path(const char* name) const { return (dir / name).string(); }
};

// Section names that fill the buffer exactly count as cut; with no file, one NUL is written.
TEST(ProfileRules, SectionNameListsAtTheirEdges) {
  Fixture f;
  const std::string path = f.Path("names.ini");
  WriteFileBytes(path, "[ab]\r\n[c]\r\n");
  constexpr platform::DWORD kNamesSize = 6;  // "ab", "c", their NULs and the final NUL
  struct Case {
    platform::DWORD size;
    platform::DWORD count;
    std::string bytes;  // the start of the buffer after the call: the list and its end
  };
  const Case cases[] = {
      {8, 5, "ab\0c\0\0"s},  // room to spare: the whole list
      {7, 5, "ab\0c\0\0"s},  // the final NUL one byte before the end
      {6, 4, "ab\0c\0\0"s},  // exactly the names' size: as when cut
      {5, 3, "ab\0\0\0"s},   // cut
  };
  for (const Case& c : cases) {
    std::string buffer(c.size, '\x7F');
    EXPECT_EQ(f.store->GetPrivateProfileSectionNamesA(buffer.data(), c.size, path.c_str()), c.count)
        << "size " << c.size;
    std::string expected = c.bytes;
    if (SystemStoreIsWine() && c.size <= kNamesSize) {
      // Wine ends a full or cut list with one NUL and leaves the buffer's last byte, where
      // Windows (from Server 2003 on) writes two NULs.
      expected.back() = '\x7F';
    }
    EXPECT_EQ(buffer.substr(0, expected.size()), expected) << "size " << c.size;
  }
  std::string buffer(4, '\x7F');
  const std::string missing = f.Path("missing.ini");
  EXPECT_EQ(f.store->GetPrivateProfileSectionNamesA(buffer.data(), 4, missing.c_str()), 0u);
  EXPECT_EQ(buffer, "\0\x7F\x7F\x7F"s);
}

// Deleting a key or a section of a file that does not exist succeeds and creates it, empty.
TEST(ProfileRules, DeletingInAMissingFileCreatesItEmpty) {
  Fixture f;
  const std::string key = f.Path("key.ini");
  const std::string section = f.Path("section.ini");
  EXPECT_NE(f.store->WritePrivateProfileStringA("S", "K", nullptr, key.c_str()), 0);
  EXPECT_NE(f.store->WritePrivateProfileStringA("S", nullptr, nullptr, section.c_str()), 0);
  for (const std::string& made : {key, section}) {
    if (SystemStoreIsWine()) {
      // Wine writes nothing when nothing changed, and so creates no file.
      EXPECT_FALSE(std::filesystem::exists(made)) << made << " (Wine creates none)";
      continue;
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(made)) << made;
    EXPECT_EQ(ReadFileBytes(made), "") << made;
  }
}

// What is trimmed: in the file, blanks, tabs, vertical tabs, form feeds and Ctrl-Z around names
// and values; from the caller's names, blanks only.
TEST(ProfileRules, WhatIsTrimmedAroundNamesAndValues) {
  Fixture f;
  const std::string path = f.Path("trim.ini");
  struct Case {
    const char* name;
    const char* file;
    const char* section;
    const char* key;
    const char* expected;  // "d": the default
  };
  const Case cases[] = {
      {"blanks and tabs in the file", "[ \tS\t ]\r\n \tK\t = \tv\t \r\n", "S", "K", "v"},
      {"vertical tabs in the file", "[\vS\v]\r\n\vK\v=\vv\v\r\n", "S", "K", "v"},
      {"vertical tab before a header", "\v[S]\r\nK=v\r\n", "S", "K", "v"},
      {"form feeds and Ctrl-Z in the file", "\f\x1A[\fS\x1A]\r\n\x1AK\f=\f\x1Av\x1A\f\r\n", "S",
       "K", "v"},
      {"caller's blanks", "[S]\r\nK=v\r\n", " S ", " K ", "v"},
  };
  for (const Case& c : cases) {
    WriteFileBytes(path, c.file);
    char buffer[64] = {};
    const platform::DWORD n = f.store->GetPrivateProfileStringA(c.section, c.key, "d", buffer,
                                                                sizeof buffer, path.c_str());
    EXPECT_EQ(std::string(buffer, n), c.expected) << c.name;
  }
  // Every other control character, and DEL, stays part of the text: around a value, and in
  // front of a header (which it then is not).
  for (int c = 1; c < 0x80; c = c == 0x1F ? 0x7F : c + 1) {
    if (c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == 0x1A) continue;
    const std::string ch(1, static_cast<char>(c));
    WriteFileBytes(path, "[S]\r\nK=v" + ch + "\r\n" + ch + "[T]\r\nK=w\r\n");
    char buffer[64] = {};
    platform::DWORD n =
        f.store->GetPrivateProfileStringA("S", "K", "d", buffer, sizeof buffer, path.c_str());
    EXPECT_EQ(std::string(buffer, n), "v" + ch) << "character " << c;
    n = f.store->GetPrivateProfileStringA("T", "K", "d", buffer, sizeof buffer, path.c_str());
    EXPECT_EQ(std::string(buffer, n), "d") << "character " << c << " before a header";
  }
}

// Integers: the characters up to the blank are skipped first, the base prefixes are lower case,
// and a number too long for 32 bits keeps its low bits.
TEST(ProfileRules, IntegersAfterControlCharactersAndBeyond32Bits) {
  Fixture f;
  const std::string path = f.Path("int.ini");
  struct Case {
    const char* value;
    int32_t expected;
  };
  const Case cases[] = {
      {"\x01"
       "12",
       12},
      {"\x01\x02 \x1F-5", -5},
      {"\x01"
       "0x10",
       16},
      {"\x1A+7", 7},
      {"\x7F"
       "12",
       0},
      {"\x80"
       "12",
       0},
      {"\x01\"12\"", 0},  // the quotes are not around the whole value, so they stay
      {"0b101", 5},
      {"0o17", 15},
      {"0b102", 2},
      {"0X1F", 0},
      {"99999999999", 1215752191},
      {"4294967297", 1},
      {"-2147483649", 2147483647},
  };
  for (const Case& c : cases) {
    WriteFileBytes(path, std::string("[S]\r\nK=") + c.value + "\r\n");
    EXPECT_EQ(static_cast<int32_t>(f.store->GetPrivateProfileIntA("S", "K", 77, path.c_str())),
              c.expected)
        << "value '" << c.value << "'";
  }
}

}  // namespace
}  // namespace velmora::test
