// cIni's store calls: one call per operation with the exact arguments as Shift-JIS bytes, the
// 32,767-byte buffers (NULs for the lists), Booleans from the store's result, services read
// at call time.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "fakes/FakeProfileStore.h"
#include "platform/posix/IconvCodePage.h"
#include "settings/cIni.h"

namespace velmora {
namespace {

using namespace std::string_literals;
using fakes::ProfileCall;
using Texts = std::vector<std::optional<std::string>>;

// Bytes with NULs and high bytes spelled out, so a mismatch is readable.
std::string Show(const std::optional<std::string>& bytes) {
  // Written without quotes, a null argument stays apart from an empty text, which prints as a pair
  // of quotes. DeleteKey and SetString of the empty text differ in nothing but that argument.
  if (!bytes) return "null";
  std::string out = "\"";
  // The byte is unsigned so that a high one gives a usable digit index: 0x95 splits into 9 and 5
  // and prints as \x95. A signed char would shift to a negative index.
  for (unsigned char b : *bytes) {
    if (b >= 0x20 && b < 0x7F) {
      out += static_cast<char>(b);
    } else {
      static constexpr char kDigits[] = "0123456789ABCDEF";
      out += "\\x";
      out += kDigits[b >> 4];
      out += kDigits[b & 15];
    }
  }
  return out + "\"";
}

// The separator depends on what has been joined so far, which works because even an empty text
// shows as two quotes, so the result is non-empty after the first entry.
std::string Show(const Texts& texts) {
  std::string out;
  for (const auto& text : texts) out += (out.empty() ? "" : ", ") + Show(text);
  return out;
}

// Shift-JIS bytes of the names the fixture uses.
const std::string kFile = "\x90\xDD\x92\xE8.INI";  // 設定.INI
const std::string kSection = "\x95\x5C\x8E\xA6";   // 表示
const std::string kOther = "\x91\xBC";             // 他

class IniCalls : public ::testing::Test {
 protected:
  IniCalls() {
    ini_.SetFileName(u"設定.INI");
    ini_.SetSection(u"表示");
  }

