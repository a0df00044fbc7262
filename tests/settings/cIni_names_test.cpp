// cIni's last section names: the tail of a list of any length, in the file's order, alone or
// with one key's value in each.
#include <gtest/gtest.h>

#include <string>

#include "settings/IniOverStore.h"

namespace velmora::test {
namespace {

using Texts = std::vector<std::u16string>;
using IniNames = IniOverStore;

std::u16string Utf16(int number) {
  const std::string digits = std::to_string(number);
  return std::u16string(digits.begin(), digits.end());
}

TEST_P(IniNames, TheLastNamesComeInTheFilesOrder) {
  Seed("A", {"x=1"});
  Seed("\x95\x5C", {"x=2"});  // 表, trail byte '\'
  Seed("C", {"x=3"});
  struct Case {
    size_t most;
    Texts expected;
  };
  for (const Case& c : {Case{1, {u"C"}}, Case{2, {u"表", u"C"}}, Case{3, {u"A", u"表", u"C"}},
                        Case{100, {u"A", u"表", u"C"}}}) {
    Texts names{u"left over"};
    EXPECT_EQ(ini_.GetLastSectionNames(names, c.most), static_cast<int32_t>(c.expected.size()));
    EXPECT_EQ(names, c.expected) << "most " << c.most;
  }
}

TEST_P(IniNames, NoSectionsLeaveTheCallersArrayAsItWas) {
  Texts names{u"kept"};
  EXPECT_EQ(ini_.GetLastSectionNames(names, 10), 0) << "no file";
  EXPECT_EQ(names, Texts{u"kept"});
}

TEST_P(IniNames, AListLongerThanTheFirstBuffersGivesItsTail) {
  // Past the first buffer (1 MiB): about 1.2 MB of names over our own store; the in-memory
  // store and kernel32's, slow to fill with so many sections, take 170 KB.
#if defined(_WIN32)
  constexpr bool kFastStore = false;
#else
  const bool kFastStore = GetParam() == StoreKind::kSystem;
#endif
  const int kSections = kFastStore ? 42000 : 6000;
  ini_.BeginBatch();
  for (int i = 0; i < kSections; ++i) Seed("/opt/programs/tool" + std::to_string(i), {"x=1"});
  ASSERT_TRUE(ini_.EndBatch());
  Texts all;
  ASSERT_EQ(ini_.GetLastSectionNames(all, kSections * 2), kSections);
  EXPECT_EQ(all.front(), u"/opt/programs/tool0");
  EXPECT_EQ(all.back(), u"/opt/programs/tool" + Utf16(kSections - 1));
  Texts all2;
  ASSERT_EQ(ini_.GetAllSectionNames(all2), kSections);
  EXPECT_EQ(all, all2);
  Texts tail;
  ASSERT_EQ(ini_.GetLastSectionNames(tail, 2), 2);
  EXPECT_EQ(tail, (Texts{u"/opt/programs/tool" + Utf16(kSections - 2),
                         u"/opt/programs/tool" + Utf16(kSections - 1)}));
}

TEST_P(IniNames, TheLastNamesComeWithTheirKeysValueAsGetStringGivesIt) {
  Seed("A", {"CommandLine=\"/opt/a\" %1", "x=1"});
  Seed("\x95\x5C", {"x=2", "CommandLine=\x95\x5C.exe"});  // 表, trail byte '\': read by its name
  Seed("B", {"x=3"});                                     // no such key
  Seed("C", {"CommandLine=  spaced  "});
  Seed("c2",
       {"commandline=\"quoted\""});  // the key in another case, quotes as GetString drops them
  struct Case {
    size_t most;
    Texts names;
  };
  for (const Case& c : {Case{2, {u"C", u"c2"}}, Case{100, {u"A", u"表", u"B", u"C", u"c2"}}}) {
    Texts names{u"left over"}, values{u"left over"};
    ASSERT_EQ(ini_.GetLastSectionValues(names, values, c.most, u"CommandLine"),
              static_cast<int32_t>(c.names.size()));
    EXPECT_EQ(names, c.names) << "most " << c.most;
    ASSERT_EQ(values.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
      ini_.SetSection(names[i]);
      EXPECT_EQ(values[i], ini_.GetString(u"CommandLine")) << "most " << c.most << ", " << i;
    }
    if (c.most == 100) {
      EXPECT_EQ(values[0], u"\"/opt/a\" %1");
      EXPECT_EQ(values[1], u"表.exe");
      EXPECT_EQ(values[2], u"");
    }
  }
  Texts names{u"kept"}, values{u"kept"};
  ini_.SetFileName(ini_.FileName() + u".none");
  EXPECT_EQ(ini_.GetLastSectionValues(names, values, 10, u"CommandLine"), 0) << "no file";
  EXPECT_EQ(names, Texts{u"kept"});
  EXPECT_EQ(values, Texts{u"kept"});
}

INSTANTIATE_TEST_SUITE_P(Stores, IniNames, ::testing::ValuesIn(StoreKinds()), StoreKindName);

}  // namespace
}  // namespace velmora::test
