// cIni over a store and a real file: values by key, writes and deletions, section names, and
// what a missing file or folder gives. Texts in the file are Shift-JIS.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "settings/IniOverStore.h"

namespace velmora::test {
namespace {

using namespace std::string_literals;
using Lines = std::vector<std::string>;

// Shift-JIS bytes used in the tables.
const std::string kFiveKanji = "\x93\xFA\x96\x7B\x8C\xEA\x95\xB6\x8E\x9A";  // 日本語文字
const std::string kHyou = "\x95\x5C";                                       // 表, trail byte '\'
// Its second byte equals a backslash, so code that looks at single bytes would find a separator in
// the middle of a character.
const std::string kSo = "\x83\x5C";                                         // ソ, trail byte '\'
const std::string kKii = "\x83\x4C\x81\x5B";                                // キー

using IniValues = IniOverStore;

// One line set, one read. Rows with the default left out go through the shorter call, so that the
// built-in default is tested as well.
struct GetStringCase {
  const char* name;
  Lines lines;  // of the case's own section; none: the section is missing
  std::u16string strKey;
  std::optional<std::u16string> strDefault;  // nullopt: omitted
  std::u16string expected;
};

TEST_P(IniValues, GetStringGivesTheValueOrTheDefault) {
  // An empty value, a value of blanks and a missing key all give the default, so a caller cannot
  // tell them apart by GetString. The row with a trail byte in front of a backslash holds the
  // bytes 95 5C 5C 78, which must read as 表, a backslash and x.
  const GetStringCase cases[] = {
      {"empty value with the default 0", {"E="}, u"E", u"0", u"0"},
      {"empty value, default omitted", {"E="}, u"E", std::nullopt, u""},
      {"blank value with a default", {"B=   "}, u"B", u"dflt", u"dflt"},
      {"missing key with the default 0", {"A=1"}, u"Z", u"0", u"0"},
      {"missing key, default omitted", {"A=1"}, u"Z", std::nullopt, u""},
      {"missing section", {}, u"A", u"d", u"d"},
      {"plain value", {"A=1", "V=a b", "C=3"}, u"V", u"d", u"a b"},
      {"key compared as the store compares it", {"Value=x"}, u"value", std::nullopt, u"x"},
      {"Shift-JIS value of 5 characters and 10 bytes",
       {"J=" + kFiveKanji},
       u"J",
       u"d",
       u"日本語文字"},
      {"value ending in a trail byte 5C", {"T=" + kSo + kHyou}, u"T", std::nullopt, u"ソ表"},
      {"trail byte 5C before a backslash", {"T=" + kHyou + "\\x"}, u"T", std::nullopt, u"表\\x"},
      {"half-width katakana", {"H=\xB1\xB2\xB3"}, u"H", std::nullopt, u"ｱｲｳ"},
      {"Japanese key", {kKii + "=v"}, u"キー", std::nullopt, u"v"},
      {"Japanese default of a missing key", {"A=1"}, u"Z", u"既定の値", u"既定の値"},
  };
  int index = 0;
  for (const auto& c : cases) {
    // A section for each row, S0, S1 and so on, keeps the rows apart within the one file.
    std::string section = "S" + std::to_string(index++);
    // Rows without lines seed nothing, so their section really is missing rather than empty.
    if (!c.lines.empty()) Seed(section, c.lines);
    ini_.SetSection(std::u16string(section.begin(), section.end()));
    std::u16string got =
        c.strDefault ? ini_.GetString(c.strKey, *c.strDefault) : ini_.GetString(c.strKey);
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST_P(IniValues, GetStringOfAValueLongerThanTheBufferGivesAtMost32766Bytes) {
  // Longer than the 32,767-byte buffer of a single read. With one byte taken by the closing NUL,
  // at most 32,766 can come back.
  const std::string value(40000, 'x');
  Seed("S", {"L=" + value});
  ini_.SetSection(u"S");
  std::u16string got = ini_.GetString(u"L", u"d");
  EXPECT_FALSE(got.empty());
  EXPECT_LE(got.size(), 32766u);
  // The exact length is left open. What does come back must be the value's own characters, without
  // a stray NUL or other remains of the buffer at its end.
  EXPECT_EQ(got, std::u16string(got.size(), u'x'));
}

// The default has 16 bits and the answer 32, so the two ranges are tested separately.
struct GetValueCase {
  const char* name;
  Lines lines;
  std::u16string strKey;
  std::optional<int16_t> intDefault;
  int32_t expected;
};

TEST_P(IniValues, GetValueGivesTheNumberOrTheDefault) {
  // A default of -32768 must come back negative, which needs widening with the sign. The value
  // 70000 does not fit in 16 bits and must not be cut to them. An empty value counts as no number
  // and gives the default 7, not 0.
  const GetValueCase cases[] = {
      {"missing key with the default 1", {"A=2"}, u"Z", int16_t{1}, 1},
      {"missing key, default omitted", {"A=2"}, u"Z", std::nullopt, 0},
      {"missing key with the smallest default", {"A=2"}, u"Z", int16_t{-32768}, -32768},
      {"missing section", {}, u"A", int16_t{-7}, -7},
      {"negative value", {"N=-5"}, u"N", int16_t{1}, -5},
      {"value beyond 16 bits", {"N=70000"}, u"N", std::nullopt, 70000},
      {"largest value", {"N=2147483647"}, u"N", std::nullopt, 2147483647},
      {"smallest value",
       {"N=-2147483648"},
       u"N",
       std::nullopt,
       std::numeric_limits<int32_t>::min()},
      {"empty value gives the default", {"E="}, u"E", int16_t{7}, 7},
      {"Japanese key", {kKii + "=12"}, u"キー", std::nullopt, 12},
  };
  int index = 0;
  for (const auto& c : cases) {
    std::string section = "S" + std::to_string(index++);
    if (!c.lines.empty()) Seed(section, c.lines);
    ini_.SetSection(std::u16string(section.begin(), section.end()));
    // Leaving the argument out is not replaced by passing 0, so the default in the declaration is
    // what gets tested.
    int32_t got = c.intDefault ? ini_.GetValue(c.strKey, *c.intDefault) : ini_.GetValue(c.strKey);
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

// The lines before and after frame a single write. The last field has a default so that rows with
// the same outcome on every store can leave it out.
struct WriteCase {
  const char* name;
  Lines before;
  std::function<bool(cIni&)> write;
  Lines after;
  std::optional<OnWine<Lines>> onWine = std::nullopt;
};

TEST_P(IniValues, WritesChangeTheSectionsLines) {
  // A new key goes behind the existing lines, while a known one keeps its place: K stays between A
  // and B when its value changes. Setting the empty text leaves "K=" in the file, unlike
  // DeleteKey, which takes the line away. SetAllKey also accepts a list that lacks its closing
  // NULs and stores it as one line.
  const WriteCase cases[] = {
      {"SetValue negative", {}, [](cIni& ini) { return ini.SetValue(u"K", -12); }, {"K=-12"}},
      {"SetValue zero", {"A=1"}, [](cIni& ini) { return ini.SetValue(u"K", 0); }, {"A=1", "K=0"}},
      {"SetValue largest",
       {},
       [](cIni& ini) { return ini.SetValue(u"K", 2147483647); },
       {"K=2147483647"}},
      {"SetString of the empty text keeps the key",
       {"K=old"},
       [](cIni& ini) { return ini.SetString(u"K", u""); },
       {"K="}},
      {"SetString replaces a value in place",
       {"A=1", "K=old", "B=2"},
       [](cIni& ini) { return ini.SetString(u"K", u"new"); },
       {"A=1", "K=new", "B=2"}},
      {"SetString of Japanese key and value",
       {},
       [](cIni& ini) { return ini.SetString(u"キー", u"ソ表"); },
       {kKii + "=" + kSo + kHyou}},
      {"DeleteKey removes only that key",
       {"A=1", "K=v", "B=2"},
       [](cIni& ini) { return ini.DeleteKey(u"K"); },
       {"A=1", "B=2"}},
      {"SetAllKey replaces every line",
       {"old=1", "K=v"},
       [](cIni& ini) { return ini.SetAllKey(u"a=1\0表=値\0flag\0\0"s); },
       {"a=1", kHyou + "=\x92\x6C", "flag"},
       OnWine<Lines>{{"a=1", kHyou + "=\x92\x6C"}, kWineDropsLinesWithoutEquals}},
      {"SetAllKey of a list without its closing NULs",
       {"old=1"},
       [](cIni& ini) { return ini.SetAllKey(u"a=1"); },
       {"a=1"}},
  };
  int index = 0;
  for (const auto& c : cases) {
    std::string section = "W" + std::to_string(index++);
    // Without earlier lines the section does not exist yet, so these rows also show that a write
    // creates it.
    if (!c.before.empty()) Seed(section, c.before);
    ini_.SetSection(std::u16string(section.begin(), section.end()));
    EXPECT_TRUE(c.write(ini_)) << c.name;
    // Whole sections are compared, in order, so a lost neighbour, a duplicate key or a moved line
    // fails the row as well.
    EXPECT_EQ(LinesOf(section), ExpectedOf(GetParam(), c.after, c.onWine))
        << c.name << WhyOf(GetParam(), c.onWine);
  }
}

TEST_P(IniValues, AnEmptyValueReadsAsTheDefault) {
  ini_.SetSection(u"S");
  ASSERT_TRUE(ini_.SetString(u"K", u""));
  // The key exists by now, yet the default wins because its value is empty. Storing an empty text
  // therefore cannot override a default that is not empty.
  EXPECT_EQ(ini_.GetString(u"K", u"0"), u"0");
  EXPECT_EQ(ini_.GetString(u"K"), u"");
  ASSERT_TRUE(ini_.SetValue(u"N", -12));
  // Numbers are stored as decimal text, so the same entry can be read both ways. The 5 below is
  // ignored because the key has a value.
  EXPECT_EQ(ini_.GetString(u"N"), u"-12");
  EXPECT_EQ(ini_.GetValue(u"N", 5), -12);
}

TEST_P(IniValues, DeletingAKeyThatIsNotThereChangesNothing) {
  Seed("S", {"A=1", "B=2"});
  Seed("T", {"C=3"});
  // Taken after both sections are seeded, so that damage to T would show up too.
  const std::string before = Snapshot();
  ini_.SetSection(u"S");
  // The results of these two deletions are not checked, just that the file stays the same.
  ini_.DeleteKey(u"Z");
  ini_.SetSection(u"Missing");
  // Section S does have a key A. The deletion must neither reach it from here nor create the
  // section named Missing.
  ini_.DeleteKey(u"A");
  EXPECT_EQ(Snapshot(), before);
}

TEST_P(IniValues, DeleteSectionRemovesTheSectionWithItsLinesOnly) {
  Seed("A", {"a=1"});
  Seed("B", {"b=1", "b2=2"});
  Seed("C", {"c=1"});
  ini_.SetSection(u"B");
  EXPECT_TRUE(ini_.DeleteSection());
  // The neighbours on both sides are seeded to show that the removal ends at the next header and
  // that the remaining names keep their order.
  EXPECT_EQ(SectionNames(), (Lines{"A", "C"}));
  EXPECT_TRUE(LinesOf("B").empty());
  EXPECT_EQ(LinesOf("C"), Lines{"c=1"});
}

// Each row builds its own file through a function, because the cases differ in how the file comes
// about: not at all, by seeding, by deletion or from raw bytes. The fixture is passed in for its
// seeding and its platform.
struct SectionNamesCase {
  const char* name;
  std::function<void(IniOverStore&, const std::filesystem::path&)> make;  // the file
  int32_t expected;
  std::vector<std::u16string> names;  // the array afterwards
  bool onDiskOnly = false;
};

TEST_P(IniValues, GetAllSectionListsTheSectionsInTheStoresOrder) {
  // Goes into the call as the array's content. Rows that expect 0 must find it unchanged, and rows
  // with sections must find it replaced, not extended.
  const std::vector<std::u16string> earlier{u"earlier", u"call"};
  const SectionNamesCase cases[] = {
      {"no file", [](IniOverStore&, const std::filesystem::path&) {}, 0, earlier},
      {"every section deleted",
       [](IniOverStore& t, const std::filesystem::path& file) {
         t.Seed(file, "A", {"a=1"});
         // A separate instance does the deleting, so the file name and section of ini_ are not
         // touched while the file is prepared.
         cIni ini(t.platform_);
         ini.SetFileName(t.PathText(file));
         ini.SetSection(u"A");
         ini.DeleteSection();
       },
       0, earlier},
      {"a file of comments only",
       [](IniOverStore&, const std::filesystem::path& file) {
         // Written as raw bytes since seeding makes sections, which this file must not have. That
         // is why the row needs a store with a file on disk.
         WriteFileBytes(file, "; settings\r\n\r\n");
       },
       0, earlier, true},
      {"three sections",
       [](IniOverStore& t, const std::filesystem::path& file) {
         for (const char* name : {"A", "B", "C"}) t.Seed(file, name, {"k=v"});
       },
       3,
       {u"A", u"B", u"C"}},
      {"Japanese names",
       [](IniOverStore& t, const std::filesystem::path& file) {
         // The prefix 表 and the two bytes for 示 form one name; the next is a single-byte
         // half-width ｴ. Names of both widths must be split and decoded correctly.
         t.Seed(file, kHyou + "\x8E\xA6", {"k=v"});
         t.Seed(file, "\xB4", {"k=v"});
       },
       2,
       {u"表示", u"ｴ"}},
  };
  int index = 0;
  for (const auto& c : cases) {
    if (c.onDiskOnly && !OnDisk()) continue;
    // A new file for each row, so that sections of an earlier row cannot appear in the list.
    std::filesystem::path file = dir_ / ("names" + std::to_string(index++) + ".ini");
    c.make(*this, file);
    ini_.SetFileName(PathText(file));
    std::vector<std::u16string> names = earlier;
    EXPECT_EQ(ini_.GetAllSection(names), c.expected) << c.name;
    EXPECT_EQ(names, c.names) << c.name;
  }
}

TEST_P(IniValues, AFileInAMissingFolderReadsAsDefaultsAndRefusesEveryWrite) {
  // The folder is not created here, and the check after the writes makes sure that they did not
  // create it either.
  const std::filesystem::path folder = dir_ / "missing";
  ini_.SetFileName(PathText(folder / "VLM.INI"));
  ini_.SetSection(u"S");
  struct Write {
    const char* name;
    std::function<bool(cIni&)> write;
  };
  const Write writes[] = {
      {"SetString", [](cIni& ini) { return ini.SetString(u"K", u"v"); }},
      {"SetValue", [](cIni& ini) { return ini.SetValue(u"K", 1); }},
      {"SetAllKey", [](cIni& ini) { return ini.SetAllKey(u"a=1\0\0"s); }},
      {"DeleteKey", [](cIni& ini) { return ini.DeleteKey(u"K"); }},
      {"DeleteSection", [](cIni& ini) { return ini.DeleteSection(); }},
      {"SetMultiLine", [](cIni& ini) { return ini.SetMultiLine(u"M", u"x"); }},
  };
  // The failure has to reach the caller from all six operations, including those that would have
  // nothing to delete.
  for (const auto& w : writes) EXPECT_FALSE(w.write(ini_)) << w.name;
  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_EQ(ini_.GetString(u"K", u"d"), u"d");
  EXPECT_EQ(ini_.GetValue(u"K", 3), 3);
  std::vector<std::u16string> array{u"kept"};
  // Both list reads get the same array. A count of 0 must leave it alone, so the old entry is
  // still there after the two calls.
  EXPECT_EQ(ini_.GetAllSection(array), 0);
  EXPECT_EQ(ini_.GetAllKey(array), 0);
  EXPECT_EQ(array, std::vector<std::u16string>{u"kept"});
  // As with a missing section, a file that cannot be read gives a closed empty list, so code that
  // splits it needs no special case.
  EXPECT_EQ(ini_.GetProfileSection(u"S"), u"\0\0"s);
  EXPECT_EQ(ini_.GetMultiLine(u"M"), u"");
}

// A text with a line break (a file name chosen in the dialog, say) would write new lines, even
// another program's section, into the file: every store refuses it with the reason, and the
// file stays as it was.
TEST_P(IniValues, TextsThatWouldChangeTheFilesStructureAreRefused) {
  // The old value gives the refused writes something to damage, and the snapshot at the end would
  // show it.
  Seed("S", {"K=old"});
  const std::string before = Snapshot();
  struct Write {
    const char* name;
    std::u16string section;
    std::function<bool(cIni&)> write;
  };
  // A key "[X]" would make the line "[X]=v", which begins like a section header. In the SetAllKey
  // row the NUL is a proper separator and the LF inside the second entry is the reason for the
  // refusal. SetMultiLine splits at CR LF, so the lone CR stays inside a line and is refused
  // there.
  const Write writes[] = {
      {"value with CR LF", u"S",
       [](cIni& ini) { return ini.SetString(u"K", u"report\r\n[rec]\r\nUseCommand=1"); }},
      {"value with a lone LF", u"S", [](cIni& ini) { return ini.SetString(u"K", u"a\nb"); }},
      {"key with a CR", u"S", [](cIni& ini) { return ini.SetString(u"K\r", u"v"); }},
      {"section name with LF", u"S\n[X]", [](cIni& ini) { return ini.SetValue(u"K", 1); }},
      {"section line with LF", u"S", [](cIni& ini) { return ini.SetAllKey(u"a=1\0b\n[X]\0\0"s); }},
      {"multi-line text with a lone CR", u"S",
       [](cIni& ini) { return ini.SetMultiLine(u"M", u"a\rb"); }},
      {"key that reads as a header", u"S", [](cIni& ini) { return ini.SetString(u"[X]", u"v"); }},
  };
  for (const auto& w : writes) {
    // The setter takes a name with a line break as it is; the refusal comes with the write that
    // uses it.
    ini_.SetSection(w.section);
    EXPECT_FALSE(w.write(ini_)) << w.name;
    // Asked of the store directly after the write, before another call could replace the error
    // code.
    EXPECT_EQ(store_->GetLastError(), platform::kErrorInvalidParameter) << w.name;
  }
  EXPECT_EQ(Snapshot(), before);
}

TEST_P(IniValues, AMissingFileReadsAsDefaultsUntilTheFirstWriteCreatesIt) {
  ini_.SetSection(u"S");
  EXPECT_EQ(ini_.GetString(u"K", u"d"), u"d");
  EXPECT_EQ(ini_.GetValue(u"K", 4), 4);
  // The in-memory store has no file to look for, so this check is left to the stores on disk.
  // Reading a missing file must not create it.
  if (OnDisk()) {
    EXPECT_FALSE(std::filesystem::exists(IniFile()));
  }
  EXPECT_TRUE(ini_.SetString(u"K", u"v"));
  if (OnDisk()) {
    EXPECT_TRUE(std::filesystem::exists(IniFile()));
  }
  EXPECT_EQ(ini_.GetString(u"K", u"d"), u"v");
  // The write created the file together with its section, and the reads before it left no section
  // of their own.
  EXPECT_EQ(SectionNames(), Lines{"S"});
}

TEST_P(IniValues, AnotherInstanceOverTheSameFileSeesEveryWrite) {
  // Two instances share one platform and so one store. The writes alternate between them, which
  // would expose a value remembered inside either cIni.
  cIni other(platform_);
  other.SetFileName(ini_.FileName());
  other.SetSection(u"S");
  ini_.SetSection(u"S");
  ASSERT_TRUE(ini_.SetString(u"K", u"一"));
  EXPECT_EQ(other.GetString(u"K"), u"一");
  ASSERT_TRUE(other.SetValue(u"K", 2));
  EXPECT_EQ(ini_.GetValue(u"K"), 2);
  ASSERT_TRUE(other.DeleteKey(u"K"));
  EXPECT_EQ(ini_.GetString(u"K", u"gone"), u"gone");
}

// Two processes' worth of stores over one file: each cIni has its own store of the platform.
TEST(IniOnDisk, EachReadSeesWritesMadeThroughAnotherStore) {
  // Declared first and so destroyed last: the folder outlives the stores that work on a file in
  // it. The code page likewise comes before the stores that are built over it.
  TempDir dir;
  const auto codePage = MakeStoreCodePage();
  const auto firstStore = MakeSystemStore(*codePage);
  const auto secondStore = MakeSystemStore(*codePage);
  // A platform holds plain pointers, so the owners above must live as long as the two instances
  // below.
  platform::Platform first{firstStore.get(), codePage.get()};
  platform::Platform second{secondStore.get(), codePage.get()};
  cIni writer(first);
  cIni reader(second);
  for (cIni* ini : {&writer, &reader}) {
    ini->SetFileName(codePage->MultiByteToWideChar((dir / "VLM.INI").string()));
    ini->SetSection(u"表示");
  }
  // Reads before the file exists, so that a store which remembered its absence would fail at the
  // next read.
  EXPECT_EQ(reader.GetString(u"K", u"none"), u"none");
  ASSERT_TRUE(writer.SetString(u"K", u"一"));
  EXPECT_EQ(reader.GetString(u"K", u"none"), u"一");
  // The second value is longer than the first, and its reader has already seen the file once, so
  // an outdated copy would show.
  ASSERT_TRUE(writer.SetString(u"K", u"二つ目"));
  EXPECT_EQ(reader.GetString(u"K", u"none"), u"二つ目");
  ASSERT_TRUE(writer.DeleteSection());
  std::vector<std::u16string> names{u"kept"};
  // With its one section deleted by the writer, the file has no names left for the reader to list.
  EXPECT_EQ(reader.GetAllSection(names), 0);
}

TEST(IniOnDisk, TheFileHoldsShiftJisBytes) {
  TempDir dir;
  const auto codePage = MakeStoreCodePage();
  const auto store = MakeSystemStore(*codePage);
  platform::Platform platform{store.get(), codePage.get()};
  cIni ini(platform);
  ini.SetFileName(codePage->MultiByteToWideChar((dir / "VLM.INI").string()));
  ini.SetSection(u"表示");
  ASSERT_TRUE(ini.SetString(u"キー", u"ソ表"));
  // The text ends in CR LF and so makes two lines, ">ｱ" and ">". Neither has an equals sign, which
  // decides what Wine keeps below.
  ASSERT_TRUE(ini.SetMultiLine(u"他", u"ｱ\r\n"));
  // Reads past the store, because a read through cIni would decode with the same code page and
  // hide a wrong encoding.
  const std::string bytes = ReadFileBytes(dir / "VLM.INI");
  EXPECT_NE(bytes.find("[\x95\x5C\x8E\xA6]"), std::string::npos) << bytes;
  // The key, the equals sign and the value are searched for as one run of bytes, so blanks added
  // around the sign would fail as well.
  EXPECT_NE(bytes.find(kKii + "=" + kSo + kHyou), std::string::npos) << bytes;
  if (SystemStoreIsWine()) {
    // The multi-line text's lines have no "=": Wine keeps none of them, nor their section.
    EXPECT_EQ(bytes.find("[\x91\xBC]"), std::string::npos)
        << bytes << " (on Wine: " << kWineDropsLinesWithoutEquals << ")";
  } else {
    EXPECT_NE(bytes.find("[\x91\xBC]"), std::string::npos) << bytes;
    // Half-width ｱ is the single byte B1, directly behind the prefix.
    EXPECT_NE(bytes.find(">\xB1"), std::string::npos) << bytes;
  }
}

// Applies to the tests written with TEST_P. The two of IniOnDisk make their own system stores and
// run once.
INSTANTIATE_TEST_SUITE_P(Stores, IniValues, ::testing::ValuesIn(StoreKinds()), StoreKindName);

}  // namespace
}  // namespace velmora::test
