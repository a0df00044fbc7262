// cIni over settings files that a crashed machine left with NUL bytes in them: each answer as
// Windows gives it (a part of a line ends at its first NUL, a line of NULs is as good as blank),
// and a section read and written back loses nothing behind such a line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/IniOverStore.h"

namespace velmora::test {
namespace {

using namespace std::string_literals;
using Texts = std::vector<std::u16string>;

struct DamagedCase {
  const char* name;
  std::string file;
  std::u16string section;
  std::u16string key;
  std::u16string value;  // GetString(key, "d")
  Texts lines;           // GetAllKey of the section
  std::string keys;      // the store's key list of the section, closing NUL included
  Texts sections;        // GetAllSection
};

const DamagedCase kCases[] = {
    {"NUL in a value",
     "[S]\r\nK=ab\0cd\r\nL=2\r\n"s,
     u"S",
     u"K",
     u"ab",
     {u"K=ab", u"L=2"},
     "K\0L\0\0"s,
     {u"S"}},
    {"NUL in a key",
     "[S]\r\nK\0x=v\r\nL=2\r\n"s,
     u"S",
     u"K",
     u"v",
     {u"K=v", u"L=2"},
     "K\0L\0\0"s,
     {u"S"}},
    {"line of NULs",
     "[S]\r\nA=1\r\n\0\0\0\r\nB=2\r\n"s,
     u"S",
     u"B",
     u"2",
     {u"A=1", u"B=2"},
     "A\0B\0\0"s,
     {u"S"}},
    {"NUL in a header",
     "[A\0B]\r\nK=v\r\n[C]\r\nX=1\r\n"s,
     u"A",
     u"K",
     u"v",
     {u"K=v"},
     "K\0\0"s,
     {u"A", u"C"}},
    {"NUL in front of a header",
     "[S]\r\nA=1\r\n\0[T]\r\nB=2\r\n"s,
     u"S",
     u"B",
     u"2",
     {u"A=1", u"B=2"},
     "A\0B\0\0"s,
     {u"S"}},
    {"NUL run at the end",
     "[S]\r\nA=1\r\nB=2\0\0\0\0\0\0"s,
     u"S",
     u"B",
     u"2",
     {u"A=1", u"B=2"},
     "A\0B\0\0"s,
     {u"S"}},
    {"NUL run after the last break",
     "[S]\r\nA=1\r\n\0\0\0\0"s,
     u"S",
     u"A",
     u"1",
     {u"A=1"},
     "A\0\0"s,
     {u"S"}},
    {"CR-only and mixed line ends",
     "[S]\rA=1\0x\rB=2\n\0\n[T]\r\nC=3\0\0"s,
     u"S",
     u"B",
     u"2",
     {u"A=1", u"B=2"},
     "A\0B\0\0"s,
     {u"S", u"T"}},
    {"Shift-JIS value cut by a NUL",
     "[S]\r\nK=\x95\x5C\0\x95\x5C\r\n"s,
     u"S",
     u"K",
     u"表",
     {u"K=表"},
     "K\0\0"s,
     {u"S"}},
};

using IniDamaged = IniOverStore;

TEST_P(IniDamaged, EveryAnswerAsWindowsGivesIt) {
  if (!OnDisk()) GTEST_SKIP() << "the in-memory store has no file bytes";
  for (const DamagedCase& c : kCases) {
    WriteFileBytes(IniFile(), c.file);
    ini_.SetSection(c.section);
    EXPECT_EQ(ini_.GetString(c.key, u"d"), c.value) << c.name;
    Texts lines;
    EXPECT_EQ(ini_.GetAllKey(lines), static_cast<int32_t>(c.lines.size())) << c.name;
    EXPECT_EQ(lines, c.lines) << c.name;
    std::string buffer(4096, '\0');
    const std::string section = codePage_->WideCharToMultiByte(c.section);
    platform::DWORD n = store_->GetPrivateProfileStringA(
        section.c_str(), nullptr, "", buffer.data(), 4096, IniFile().string().c_str());
    EXPECT_EQ(buffer.substr(0, n + 1), c.keys) << c.name;
    Texts sections;
    EXPECT_EQ(ini_.GetAllSection(sections), static_cast<int32_t>(c.sections.size())) << c.name;
    EXPECT_EQ(sections, c.sections) << c.name;
  }
}

// SetAllKey(GetProfileSection) of every section: the same lines afterwards, every value still
// read as before, none lost behind a NUL.
TEST_P(IniDamaged, ASectionReadAndWrittenBackKeepsEveryLine) {
  if (!OnDisk()) GTEST_SKIP() << "the in-memory store has no file bytes";
  for (const DamagedCase& c : kCases) {
    WriteFileBytes(IniFile(), c.file);
    std::vector<Texts> before;
    for (const std::u16string& name : c.sections) {
      ini_.SetSection(name);
      Texts lines;
      ini_.GetAllKey(lines);
      before.push_back(lines);
    }
    for (const std::u16string& name : c.sections) {
      ini_.SetSection(name);
      EXPECT_TRUE(ini_.SetAllKey(ini_.GetProfileSection(name))) << c.name;
    }
    for (size_t i = 0; i < c.sections.size(); ++i) {
      ini_.SetSection(c.sections[i]);
      Texts lines;
      ini_.GetAllKey(lines);
      EXPECT_EQ(lines, before[i]) << c.name << ", section " << i;
    }
    ini_.SetSection(c.section);
    Texts lines;
    ini_.GetAllKey(lines);
    EXPECT_EQ(lines, c.lines) << c.name;
    EXPECT_EQ(ini_.GetString(c.key, u"d"), c.value) << c.name;
    Texts sections;
    ini_.GetAllSection(sections);
    EXPECT_EQ(sections, c.sections) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, IniDamaged, ::testing::ValuesIn(StoreKinds()), StoreKindName);

}  // namespace
}  // namespace velmora::test
