// The Linux code page: Shift-JIS (code page 932 as Windows converts it, every byte and pair
// against the checked-in mapping) and UTF-8 in both directions, the default and replacement
// characters, NULs kept, and the locale's character set.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/posix/codepage/IconvCodePage.h"
#include "support/Cp932Mapping.h"

namespace velmora::platform::posix {
namespace {

using test::Hex;

// Texts that convert to bytes and back unchanged.
struct RoundTrip {
  const char* name;
  UINT codePage;
  std::u16string text;
  std::string bytes;
};

TEST(IconvCodePage, ConvertsBothWaysExactly) {
  using namespace std::string_literals;
  const RoundTrip cases[] = {
      {"empty", 932, u"", ""},
      {"ascii with backslash and tilde", 932, u"C:\\a~b", "C:\\a~b"},
      {"trail byte 5C", 932, u"表", "\x95\x5C"},
      {"trail byte 5C before ASCII", 932, u"表\\x", "\x95\x5C\x5Cx"},
      {"kanji and kana", 932, u"日本語のテキスト",
       "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x65\x83\x4C\x83\x58\x83\x67"},
      {"half-width katakana", 932, u"ｴｱ", "\xB4\xB1"},
      {"half-width katakana before ASCII", 932, u"ｴZ", "\xB4Z"},
      {"Windows mapping of wave dash and minus", 932, u"～－", "\x81\x60\x81\x7C"},
      {"NULs kept", 932, u"a\0表\0\0"s, "a\0\x95\x5C\0\0"s},
      {"only NULs", 932, u"\0\0\0"s, "\0\0\0"s},
      {"UTF-8 Japanese", 65001, u"日本\0語"s, "\xE6\x97\xA5\xE6\x9C\xAC\0\xE8\xAA\x9E"s},
      {"UTF-8 outside the BMP", 65001, u"a\U0001F600", "a\xF0\x9F\x98\x80"},
      {"Latin-1 code page", 1252, u"café", "caf\xE9"},
  };
  for (const auto& c : cases) {
    IconvCodePage codePage(c.codePage);
    EXPECT_EQ(Hex(codePage.WideCharToMultiByte(c.text)), Hex(c.bytes)) << c.name;
    EXPECT_EQ(Hex(codePage.MultiByteToWideChar(c.bytes)), Hex(c.text)) << c.name;
  }
}

// Texts that the code page cannot hold one to one.
struct OneWay {
  const char* name;
  UINT codePage;
  std::u16string text;
  std::string bytes;
};

TEST(IconvCodePage, WritesTheDefaultCharacterForEachCharacterItCannotHold) {
  using namespace std::string_literals;
  const OneWay cases[] = {
      {"one character", 932, u"a\u00E9b", "a?b"},
      {"several in a row, then Japanese", 932, u"\u00E9\u0101表", "??\x95\x5C"},
      {"a character outside the BMP is one character", 932, u"x\U0001F600y", "x?y"},
      {"lone high surrogate at the end", 65001, u"a\xD800"s, "a?"},
      {"lone low surrogate in the middle", 65001, u"a\xDC00z"s, "a?z"},
      {"NULs around it kept", 1252, u"\0\u3042\0"s, "\0?\0"s},
  };
  for (const auto& c : cases) {
    IconvCodePage codePage(c.codePage);
    EXPECT_EQ(Hex(codePage.WideCharToMultiByte(c.text)), Hex(c.bytes)) << c.name;
  }
}

// A name that is not UTF-8 (Linux names are bytes) keeps its bytes: each byte that is not part
// of valid UTF-8 reads as the lone surrogate U+DC80 + (byte - 0x80) and writes back as the byte.
TEST(IconvCodePage, CarriesBytesThatAreNotUtf8AsTheirEscapesBothWays) {
  const RoundTrip cases[] = {
      {"stray continuation bytes", 65001, u"\xDC80\xDCBFx", "\x80\xBFx"},
      {"sequence cut at the end", 65001, u"a\xDCE6\xDC97", "a\xE6\x97"},
      {"the byte FF in a name", 65001, u"d/\xDCFF.txt", "d/\xFF.txt"},
      {"Shift-JIS bytes among UTF-8", 65001, u"日\xDC93\xDCFA{", "\xE6\x97\xA5\x93\xFA{"},
      {"an encoded surrogate, byte by byte", 65001, u"\xDCED\xDCB3\xDCBF", "\xED\xB3\xBF"},
  };
  for (const auto& c : cases) {
    IconvCodePage codePage(c.codePage);
    EXPECT_EQ(Hex(codePage.MultiByteToWideChar(c.bytes)), Hex(c.text)) << c.name;
    EXPECT_EQ(Hex(codePage.WideCharToMultiByte(c.text)), Hex(c.bytes)) << c.name;
  }
  // Other code pages read what they cannot as before, and lack the escapes.
  IconvCodePage latin(1252);
  EXPECT_EQ(Hex(latin.WideCharToMultiByte(u"\xDCFF")), Hex("?"));
  IconvCodePage shiftJis(932);
  EXPECT_EQ(Hex(shiftJis.WideCharToMultiByte(u"a\xDCFF")), Hex("a?"));
}

TEST(Cp932, ReadsEveryByteAndEveryPairAsTheMappingSays) {
  const test::Cp932Mapping& mapping = test::Cp932();
  int leads = 0;
  for (unsigned byte = 0; byte < 256; ++byte)
    leads += mapping.IsLead(static_cast<unsigned char>(byte));
  ASSERT_EQ(leads, 60);
  ASSERT_EQ(mapping.pairs.size(), 9604u);  // 7,724 characters and 1,880 user-defined ones
  IconvCodePage codePage(932);
  test::Mismatches mismatches;
  for (unsigned first = 0; first < 256; ++first) {
    const std::string one(1, static_cast<char>(first));
    mismatches.Check(Hex(one), Hex(codePage.MultiByteToWideChar(one)), Hex(mapping.Read(one)));
    for (unsigned second = 0; second < 256; ++second) {
      const std::string two{static_cast<char>(first), static_cast<char>(second)};
      mismatches.Check(Hex(two), Hex(codePage.MultiByteToWideChar(two)), Hex(mapping.Read(two)));
    }
  }
  EXPECT_EQ(mismatches.count(), 0) << mismatches.first();
}

TEST(Cp932, WritesEveryCharacterAsTheMappingSays) {
  const test::Cp932Mapping& mapping = test::Cp932();
  IconvCodePage codePage(932);
  test::Mismatches mismatches;
  for (unsigned unit = 0; unit < 0x10000; ++unit) {
    const std::u16string text(1, static_cast<char16_t>(unit));
    // A lone surrogate is a character the code page lacks.
    const std::string expected = unit >= 0xD800 && unit < 0xE000 ? "?" : mapping.written[unit];
    mismatches.Check(Hex(text), Hex(codePage.WideCharToMultiByte(text)), Hex(expected));
  }
  EXPECT_EQ(mismatches.count(), 0) << mismatches.first();
}

TEST(Cp932, ReadsAsWindowsDoesWhereItsRulesMatter) {
  IconvCodePage codePage(932);
  for (const auto& c : test::Cp932ReadCases()) {
    EXPECT_EQ(Hex(codePage.MultiByteToWideChar(c.bytes)), Hex(c.text)) << c.name;
  }
}

TEST(Cp932, WritesAsWindowsDoesACharacterWithSeveralCodesOrNone) {
  IconvCodePage codePage(932);
  for (const auto& c : test::Cp932WriteCases()) {
    EXPECT_EQ(Hex(codePage.WideCharToMultiByte(c.text)), Hex(c.bytes)) << c.name;
  }
}

TEST(Cp932, WritesBackExactlyTheByteSequencesThatWindowsDoes) {
  const std::vector<std::string> codes = test::Cp932().RoundTripCodes();
  const std::unordered_set<std::string> isCode(codes.begin(), codes.end());
  IconvCodePage codePage(932);
  auto roundTrip = [&](const std::string& bytes) {
    return codePage.WideCharToMultiByte(codePage.MultiByteToWideChar(bytes));
  };
  // Every sequence of one or two bytes comes back unchanged exactly when it is one or two
  // characters of such codes: a lead byte without a trail, an unassigned pair and a pair read
  // only come back as other bytes.
  for (unsigned first = 0; first < 256; ++first) {
    for (int length = 1; length <= 2; ++length) {
      for (unsigned second = 0; second < (length == 1 ? 1u : 256u); ++second) {
        std::string bytes(1, static_cast<char>(first));
        if (length == 2) bytes += static_cast<char>(second);
        const bool windowsKeeps =
            isCode.count(bytes) != 0 || (length == 2 && isCode.count(bytes.substr(0, 1)) != 0 &&
                                         isCode.count(bytes.substr(1)) != 0);
        ASSERT_EQ(roundTrip(bytes) == bytes, windowsKeeps) << Hex(bytes);
      }
    }
  }
  // All codes in a row, and random texts of them among ASCII runs of every length.
  std::string all;
  for (const auto& code : codes) all += code;
  EXPECT_EQ(roundTrip(all), all);
  std::mt19937 rng(932);
  for (int text = 0; text < 2000; ++text) {
    std::string bytes;
    const int pieces = static_cast<int>(rng() % 40);
    for (int piece = 0; piece < pieces; ++piece) {
      if (rng() % 3 == 0) {
        bytes += std::string(rng() % 20, static_cast<char>('!' + rng() % 90));
      } else {
        bytes += codes[rng() % codes.size()];
      }
    }
    ASSERT_EQ(Hex(roundTrip(bytes)), Hex(bytes));
  }
}

TEST(IconvCodePage, ConvertsAWholeListBufferKeepingItsLength) {
  // The shape of a list read: a few entries, then the rest of 32,767 NUL bytes.
  IconvCodePage codePage(932);
  std::string buffer(32767, '\0');
  const std::string entries = std::string("A=\x95\x5C\0B=\xB4\0", 8);
  buffer.replace(0, entries.size(), entries);
  std::u16string text = codePage.MultiByteToWideChar(buffer);
  ASSERT_EQ(text.size(), 32767u - 1);  // one double-byte character
  EXPECT_EQ(text.substr(0, 7), (std::u16string{u"A=表\0B=ｴ", 7}));
  EXPECT_EQ(text.find_first_not_of(u'\0', 7), std::u16string::npos);
  EXPECT_EQ(codePage.WideCharToMultiByte(text), buffer);
}

TEST(IconvCodePage, FindsNonAsciiCharactersAtEveryOffsetOfALongAsciiRun) {
  // ASCII is copied in blocks: a character that needs iconv is found wherever it stands.
  struct Probe {
    const char* name;
    std::u16string text;
    std::string bytes;
  };
  const Probe probes[] = {
      {"kanji with trail byte 5C", u"表", "\x95\x5C"},
      {"half-width katakana", u"ｴ", "\xB4"},
      {"U+0100, whose low byte is 00", u"\u0100", "?"},
      {"U+00E9, whose high byte is 00", u"\u00E9", "?"},
  };
  IconvCodePage codePage(932);
  for (const auto& probe : probes) {
    for (size_t prefix = 0; prefix <= 20; ++prefix) {
      const std::u16string text = std::u16string(prefix, u'a') + probe.text + u"\\bc";
      const std::string bytes = std::string(prefix, 'a') + probe.bytes + "\\bc";
      EXPECT_EQ(Hex(codePage.WideCharToMultiByte(text)), Hex(bytes))
          << probe.name << " after " << prefix;
      if (probe.bytes != "?") {
        EXPECT_EQ(Hex(codePage.MultiByteToWideChar(bytes)), Hex(text))
            << probe.name << " after " << prefix;
      }
    }
  }
}

TEST(IconvCodePage, ReportsItsNumberAndRefusesUnknownCodePages) {
  EXPECT_EQ(IconvCodePage(932).GetACP(), 932u);
  EXPECT_EQ(IconvCodePage(65001).GetACP(), 65001u);
  EXPECT_THROW(IconvCodePage(7), std::invalid_argument);
}

TEST(IconvCodePage, DefaultFollowsTheLocaleCharacterSet) {
  // A C or ASCII locale stands for UTF-8; a Japanese UTF-8 locale is UTF-8 too. The locale is
  // read from the environment at construction and the global locale stays as it was.
  struct Case {
    const char* name;
    const char* lcAll;
    UINT expected;
  };
  const Case cases[] = {
      {"C", "C", 65001}, {"POSIX", "POSIX", 65001}, {"C.UTF-8", "C.UTF-8", 65001}};
  const std::string globalBefore = setlocale(LC_CTYPE, nullptr);
  const char* saved = std::getenv("LC_ALL");
  std::string savedValue = saved ? saved : "";
  for (const auto& c : cases) {
    setenv("LC_ALL", c.lcAll, 1);
    IconvCodePage codePage;
    EXPECT_EQ(codePage.GetACP(), c.expected) << c.name;
    EXPECT_EQ(codePage.WideCharToMultiByte(u"日"), "\xE6\x97\xA5") << c.name;
    EXPECT_EQ(setlocale(LC_CTYPE, nullptr), globalBefore) << c.name;
  }
  if (saved) {
    setenv("LC_ALL", savedValue.c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }
}

}  // namespace
}  // namespace velmora::platform::posix
