// cIni's last section names: the tail of a list of any length, in the file's order.
#include <gtest/gtest.h>

#include <string>

#include "settings/IniOverStore.h"

namespace velmora::test {
namespace {

using Texts = std::vector<std::u16string>;
using IniNames = IniOverStore;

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
  // About 170 KB of names: past the first buffer and the one after it.
  constexpr int kSections = 6000;
  ini_.BeginBatch();
  for (int i = 0; i < kSections; ++i) Seed("/opt/programs/tool" + std::to_string(i), {"x=1"});
  ASSERT_TRUE(ini_.EndBatch());
  Texts all;
  ASSERT_EQ(ini_.GetLastSectionNames(all, kSections * 2), kSections);
  EXPECT_EQ(all.front(), u"/opt/programs/tool0");
  EXPECT_EQ(all.back(), u"/opt/programs/tool5999");
  Texts all2;
  ASSERT_EQ(ini_.GetAllSectionNames(all2), kSections);
  EXPECT_EQ(all, all2);
  Texts tail;
  ASSERT_EQ(ini_.GetLastSectionNames(tail, 2), 2);
  EXPECT_EQ(tail, (Texts{u"/opt/programs/tool5998", u"/opt/programs/tool5999"}));
}

INSTANTIATE_TEST_SUITE_P(Stores, IniNames, ::testing::ValuesIn(StoreKinds()), StoreKindName);

}  // namespace
}  // namespace velmora::test
