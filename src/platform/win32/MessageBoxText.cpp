// Columns of blanks made into indented lines for a message box (MessageBoxText.h).
#include "platform/win32/MessageBoxText.h"

namespace velmora::platform::win32 {

namespace {

// Rebuilds the text line by line, choosing for each line between indenting it, splitting it at its
// first run of two blanks and copying it. Only u' ' counts as a blank, so tabs are left alone.
constexpr std::u16string_view kIndent = u"    ";

std::u16string_view TrimmedFront(std::u16string_view line) {
  const size_t first = line.find_first_not_of(u' ');
  return first == std::u16string_view::npos ? std::u16string_view() : line.substr(first);
}

}  // namespace

std::u16string WithoutColumns(std::u16string_view text) {
  std::u16string out;
  size_t start = 0;
  // Equality is allowed so that a text ending in a newline still gets its empty last line.
  while (start <= text.size()) {
    const size_t end = text.find(u'\n', start);
    std::u16string_view line = text.substr(
        start, end == std::u16string_view::npos ? std::u16string_view::npos : end - start);
    const std::u16string_view rest = TrimmedFront(line);
    const size_t gap = line.find(u"  ");
    // Two or more leading blanks mark a continuation; a single one doesn't.
    if (!rest.empty() && rest.size() < line.size() && line.size() - rest.size() >= 2) {
      out += kIndent;  // continues the column above
      out += rest;
    } else if (!rest.empty() && gap != std::u16string_view::npos && gap > 0) {
      // "-v   verbose" has its gap at 2 and becomes "-v" and, below it, "    verbose".
      out += line.substr(0, gap);
      out += u'\n';
      out += kIndent;
      out += TrimmedFront(line.substr(gap));
    } else {
      out += line;
    }
    if (end == std::u16string_view::npos) break;
    out += u'\n';
    start = end + 1;
  }
  return out;
}

}  // namespace velmora::platform::win32
