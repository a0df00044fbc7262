// Per-user settings in the registry under a test root that is removed afterwards.
#include <gtest/gtest.h>
#include <windows.h>

#include <stdexcept>
#include <string>

#include "platform/win32/WideText.h"
#include "platform/win32/Win32UserSettings.h"

namespace velmora::platform::win32 {
namespace {

// Checks that settings saved, read and deleted through settings_ behave as expected in the real
// registry, under HKEY_CURRENT_USER. Each test gets a fresh fixture whose root key carries the
// process id, so test programs running side by side keep apart, and the destructor deletes that
// tree so the next test starts empty. Tests read back through settings_ or, to see the stored form
// itself, through RawValue.
class Win32UserSettingsTest : public ::testing::Test {
 protected:
  Win32UserSettingsTest()
      : root_(u"Software\\VelmoraTests\\" + FromWide(std::to_wstring(::GetCurrentProcessId()))),
        settings_(root_) {}
  ~Win32UserSettingsTest() override {
    const std::wstring root = ToWide(root_);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, root.c_str());
  }

  // The value as the registry holds it, read past the class under test.
  std::u16string RawValue(std::u16string_view path, std::u16string_view name) {
    // The views need not end in a NUL, which the registry call relies on, so both become strings
    // first.
    const std::wstring key = ToWide(path);
    const std::wstring value = ToWide(name);
    wchar_t data[256] = {};
    DWORD bytes = sizeof(data);
    DWORD type = 0;
    if (::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), value.c_str(), RRF_RT_ANY, &type, data,
                       &bytes) != ERROR_SUCCESS ||
        type != REG_SZ) {
      return u"<none>";
    }
    return FromWide(data);
  }

  // Declared before settings_, which is constructed from it.
  std::u16string root_;
  Win32UserSettings settings_;
};

TEST_F(Win32UserSettingsTest, SavesUnderApplicationAndSectionKeys) {
  settings_.SaveSetting(u"Velmora", u"History", u"Item0", u"C:\\日本語\\a b.txt");
  EXPECT_EQ(RawValue(root_ + u"\\Velmora\\History", u"Item0"), u"C:\\日本語\\a b.txt");
  EXPECT_EQ(settings_.GetSetting(u"Velmora", u"History", u"Item0", u"dflt"),
            u"C:\\日本語\\a b.txt");

  settings_.SaveSetting(u"Velmora", u"History", u"Item0", u"");
  EXPECT_EQ(settings_.GetSetting(u"Velmora", u"History", u"Item0", u"dflt"), u"")
      << "an empty value is a value";
}

TEST_F(Win32UserSettingsTest, MissingValuesGiveTheDefault) {
  settings_.SaveSetting(u"App", u"Sec", u"Key", u"v");
  struct Case {
    const char* name;
    std::u16string app, section, key;
  };
  const Case cases[] = {
      {"missing key", u"App", u"Sec", u"Other"},
      {"missing section", u"App", u"Other", u"Key"},
      {"missing application", u"Other", u"Sec", u"Key"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(settings_.GetSetting(c.app, c.section, c.key, u"dflt"), u"dflt") << c.name;
  }
  EXPECT_EQ(settings_.GetSetting(u"app", u"SEC", u"key", u"dflt"), u"v")
      << "registry names match without regard to case";
}

TEST_F(Win32UserSettingsTest, DeleteRemovesOnlyThatKeyAndRefusesWhatIsMissing) {
  settings_.SaveSetting(u"App", u"Sec", u"A", u"1");
  settings_.SaveSetting(u"App", u"Sec", u"B", u"2");
  settings_.DeleteSetting(u"App", u"Sec", u"A");
  EXPECT_EQ(settings_.GetSetting(u"App", u"Sec", u"A", u"gone"), u"gone");
  EXPECT_EQ(settings_.GetSetting(u"App", u"Sec", u"B", u"gone"), u"2");
  // A went with the first delete, so deleting it again must throw, as must a section that was
  // never saved.
  EXPECT_THROW(settings_.DeleteSetting(u"App", u"Sec", u"A"), std::invalid_argument);
  EXPECT_THROW(settings_.DeleteSetting(u"App", u"NoSection", u"A"), std::invalid_argument);
}

TEST_F(Win32UserSettingsTest, LongValuesComeBackWhole) {
  // These 5000 UTF-16 units take 10,000 bytes, far more than RawValue's buffer holds, so
  // GetSetting does the reading.
  const std::u16string value(5000, u'値');
  settings_.SaveSetting(u"App", u"Sec", u"Long", value);
  EXPECT_EQ(settings_.GetSetting(u"App", u"Sec", u"Long", u""), value);
}

}  // namespace
}  // namespace velmora::platform::win32
