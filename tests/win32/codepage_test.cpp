// The ANSI conversions over the real code page (932 when the tests run in a Japanese locale).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/win32/Win32CodePage.h"

namespace velmora::platform::win32 {
namespace {

class Win32CodePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (codePage_.GetACP() != 932) GTEST_SKIP() << "needs ANSI code page 932, have " << ::GetACP();
  }
  Win32CodePage codePage_;
};

TEST(Win32CodePage, ReportsTheSystemCodePage) {
  EXPECT_EQ(Win32CodePage().GetACP(), ::GetACP());
}

TEST_F(Win32CodePageTest, ConvertsBothWays) {
  struct Case {
    const char* name;
    std::u16string text;
    std::string bytes;
  };
  const Case cases[] = {
      {"ascii", u"C:\\TOOLS\\ED.EXE", "C:\\TOOLS\\ED.EXE"},
      {"kanji", u"通常", "\x92\xCA\x8F\xED"},
      // The trail byte of 表 is a backslash: it must not be split off.
      {"trail byte 0x5C", u"表\\", "\x95\x5C\x5C"},
      {"half-width katakana", u"ｴﾗｰ", "\xB4\xD7\xB0"},
      {"NUL-separated list", std::u16string(u"a\0通\0\0", 5), std::string("a\0\x92\xCA\0\0", 6)},
      {"empty", u"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(codePage_.WideCharToMultiByte(c.text), c.bytes) << c.name;
    EXPECT_EQ(codePage_.MultiByteToWideChar(c.bytes), c.text) << c.name;
  }
}

TEST_F(Win32CodePageTest, UnrepresentableCharactersBecomeTheDefaultCharacter) {
  struct Case {
    const char* name;
    std::u16string text;
    std::string bytes;
  };
  // Best-fit would turn é into e and could so name another file.
  const Case cases[] = {
      {"accented letter", u"caf\u00E9.txt", "caf?.txt"},
      {"hangul", u"\uD55C", "?"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(codePage_.WideCharToMultiByte(c.text), c.bytes) << c.name;
  }
  // A character outside the BMP: one or two default characters, nothing else.
  const std::string emoji = codePage_.WideCharToMultiByte(u"a\U0001F600b");
  EXPECT_TRUE(emoji == "a?b" || emoji == "a??b") << emoji;
}

// As Windows converts them: a pair without a character, or a lead byte without its trail, is the
// code page's default character, and the conversion goes on after the pair.
TEST_F(Win32CodePageTest, InvalidSequencesDecodeAsWindowsDecodesThem) {
  struct Case {
    const char* name;
    std::string bytes;
    std::u16string text;
  };
  const Case cases[] = {
      {"lead byte at the end", "ab\x81", u"ab\u30FB"},
      {"unassigned pair", "\xEC\xE5x", u"\u30FBx"},
      {"lead byte before a byte that is no trail", "\x92\xCA\x81\x7F\x92\xCA", u"通\u30FB通"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(codePage_.MultiByteToWideChar(c.bytes), c.text) << c.name;
  }
}

}  // namespace
}  // namespace velmora::platform::win32
