// The history search's folding: what an input method types finds the entries a user means, and
// the matched part is the right one of the entry's own text.
#include "platform/common/SearchFold.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velmora::searchfold {
namespace {

TEST(SearchFoldTest, TypedTextFindsTheEntryItMeans) {
  struct Case {
    std::string name;
    std::u16string entry, typed;
    std::optional<Span> found;  // in the entry's own units
  };
  const Case cases[] = {
      {"full-width digits find half-width ones", u"/書類/第137回/議事録.txt", u"第１３７回",
       Span{4, 5}},
      {"half-width digits find full-width ones", u"第１３７回.txt", u"137", Span{1, 3}},
      {"full-width Latin, case aside", u"Report.TXT", u"ＲＥＰＯＲＴ．ｔｘｔ", Span{0, 10}},
      {"letter case aside", u"README.md", u"readme", Span{0, 6}},
      {"hiragana finds katakana", u"ガイドライン.pdf", u"がいど", Span{0, 3}},
      {"katakana finds hiragana", u"ひらがな.txt", u"ヒラ", Span{0, 2}},
      {"half-width katakana with voiced marks is one character each", u"ｶﾞｲﾄﾞﾗｲﾝ.pdf", u"ガイド",
       Span{0, 5}},
      {"a semi-voiced mark", u"ﾊﾟｽ.txt", u"パス", Span{0, 3}},
      {"half-width found by half-width", u"x ｶﾞｲﾄﾞ", u"ｲﾄﾞ", Span{4, 3}},
      {"the ideographic space is a space", u"会議 議事録", u"会議　議事", Span{0, 5}},
      {"another number is no match", u"第300回", u"第１３７回", std::nullopt},
      {"a voiced kana is not its plain one", u"ガイド", u"カイ", std::nullopt},
      {"nothing typed matches nothing", u"abc", u"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Span> found = Find(c.entry, c.typed);
    ASSERT_EQ(found.has_value(), c.found.has_value());
    if (found) {
      EXPECT_EQ(found->start, c.found->start);
      EXPECT_EQ(found->length, c.found->length);
    }
  }
}

}  // namespace
}  // namespace velmora::searchfold
