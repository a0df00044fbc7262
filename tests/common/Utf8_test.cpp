// The UTF-8 converter: valid UTF-8 both ways, and bytes that are not UTF-8 carried as the lone
// surrogates U+DC80 to U+DCFF so that every byte string comes back as the same bytes.
#include "platform/common/Utf8.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/Cp932Mapping.h"

namespace velmora::text {
namespace {

using test::Hex;

struct Decoding {
  // Printed with a failure, as the hex of two short texts hardly tells which case it came from.
  const char* name;
  std::string bytes;
  std::u16string text;
};

TEST(Utf8, DecodesValidUtf8AndCarriesEveryOtherByteAsItsEscape) {
  using namespace std::string_literals;
  // The s suffix keeps the NUL in the first case: "a\0b"s has three characters, while a plain
  // literal would end at the NUL.
  const Decoding cases[] = {
      {"ASCII and NUL", "a\0b"s, u"a\0b"s},
      {"two, three and four bytes", "\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80", u"é日\U0001F600"},
      {"the replacement character is a character", "\xEF\xBF\xBD", u"\uFFFD"},
      {"the byte FF", "d/\xFF.txt", u"d/\xDCFF.txt"},
      {"a stray continuation byte", "a\x80z", u"a\xDC80z"},
      {"a lead byte before ASCII", "\xE6x", u"\xDCE6x"},
      {"a sequence cut at the end", "a\xE6\x97", u"a\xDCE6\xDC97"},
      {"an overlong slash", "\xC0\xAF", u"\xDCC0\xDCAF"},
      {"an encoded surrogate, byte by byte", "\xED\xB3\xBF", u"\xDCED\xDCB3\xDCBF"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},
      {"Shift-JIS of 日本", "\x93\xFA\x96\x7B", u"\xDC93\xDCFA\xDC96{"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Hex(FromUtf8(c.bytes)), Hex(c.text)) << c.name;
    // The way back starts from the decoded text, so it also proves that nothing was lost: E6 78
    // decodes to U+DCE6 and x, and these must encode to E6 78 again.
    EXPECT_EQ(Hex(ToUtf8(FromUtf8(c.bytes))), Hex(c.bytes)) << c.name;
  }
}

// These texts need not come from FromUtf8, so they are checked in one direction only. U+DC7F, for
// one, becomes EF BF BD, which decodes to U+FFFD and not to U+DC7F.
struct Encoding {
  const char* name;
  std::u16string text;
  std::string bytes;
};

TEST(Utf8, EncodesByteEscapesAsTheirBytesAndOtherLoneSurrogatesAsTheReplacement) {
  // In the pair, U+DC80 belongs to the high surrogate before it and is no escape: 0x10000 + 0x80
  // is U+10080, the bytes F0 90 82 80.
  const Encoding cases[] = {
      {"first and last escape", u"\xDC80\xDCFF", "\x80\xFF"},
      {"below the escapes", u"a\xDC7F", "a\xEF\xBF\xBD"},
      {"above the escapes", u"\xDD00", "\xEF\xBF\xBD"},
      {"lone high surrogate", u"\xD800z", "\xEF\xBF\xBDz"},
      {"a pair whose low half lies in the escapes", u"\xD800\xDC80", "\xF0\x90\x82\x80"},
      {"escapes that spell UTF-8 decode as that character", u"\xDCC3\xDCA9", "\xC3\xA9"},
  };
  for (const auto& c : cases) EXPECT_EQ(Hex(ToUtf8(c.text)), Hex(c.bytes)) << c.name;
}

TEST(Utf8, EveryShortByteStringAndRandomOnesComeBackAsTheSameBytes) {
  // All 65536 strings of two bytes: every lead byte followed by a right or a wrong byte, and
  // three- and four-byte sequences cut short by the end.
  for (unsigned first = 0; first < 256; ++first) {
    for (unsigned second = 0; second < 256; ++second) {
      const std::string bytes{static_cast<char>(first), static_cast<char>(second)};
      ASSERT_EQ(Hex(ToUtf8(FromUtf8(bytes))), Hex(bytes));
    }
  }
  // The fixed seed makes a failure repeatable with the same library.
  std::mt19937 random(23);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 20000; ++round) {
    // The lengths run from 1 to 12 in turn, so complete sequences of three and four bytes can come
    // up as well.
    std::string bytes(static_cast<size_t>(1 + round % 12), '\0');
    for (char& b : bytes) b = static_cast<char>(byte(random));
    ASSERT_EQ(Hex(ToUtf8(FromUtf8(bytes))), Hex(bytes));
  }
}

struct Escaped {
  const char* name;
  std::u16string text;
  bool escaped;
};

TEST(Utf8, TellsATextThatHoldsAByteEscape) {
  const Escaped cases[] = {
      {"plain text", u"日本語.txt", false},
      {"a decoded byte FF", u"d/\xDCFF.txt", true},
      {"the replacement character", u"\uFFFD", false},
      {"a pair, not an escape", u"\xD800\xDC80", false},
      {"another lone low surrogate", u"\xDC7F", false},
  };
  for (const auto& c : cases) EXPECT_EQ(HasByteEscape(c.text), c.escaped) << c.name;
}

}  // namespace
}  // namespace velmora::text
