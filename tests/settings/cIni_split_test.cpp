// The list splitters behind cIni's list reads: NUL-separated lists into arrays, lines into
// key/value tables.
#include <gtest/gtest.h>

#include <string>

#include "settings/cIni.h"

namespace velmora::detail {
namespace {

using namespace std::string_literals;
using Texts = std::vector<std::u16string>;

struct SplitCase {
  const char* name;
  std::u16string text;
  int32_t count;
  Texts array;  // afterwards, starting from {"old", "content", "here"}
};

TEST(SplitNullList, SplitsTheListInFrontOfTheFirstDoubleNul) {
  const Texts old{u"old", u"content", u"here"};
  // The list is cut at the first two NULs in a row, then split at single ones. In "\0a\0\0" that
  // pair comes after the a, leaving an empty entry and "a". Without such a pair nothing is taken,
  // even from "a\0b\0".
  const SplitCase cases[] = {
      {"two entries", u"a\0b\0\0"s, 2, {u"a", u"b"}},
      {"one entry replaces a longer array", u"a\0\0"s, 1, {u"a"}},
      {"the rest of a buffer is ignored", u"a\0\0b\0\0"s, 1, {u"a"}},
      {"an empty first entry", u"\0a\0\0"s, 2, {u"", u"a"}},
      {"Japanese entries", u"表示\0ｴ=ソ\0\0\0\0"s, 2, {u"表示", u"ｴ=ソ"}},
      {"the empty list", u"\0\0"s, 0, old},
      {"the empty list in front of more", u"\0\0a\0\0"s, 0, old},
      {"no two NULs in a row", u"a\0b\0"s, 0, old},
      {"no NUL at all", u"ab", 0, old},
      {"the empty text", u"", 0, old},
  };
  for (const auto& c : cases) {
    // Starting from old content shows that a filled list replaces the array, while a count of 0
    // leaves it alone.
    Texts array = old;
    EXPECT_EQ(SplitNullList(array, c.text), c.count) << c.name;
    EXPECT_EQ(array, c.array) << c.name;
  }
}

TEST(SplitKeyValuePairs, SplitsEachLineAtItsFirstEqualsWithoutTrimming) {
  const Texts lines{u"a=1", u"flag", u"=x", u"a=b=c", u"k=", u" sp = v ", u"表=ソ", u""};
  // Both columns get an entry for every line, the empty last one included, so eight lines give
  // eight keys and eight values.
  auto table = SplitKeyValuePairs(lines);
  EXPECT_EQ(table[0], (Texts{u"a", u"flag", u"", u"a", u"k", u" sp ", u"表", u""}));
  EXPECT_EQ(table[1], (Texts{u"1", u"", u"x", u"b=c", u"", u" v ", u"ソ", u""}));
  // The input must come through unchanged, as callers may still use the lines.
  EXPECT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[3], u"a=b=c");
}

TEST(SplitKeyValuePairs, GivesAnEmptyTableForNoLines) {
  auto table = SplitKeyValuePairs({});
  EXPECT_TRUE(table[0].empty());
  EXPECT_TRUE(table[1].empty());
}

}  // namespace
}  // namespace velmora::detail
