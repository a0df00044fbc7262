// cIni over a store and a real file: whole sections as lists, line arrays and key/value
// tables, and multi-line texts kept as ">" lines.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "settings/IniOverStore.h"

namespace velmora::test {
namespace {

using namespace std::string_literals;
using Lines = std::vector<std::string>;
using Texts = std::vector<std::u16string>;

const std::string kHyou = "\x95\x5C";  // 表, trail byte '\'
const std::string kSo = "\x83\x5C";    // ソ, trail byte '\'

using IniSections = IniOverStore;

// The same two lines in three shapes. In the list a NUL ends each line and one more ends the list;
// in the table, column 0 holds the keys and column 1 the values, and equal indexes belong to the
// same line.
TEST_P(IniSections, ASectionReadsAsAListAnArrayAndATable) {
  Seed("S", {"a=1", "b=2"});
  ini_.SetSection(u"S");
  EXPECT_EQ(ini_.GetProfileSection(u"S"), u"a=1\0b=2\0\0"s);
  Texts lines;
  EXPECT_EQ(ini_.GetAllKey(lines), 2);
  EXPECT_EQ(lines, (Texts{u"a=1", u"b=2"}));
  std::array<Texts, 2> table;
  EXPECT_EQ(ini_.GetAllKeyEx(table), 2);
  EXPECT_EQ(table[0], (Texts{u"a", u"b"}));
  EXPECT_EQ(table[1], (Texts{u"1", u"2"}));
}

TEST_P(IniSections, AMissingSectionLeavesTheCallersArraysAsTheyWere) {
  Seed("S", {"a=1", "b=2"});
  ini_.SetSection(u"S");
  Texts lines;
  std::array<Texts, 2> table;
  ASSERT_EQ(ini_.GetAllKey(lines), 2);
  ASSERT_EQ(ini_.GetAllKeyEx(table), 2);
  // Copies of the filled results, to compare with after the reads that find nothing.
  const Texts linesBefore = lines;
  const std::array<Texts, 2> tableBefore = table;

  ini_.SetSection(u"Missing");
  // A count of 0 does not clear the array, so a caller that ignores the count would take the lines
  // of the previous section for those of this one.
  EXPECT_EQ(ini_.GetAllKey(lines), 0);
  EXPECT_EQ(ini_.GetAllKeyEx(table), 0);
  EXPECT_EQ(lines, linesBefore);
  EXPECT_EQ(table, tableBefore);
  // Nothing found is still a closed list of two NULs, not an empty text.
  EXPECT_EQ(ini_.GetProfileSection(u"Missing"), u"\0\0"s);
}

TEST_P(IniSections, GetAllKeyExSplitsEachLineAtItsFirstEquals) {
  // The line "a=b=c" gives key "a" and value "b=c"; "flag" has no equals sign and becomes a key
  // with an empty value; "=x" has an empty key. The last line brings trail bytes 5C into the
  // value, which must come through whole.
  Seed("S", {"flag", "=x", "a=b=c", "k=", "\x83\x4C\x81\x5B=" + kHyou + "=" + kSo});
  ini_.SetSection(u"S");
  std::array<Texts, 2> table;
  ASSERT_EQ(ini_.GetAllKeyEx(table), 5);
  EXPECT_EQ(table[0], (Texts{u"flag", u"", u"a", u"k", u"キー"}));
  EXPECT_EQ(table[1], (Texts{u"", u"x", u"b=c", u"", u"表=ソ"}));
}

TEST_P(IniSections, ASectionReadWithGetProfileSectionWritesBackWithSetAllKey) {
  const Lines lines{"a=1", kHyou + "=" + kSo, "flag"};
  Seed("P", lines);
  std::u16string list = ini_.GetProfileSection(u"P");
  EXPECT_EQ(list, u"a=1\0表=ソ\0flag\0\0"s);
  // SetAllKey takes no section name and writes to the one set here, so the list read from P lands
  // in Q.
  ini_.SetSection(u"Q");
  ASSERT_TRUE(ini_.SetAllKey(list));
  // The line "flag" has no equals sign, so on Wine two of the three lines are expected.
  const std::optional<OnWine<Lines>> onWine{
      {{"a=1", kHyou + "=" + kSo}, kWineDropsLinesWithoutEquals}};
  EXPECT_EQ(LinesOf("Q"), ExpectedOf(GetParam(), lines, onWine)) << WhyOf(GetParam(), onWine);
  EXPECT_EQ(LinesOf("P"), lines);
}

TEST_P(IniSections, OperationsThatNameTheirSectionLeaveSectionAlone) {
  Seed("S", {"s=1"});
  Seed("M", {">m"});
  ini_.SetSection(u"S");
  ini_.GetMultiLine(u"M");
  ini_.GetProfileSection(u"M");
  ASSERT_TRUE(ini_.SetMultiLine(u"M", u"n"));
  // Both the property and a real read are checked: the name could be right while the lines came
  // from M.
  EXPECT_EQ(ini_.Section(), u"S");
  Texts lines;
  EXPECT_EQ(ini_.GetAllKey(lines), 1);
  EXPECT_EQ(lines, Texts{u"s=1"});
}

// What a multi-line section holds after SetMultiLine: its lines, and GetMultiLine's text.
struct MultiLineStored {
  Lines lines;
  std::u16string text;
};

// Wine keeps no line of a multi-line text that has no "=" in it, so none of the section.
const std::optional<OnWine<MultiLineStored>> kWineKeepsNone{
    {{{}, u""}, kWineDropsLinesWithoutEquals}};

// One text serves as input and as the expected answer, since a store that keeps the lines must
// give back exactly what was written.
struct MultiLineCase {
  const char* name;
  std::u16string strValue;  // GetMultiLine gives it back
  Lines lines;              // the section afterwards
  std::optional<OnWine<MultiLineStored>> onWine;
};

TEST_P(IniSections, SetMultiLineStoresOneLinePerTextLineAndGetMultiLineJoinsThem) {
  // A text with n CR LF pairs becomes n + 1 lines, so "a\r\n" is stored as ">a" and ">", and
  // joining them restores the ending. A line that already begins with > gets a second one, and
  // reading drops just the first. On Wine the row with an equals sign keeps ">k=v" but loses ">w".
  const MultiLineCase cases[] = {
      {"one line", u"x", {">x"}, kWineKeepsNone},
      {"empty middle line", u"one\r\n\r\nthree", {">one", ">", ">three"}, kWineKeepsNone},
      {"four lines",
       u"first\r\nsecond\r\n\r\nfourth",
       {">first", ">second", ">", ">fourth"},
       kWineKeepsNone},
      {"ending in CR LF", u"a\r\n", {">a", ">"}, kWineKeepsNone},
      {"only CR LF", u"\r\n", {">", ">"}, kWineKeepsNone},
      {"line beginning with >", u"a\r\n>b", {">a", ">>b"}, kWineKeepsNone},
      {"Japanese with trail bytes 5C", u"表\r\nソ", {">" + kHyou, ">" + kSo}, kWineKeepsNone},
      {"a line holding =",
       u"k=v\r\nw",
       {">k=v", ">w"},
       OnWine<MultiLineStored>{{{">k=v"}, u"k=v"}, kWineDropsLinesWithoutEquals}},
  };
  int index = 0;
  for (const auto& c : cases) {
    // Every row gets a section of its own, M0, M1 and so on, so that no row reads lines left by an
    // earlier one.
    std::string section = "M" + std::to_string(index++);
    std::u16string strSection(section.begin(), section.end());
    const MultiLineStored stored =
        ExpectedOf(GetParam(), MultiLineStored{c.lines, c.strValue}, c.onWine);
    // True is expected on Wine too, where lines are dropped, so the result does not prove that the
    // text was kept.
    EXPECT_TRUE(ini_.SetMultiLine(strSection, c.strValue)) << c.name;
    EXPECT_EQ(LinesOf(section), stored.lines) << c.name << WhyOf(GetParam(), c.onWine);
    EXPECT_EQ(ini_.GetMultiLine(strSection), stored.text) << c.name << WhyOf(GetParam(), c.onWine);
  }
}

TEST_P(IniSections, SetMultiLineReplacesEveryLineOfTheSection) {
  // Two of the old lines have no > in front, which shows that the whole section is replaced and
  // not just its multi-line part.
  Seed("M", {"x=1", "y=2", ">old"});
  EXPECT_TRUE(ini_.SetMultiLine(u"M", u"a\r\nb"));
  // Wine drops the new lines as well, but the old ones still go.
  const std::optional<OnWine<Lines>> onWine{{{}, kWineDropsLinesWithoutEquals}};
  EXPECT_EQ(LinesOf("M"), ExpectedOf(GetParam(), Lines{">a", ">b"}, onWine))
      << WhyOf(GetParam(), onWine);
}

TEST_P(IniSections, SetMultiLineOfTheEmptyTextWritesNothing) {
  ASSERT_TRUE(ini_.SetMultiLine(u"M", u"kept\r\ntext"));
  const std::string before = Snapshot();
  // Two effects are ruled out: clearing a section that holds text, and creating one that does not
  // exist. The snapshot below covers both.
  EXPECT_FALSE(ini_.SetMultiLine(u"M", u""));
  EXPECT_FALSE(ini_.SetMultiLine(u"New", u""));
  EXPECT_EQ(Snapshot(), before);
  // On Wine the text was never kept; what is there (nothing) still stays.
  const std::optional<OnWine<std::u16string>> onWine{{u"", kWineDropsLinesWithoutEquals}};
  EXPECT_EQ(ini_.GetMultiLine(u"M"),
            ExpectedOf(GetParam(), std::u16string(u"kept\r\ntext"), onWine))
      << WhyOf(GetParam(), onWine);
}

struct GetMultiLineCase {
  const char* name;
  Lines lines;  // none: the section is missing
  std::u16string expected;
};

TEST_P(IniSections, GetMultiLineStopsInFrontOfTheFirstLaterLineWithoutPrefix) {
  // The first line loses its first character whatever that is, so "x=1" reads as "=1" and "flag"
  // as "lag". Later lines must begin with >, and the first that does not ends the text: ">a",
  // "x=1", ">b" gives "a". A lone > and a missing section both read as the empty text.
  const GetMultiLineCase cases[] = {
      {"missing section", {}, u""},
      {"a lone >", {">"}, u""},
      {"a line without > in the middle", {">a", "x=1", ">b"}, u"a"},
      {"a first line without >", {"x=1", ">b"}, u"=1\r\nb"},
      {"a first line without anything to drop but its first character", {"flag"}, u"lag"},
  };
  int index = 0;
  for (const auto& c : cases) {
    std::string section = "G" + std::to_string(index++);
    // Seeding is skipped for a row without lines, which leaves its section missing.
    if (!c.lines.empty()) Seed(section, c.lines);
    EXPECT_EQ(ini_.GetMultiLine(std::u16string(section.begin(), section.end())), c.expected)
        << c.name;
  }
}

// Runs the tests above once for each store kind. The alias IniSections gives this file its own
// suite name over the shared fixture.
INSTANTIATE_TEST_SUITE_P(Stores, IniSections, ::testing::ValuesIn(StoreKinds()), StoreKindName);

}  // namespace
}  // namespace velmora::test
