// cIni's reads one after another over a store and a real file: each value comes back whole and
// alone whatever was read before it, the file name in force is the one read, and a read batch
// gives the file's answers and says whether it changed meanwhile.
#include <gtest/gtest.h>

#include <string>

#include "settings/IniOverStore.h"

namespace velmora::test {
namespace {

using IniReads = IniOverStore;

TEST_P(IniReads, EachValueComesBackAloneWhateverWasReadBefore) {
  const std::string kanji = "\x93\xFA\x96\x7B\x8C\xEA";  // 日本語
  Seed("S",
       {"L=" + std::string(3000, 'x'), "A=ab", "J=" + kanji, "E=", "M=" + std::string(40, 'y')});
  ini_.SetSection(u"S");
  struct Read {
    const char16_t* key;
    const char16_t* strDefault;
    std::u16string expected;
  };
  const Read reads[] = {
      {u"L", u"d", std::u16string(3000, u'x')},
      {u"A", u"d", u"ab"},
      {u"J", u"d", u"日本語"},
      {u"E", u"dflt", u"dflt"},
      {u"Z", u"", u""},
      {u"M", u"d", std::u16string(40, u'y')},
      {u"A", u"d", u"ab"},
  };
  for (int round = 0; round < 2; ++round) {
    for (const Read& read : reads) {
      EXPECT_EQ(ini_.GetString(read.key, read.strDefault), read.expected)
          << "key "
          << std::string(read.key, read.key + std::char_traits<char16_t>::length(read.key))
          << " round " << round;
    }
  }
}

TEST_P(IniReads, EveryReadUsesTheFileNameInForceThen) {
  const auto other = dir_ / "OTHER.INI";
  Seed("S", {"K=first", "N=1"});
  Seed(other, "S", {"K=second", "N=2"});
  ini_.SetSection(u"S");
  for (int round = 0; round < 2; ++round) {
    ini_.SetFileName(IniPath());
    EXPECT_EQ(ini_.GetString(u"K"), u"first");
    EXPECT_EQ(ini_.GetValue(u"N"), 1);
    ini_.SetFileName(PathText(other));
    EXPECT_EQ(ini_.GetString(u"K"), u"second");
    EXPECT_EQ(ini_.GetValue(u"N"), 2);
  }
}

TEST_P(IniReads, AReadBatchGivesTheFilesAnswersAndNoChangeWhenThereWasNone) {
  Seed("S", {"K=v", "N=3"});
  ini_.SetSection(u"S");
  ini_.BeginReadBatch();
  EXPECT_EQ(ini_.GetString(u"K"), u"v");
  EXPECT_EQ(ini_.GetValue(u"N"), 3);
  EXPECT_EQ(ini_.GetString(u"missing", u"d"), u"d");
  EXPECT_TRUE(ini_.EndReadBatch());
}

// Two stores over one file, as two launchers: a save by the other one during a read batch.
TEST(IniReadBatchOnDisk, ASaveByAnotherStoreMeanwhileIsToldAtTheEnd) {
  TempDir dir;
  const auto codePage = MakeStoreCodePage();
  const auto firstStore = MakeSystemStore(*codePage);
  const auto secondStore = MakeSystemStore(*codePage);
  platform::Platform first{firstStore.get(), codePage.get()};
  platform::Platform second{secondStore.get(), codePage.get()};
  cIni writer(first);
  cIni reader(second);
  for (cIni* ini : {&writer, &reader}) {
    ini->SetFileName(codePage->MultiByteToWideChar((dir / "VLM.INI").string()));
    ini->SetSection(u"表示");
  }
  ASSERT_TRUE(writer.SetString(u"K", u"一"));
  reader.BeginReadBatch();
  EXPECT_EQ(reader.GetString(u"K"), u"一");
  ASSERT_TRUE(writer.SetString(u"K", u"二"));
  const std::u16string during = reader.GetString(u"K");
  const bool unchanged = reader.EndReadBatch();
  if (SystemStoreIsWine()) {
    // The Windows functions read the file at every call: nothing to tell.
    EXPECT_EQ(during, u"二");
    EXPECT_TRUE(unchanged);
  } else {
    EXPECT_EQ(during, u"一");  // one view of the file through the batch
    EXPECT_FALSE(unchanged);
  }
  EXPECT_EQ(reader.GetString(u"K"), u"二");
}

INSTANTIATE_TEST_SUITE_P(Stores, IniReads, ::testing::ValuesIn(StoreKinds()), StoreKindName);

}  // namespace
}  // namespace velmora::test