  platform::posix::IconvCodePage codePage_{932};
  fakes::FakeProfileStore store_;
  // Holds plain pointers to the two members above and is handed to ini_ below. Members are
  // constructed in the order of their declaration, so this order has to stay. The last test swaps
  // these pointers and expects ini_ to follow.
  platform::Platform platform_{&store_, &codePage_};
  cIni ini_{platform_};
};

struct CallCase {
  const char* name;
  std::function<void(cIni&)> action;
  const char* function;
  Texts texts;
  bool buffered = false;    // hands over a buffer of 32767 bytes
  bool listBuffer = false;  // that buffer holds only NULs on entry
  // Compared for every row, so calls that take no number must have left it at 0 in the fake's
  // record.
  int32_t nDefault = 0;
};

TEST_F(IniCalls, EachOperationIsOneStoreCallWithItsArgumentsInTheCodePage) {
  // Output arguments for the list reads, captured by reference in the table below. Their contents
  // are not checked here, just the calls.
  std::vector<std::u16string> lines{u"keep"};
  std::array<std::vector<std::u16string>, 2> table;
  // Lists with NULs inside carry the s suffix, since a text built from a bare literal would end at
  // the first NUL. In the first SetMultiLine row the text splits at CR LF pairs alone: 表, an empty
  // line, and "b\rc\n" with its lone CR and LF still inside. Each part gets a > in front and a NUL
  // behind, and one more NUL closes the list.
  const CallCase cases[] = {
      {"GetString",
       [](cIni& ini) { ini.GetString(u"キー", u"既定"); },
       "GetPrivateProfileStringA",
       {kSection, "\x83\x4C\x81\x5B", "\x8A\xF9\x92\xE8", kFile},
       true},
      {"GetString without a default passes the empty text",
       [](cIni& ini) { ini.GetString(u"k"); },
       "GetPrivateProfileStringA",
       {kSection, "k", "", kFile},
       true},
      {"GetValue widens the default with its sign",
       [](cIni& ini) { ini.GetValue(u"k", -2); },
       "GetPrivateProfileIntA",
       {kSection, "k", kFile},
       false,
       false,
       -2},
      {"GetValue's smallest default",
       [](cIni& ini) { ini.GetValue(u"k", -32768); },
       "GetPrivateProfileIntA",
       {kSection, "k", kFile},
       false,
       false,
       -32768},
      {"GetValue without a default",
       [](cIni& ini) { ini.GetValue(u"k"); },
       "GetPrivateProfileIntA",
       {kSection, "k", kFile}},
      {"SetString",
       [](cIni& ini) { ini.SetString(u"k", u"値"); },
       "WritePrivateProfileStringA",
       {kSection, "k", "\x92\x6C", kFile}},
      {"SetString of the empty text is no deletion",
       [](cIni& ini) { ini.SetString(u"k", u""); },
       "WritePrivateProfileStringA",
       {kSection, "k", "", kFile}},
      {"SetValue negative",
       [](cIni& ini) { ini.SetValue(u"k", -12); },
       "WritePrivateProfileStringA",
       {kSection, "k", "-12", kFile}},
      {"SetValue zero",
       [](cIni& ini) { ini.SetValue(u"k", 0); },
       "WritePrivateProfileStringA",
       {kSection, "k", "0", kFile}},
      {"SetValue smallest",
       [](cIni& ini) { ini.SetValue(u"k", std::numeric_limits<int32_t>::min()); },
       "WritePrivateProfileStringA",
       {kSection, "k", "-2147483648", kFile}},
      {"SetValue largest",
       [](cIni& ini) { ini.SetValue(u"k", std::numeric_limits<int32_t>::max()); },
       "WritePrivateProfileStringA",
       {kSection, "k", "2147483647", kFile}},
      {"SetAllKey hands over the list with its NULs",
       [](cIni& ini) { ini.SetAllKey(u"a=1\0表=\0flag\0\0"s); },
       "WritePrivateProfileSectionA",
       {kSection, "a=1\0\x95\x5C=\0flag\0\0"s, kFile}},
      {"DeleteKey passes a null value",
       [](cIni& ini) { ini.DeleteKey(u"k"); },
       "WritePrivateProfileStringA",
       {kSection, "k", std::nullopt, kFile}},
      {"DeleteSection passes a null key and value",
       [](cIni& ini) { ini.DeleteSection(); },
       "WritePrivateProfileStringA",
       {kSection, std::nullopt, std::nullopt, kFile}},
      {"GetAllSection",
       [&](cIni& ini) { ini.GetAllSection(lines); },
       "GetPrivateProfileSectionNamesA",
       {kFile},
       true,
       true},
      {"GetProfileSection names its section",
       [](cIni& ini) { ini.GetProfileSection(u"他"); },
       "GetPrivateProfileSectionA",
       {kOther, kFile},
       true,
       true},
      {"GetAllKey reads Section",
       [&](cIni& ini) { ini.GetAllKey(lines); },
       "GetPrivateProfileSectionA",
       {kSection, kFile},
       true,
       true},
      {"GetAllKeyEx reads Section once",
       [&](cIni& ini) { ini.GetAllKeyEx(table); },
       "GetPrivateProfileSectionA",
       {kSection, kFile},
       true,
       true},
      {"GetMultiLine names its section",
       [](cIni& ini) { ini.GetMultiLine(u"他"); },
       "GetPrivateProfileSectionA",
       {kOther, kFile},
       true,
       true},
      {"SetMultiLine writes one > line per text line",
       [](cIni& ini) { ini.SetMultiLine(u"他", u"表\r\n\r\nb\rc\n"); },
       "WritePrivateProfileSectionA",
       {kOther, ">\x95\x5C\0>\0>b\rc\n\0\0"s, kFile}},
      {"SetMultiLine of a text ending in CR LF",
       [](cIni& ini) { ini.SetMultiLine(u"他", u"a\r\n"); },
       "WritePrivateProfileSectionA",
       {kOther, ">a\0>\0\0"s, kFile}},
  };
  for (const auto& c : cases) {
    // The rows share one store and one ini_, so the record is emptied to make the count below that
    // of this action alone.
    store_.ClearCalls();
    c.action(ini_);
    // Has to stop the test, since the next line takes the first call and there may be none.
    ASSERT_EQ(store_.calls().size(), 1u) << c.name;
    const ProfileCall& call = store_.calls()[0];
    EXPECT_EQ(call.function, c.function) << c.name;
    // Comparing the shown forms loses nothing that matters here, as null and empty print
    // differently, and a mismatch in NULs or high bytes can be read in the failure message.
    EXPECT_EQ(Show(call.texts), Show(c.texts)) << c.name;
    EXPECT_EQ(call.nSize, c.buffered ? 32767u : 0u) << c.name;
    // Checked for the list reads alone. The GetString rows pass a buffer of the same size, but
    // what it holds on entry is left open.
    if (c.listBuffer) {
      EXPECT_TRUE(call.bufferAllNul) << c.name;
    }
    EXPECT_EQ(call.nDefault, c.nDefault) << c.name;
  }
  // Several rows name 他 as their section, so this shows that none of them left it behind in the
  // property.
  EXPECT_EQ(ini_.Section(), u"表示");
}

// The false comes from cIni itself, as the store is not reached. The empty record also shows that
// setting the file name and section in the fixture calls nothing.
TEST_F(IniCalls, SetMultiLineOfTheEmptyTextCallsNothing) {
  EXPECT_FALSE(ini_.SetMultiLine(u"他", u""));
  EXPECT_TRUE(store_.calls().empty());
}

TEST_F(IniCalls, PropertiesStartEmptyAndKeepWhatTheyAreGiven) {
  // A new instance is needed because the fixture has already given ini_ its names. The blanks at
  // both ends must survive, so neither setter may trim.
  cIni fresh(platform_);
  EXPECT_EQ(fresh.FileName(), u"");
  EXPECT_EQ(fresh.Section(), u"");
  fresh.SetFileName(u"  a b.ini ");
  fresh.SetSection(u" 表 ");
  EXPECT_EQ(fresh.FileName(), u"  a b.ini ");
  EXPECT_EQ(fresh.Section(), u" 表 ");
  EXPECT_TRUE(store_.calls().empty());
}

TEST_F(IniCalls, WritesAreTrueExactlyWhenTheStoreReturnsNonzero) {
  struct Write {
    const char* name;
    std::function<bool(cIni&)> action;
  };
  // The multi-line text is not empty on purpose: an empty one returns false without a store call,
  // whatever result is set.
  const Write writes[] = {
      {"SetString", [](cIni& ini) { return ini.SetString(u"k", u"v"); }},
      {"SetValue", [](cIni& ini) { return ini.SetValue(u"k", 1); }},
      {"SetAllKey", [](cIni& ini) { return ini.SetAllKey(u"a=1\0\0"s); }},
      {"DeleteKey", [](cIni& ini) { return ini.DeleteKey(u"k"); }},
      {"DeleteSection", [](cIni& ini) { return ini.DeleteSection(); }},
      {"SetMultiLine", [](cIni& ini) { return ini.SetMultiLine(u"m", u"x"); }},
  };
  // 7 and -1 catch a comparison with 1, which would give the right answer for 0 and 1 but call
  // these two results failures.
  for (platform::BOOL result : {0, 1, 7, -1}) {
    store_.SetWriteResult(result);
    for (const auto& write : writes) {
      EXPECT_EQ(write.action(ini_), result != 0) << write.name << " store result " << result;
    }
  }
}

TEST_F(IniCalls, UsesTheServicesInThePlatformAtCallTime) {
  fakes::FakeProfileStore later;
  platform::posix::IconvCodePage utf8(65001);
  // Both services are replaced after ini_ was built and after its names were set, so a pointer
  // copied in the constructor would still lead to store_ and code page 932.
  platform_.profile = &later;
  platform_.codePage = &utf8;
  ini_.SetString(u"キー", u"v");
  EXPECT_TRUE(store_.calls().empty());
  ASSERT_EQ(later.calls().size(), 1u);
  // 表示 and 設定.INI were set while code page 932 was in force, yet arrive as UTF-8. The names are
  // therefore kept as UTF-16 and converted at the call: 表 is E8 A1 A8 here, where the other tests
  // see 95 5C.
  EXPECT_EQ(Show(later.calls()[0].texts),
            Show(Texts{"\xE8\xA1\xA8\xE7\xA4\xBA", "\xE3\x82\xAD\xE3\x83\xBC", "v",
                       "\xE8\xA8\xAD\xE5\xAE\x9A.INI"}));
}

}  // namespace
}  // namespace velmora
