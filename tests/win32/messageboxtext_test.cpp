// The usage in a message box: no columns of blanks left to line up in a proportional font, each
// option on a line of its own with its text indented under it, nothing of the text lost.
#include "platform/win32/MessageBoxText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/StartupOptions.h"

namespace velmora::platform::win32 {
namespace {

std::vector<std::u16string> Lines(const std::u16string& text) {
  std::vector<std::u16string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find(u'\n', start)) != std::u16string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  lines.push_back(text.substr(start));
  return lines;
}

std::u16string WithoutBlanks(const std::u16string& text) {
  std::u16string out;
  for (char16_t c : text) {
    if (c != u' ' && c != u'\n') out += c;
  }
  return out;
}

TEST(MessageBoxTextTest, TheUsageHasNoColumnsLeftAndLosesNothing) {
  for (bool japanese : {true, false}) {
    SCOPED_TRACE(japanese ? "Japanese" : "English");
    const std::u16string usage = UsageText(japanese, false);  // as the Windows program shows it
    const std::u16string shown = WithoutColumns(usage);
    EXPECT_EQ(WithoutBlanks(shown), WithoutBlanks(usage));
    std::vector<std::u16string> terms;
    for (const std::u16string& line : Lines(shown)) {
      const size_t first = line.find_first_not_of(u' ');
      if (first == std::u16string::npos) continue;
      EXPECT_EQ(line.find(u"  ", first), std::u16string::npos) << "a column gap is left";
      EXPECT_TRUE(first == 0 || first == 4) << "indented by " << first;
      if (first == 0 && line.starts_with(u"-")) terms.push_back(line);
    }
    EXPECT_EQ(terms,
              (std::vector<std::u16string>{u"--open", u"--", u"-h, --help", u"-v, --version"}));
  }
  // Text without columns stays as it is.
  EXPECT_EQ(WithoutColumns(u"velmora 0.1.0"), u"velmora 0.1.0");
  EXPECT_EQ(WithoutColumns(u"a b\n\nc"), u"a b\n\nc");
}

}  // namespace
}  // namespace velmora::platform::win32
