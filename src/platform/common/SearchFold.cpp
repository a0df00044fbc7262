// Folding for the history search (SearchFold.h): a table for the half-width katakana, offsets
// for the rest.
#include "platform/common/SearchFold.h"

#include <array>

namespace velmora::searchfold {

namespace {

// U+FF61 to U+FF9F, the half-width forms, as their full-width katakana and signs.
constexpr std::array<char16_t, 63> kHalfWidth = {
    u'。', u'「', u'」', u'、', u'・', u'ヲ', u'ァ',     u'ィ',    u'ゥ', u'ェ', u'ォ',
    u'ャ', u'ュ', u'ョ', u'ッ', u'ー', u'ア', u'イ',     u'ウ',    u'エ', u'オ', u'カ',
    u'キ', u'ク', u'ケ', u'コ', u'サ', u'シ', u'ス',     u'セ',    u'ソ', u'タ', u'チ',
    u'ツ', u'テ', u'ト', u'ナ', u'ニ', u'ヌ', u'ネ',     u'ノ',    u'ハ', u'ヒ', u'フ',
    u'ヘ', u'ホ', u'マ', u'ミ', u'ム', u'メ', u'モ',     u'ヤ',    u'ユ', u'ヨ', u'ラ',
    u'リ', u'ル', u'レ', u'ロ', u'ワ', u'ン', u'\u3099', u'\u309A'};

constexpr char16_t kHalfVoiced = u'\uFF9E';
constexpr char16_t kHalfSemiVoiced = u'\uFF9F';

// A katakana with the (semi-)voiced mark after it, as the one character it makes; 0 for none.
char16_t Voiced(char16_t base, bool semi) {
  // A voiced kana directly follows its plain one, so plain ones sit at every second code point:
  // from カ U+30AB to チ U+30C1, then again from ツ U+30C4, because the small ッ at U+30C3 shifts the
  // parity.
  const bool kaToTo =
      base >= u'カ' && base <= u'ト' && base != u'ッ' &&
      ((base <= u'チ' && (base - u'カ') % 2 == 0) || (base >= u'ツ' && (base - u'ツ') % 2 == 0));
  // These come in threes, plain, voiced and semi-voiced: ハ U+30CF plus 1 is バ, plus 2 is パ.
  const bool haToHo = base >= u'ハ' && base <= u'ホ' && (base - u'ハ') % 3 == 0;
  if (!semi && kaToTo) return static_cast<char16_t>(base + 1);
  if (haToHo) return static_cast<char16_t>(base + (semi ? 2 : 1));
  if (!semi && base == u'ウ') return u'ヴ';
  return 0;
}

char16_t FoldOne(char16_t c) {
  // Must come before the letter tests, so that a full-width capital is lowered too: U+FF21 becomes
  // U+0041 here and leaves as U+0061.
  if (c >= u'\uFF01' && c <= u'\uFF5E') c = static_cast<char16_t>(c - 0xFEE0);  // full-width
  if (c == u'\u3000') c = u' ';
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 0x20);
  // U+00D7, the multiplication sign, lies among the capitals; adding 0x20 would turn it into the
  // division sign.
  if (c >= u'\u00C0' && c <= u'\u00DE' && c != u'\u00D7') return static_cast<char16_t>(c + 0x20);
  if (c >= u'ぁ' && c <= u'ゖ') return static_cast<char16_t>(c + 0x60);  // hiragana
  if (c == u'ゝ' || c == u'ゞ') return static_cast<char16_t>(c + 0x60);
  if (c >= u'\uFF61' && c <= u'\uFF9F') return kHalfWidth[c - 0xFF61];
  return c;
}

}  // namespace

Folded Fold(std::u16string_view text) {
  Folded folded;
  folded.text.reserve(text.size());
  folded.from.reserve(text.size() + 1);
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = FoldOne(text[i]);
    // Tests the source unit, not the folded one, so a full-width kana never takes in a half-width
    // mark. A mark that joins nothing gets its own turn and folds to U+3099 or U+309A.
    if (i + 1 < text.size() && text[i] >= u'\uFF61' && text[i] <= u'\uFF9D' &&
        (text[i + 1] == kHalfVoiced || text[i + 1] == kHalfSemiVoiced)) {
      if (const char16_t joined = Voiced(c, text[i + 1] == kHalfSemiVoiced)) {
        folded.text.push_back(joined);
        folded.from.push_back(i);
        ++i;
        continue;
      }
    }
    folded.text.push_back(c);
    folded.from.push_back(i);
  }
  folded.from.push_back(text.size());
  return folded;
}

std::optional<Span> Find(std::u16string_view haystack, std::u16string_view needle) {
  const Folded hay = Fold(haystack);
  const std::u16string sought = Fold(needle).text;
  if (sought.empty()) return std::nullopt;
  const size_t at = hay.text.find(sought);
  if (at == std::u16string::npos) return std::nullopt;
  // With "xｶﾞy" and "が" the folded text is "xガy" and from is 0, 1, 3, 4: the match at 1 gives
  // start 1 and length 3 - 1 = 2, mark included. The extra last entry of from keeps this lookup
  // valid for a match at the end.
  const size_t start = hay.from[at];
  return Span{start, hay.from[at + sought.size()] - start};
}

}  // namespace velmora::searchfold
