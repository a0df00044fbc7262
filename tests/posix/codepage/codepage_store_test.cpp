// Shift-JIS files written for Windows, read with cIni and written back through the Linux store:
// what Windows reads and writes back unchanged keeps its bytes, and what Windows changes changes
// as it does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/posix/codepage/IconvCodePage.h"
#include "platform/posix/store/PosixProfileStore.h"
#include "settings/cIni.h"
#include "support/TempDir.h"

namespace velmora::platform::posix {
namespace {

class Cp932Store : public ::testing::Test {
 protected:
  Cp932Store() {
    platform_.codePage = &codePage_;
    platform_.profile = &store_;
    ini_.SetFileName(codePage_.MultiByteToWideChar(file_.string()));
  }

  // Writes the file, then reads key K of section S with cIni and writes the value back.
  std::string ReadAndWriteBack(const std::string& before) {
    test::WriteFileBytes(file_, before);
    ini_.SetSection(u"S");
    const std::u16string value = ini_.GetString(u"K", u"<missing>");
    EXPECT_TRUE(ini_.SetString(u"K", value));
    return test::ReadFileBytes(file_);
  }

  test::TempDir dir_;
  std::filesystem::path file_ = dir_ / "VLM.INI";
  IconvCodePage codePage_{932};
  PosixProfileStore store_{codePage_};
  Platform platform_;
  cIni ini_{platform_};
};

TEST_F(Cp932Store, AValueReadAndWrittenBackKeepsTheBytesWindowsKeeps) {
  struct Case {
    const char* name;
    std::string value;
  };
  const Case cases[] = {
      {"single-byte extras", "\x80\xA0\xFD\xFE\xFF"},
      {"Japanese with trail bytes 5C and 7C", "\x95\x5C\x8E\x7C\x83\x5C"},
      {"NEC row 13 and IBM extensions", "\x87\x40\x87\x54\xFA\x40\xFC\x4B"},
      {"user-defined area", "\xF0\x40\xF5\x9F\xF9\xFC"},
      // Bytes of other code pages that a Japanese system reads as 932 characters.
      {"Korean text", "\xC7\xD1\xB1\xB9"},
      {"Cyrillic text that ends on a whole pair", "\xCF\xF0\xE8\xE2\xE5"},
      {"half-width katakana and ASCII", "\xB1\xB2 abc \xDF"},
  };
  for (const auto& c : cases) {
    const std::string file = "[S]\r\nK=" + c.value + "\r\nL=1\r\n";
    EXPECT_EQ(ReadAndWriteBack(file), file) << c.name;
  }
}

TEST_F(Cp932Store, AValueWindowsChangesIsWrittenBackAsWindowsWritesIt) {
  struct Case {
    const char* name;
    std::string value;
    std::string writtenBack;
  };
  const Case cases[] = {
      {"unassigned pair becomes the default character", "a\xEC\xE5z", "a\x81\x45z"},
      {"lead byte takes a byte that cannot be a trail", "\xB1\xE2(x", "\xB1\x81\x45x"},
      {"lone lead byte at the end", "ab\x95", "ab\x81\x45"},
      {"Cyrillic text that ends in a lead byte", "\xCF\xF0\xE8\xE2\xE5\xF2",
       "\xCF\xF0\xE8\xE2\xE5\x81\x45"},
      {"NEC-selected code becomes the IBM code", "\xED\x40\xEE\xEF", "\xFA\x5C\xFA\x40"},
      {"NEC row 13 duplicate becomes the JIS code", "\x87\x90", "\x81\xE0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadAndWriteBack("[S]\r\nK=" + c.value + "\r\nL=1\r\n"),
              "[S]\r\nK=" + c.writtenBack + "\r\nL=1\r\n")
        << c.name;
  }
}

TEST_F(Cp932Store, ASectionNameWithSingleByteExtrasIsFoundAgain) {
  // A name listed by GetAllSection names the same section when it is written to.
  test::WriteFileBytes(file_, "[\x80\xA0\xFD]\r\nA=1\r\n");
  std::vector<std::u16string> names;
  ASSERT_EQ(ini_.GetAllSection(names), 1);
  ini_.SetSection(names[0]);
  ASSERT_TRUE(ini_.SetString(u"B", u"2"));
  EXPECT_EQ(test::ReadFileBytes(file_), "[\x80\xA0\xFD]\r\nA=1\r\nB=2\r\n");
}

}  // namespace
}  // namespace velmora::platform::posix
