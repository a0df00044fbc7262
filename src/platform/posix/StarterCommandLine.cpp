// Windows command-line splitting and quoting (the C runtime's rules), and sh quoting.
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/PosixProgramStarter.h"

namespace velmora::platform::posix {

namespace {

bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t';
}

// argv[0]: quotes open and close quoting and are dropped; a blank or tab outside quotes ends it.
// Backslashes are plain characters here, as a program path holds them.
size_t SplitProgramName(std::u16string_view line, size_t pos, std::u16string& out) {
  bool inQuotes = false;
  for (; pos < line.size(); ++pos) {
    char16_t c = line[pos];
    if (c == u'"') {
      inQuotes = !inQuotes;
    } else if (!inQuotes && IsBlank(c)) {
      break;
    } else {
      out += c;
    }
  }
  return pos;
}

// One argument after argv[0]; returns the position behind it.
size_t SplitArgument(std::u16string_view line, size_t pos, std::u16string& out) {
  bool inQuotes = false;
  while (pos < line.size()) {
    size_t backslashes = 0;
    while (pos < line.size() && line[pos] == u'\\') {
      ++backslashes;
      ++pos;
    }
    if (pos < line.size() && line[pos] == u'"') {
      out.append(backslashes / 2, u'\\');
      if (backslashes % 2 == 1) {
        out += u'"';
      } else if (inQuotes && pos + 1 < line.size() && line[pos + 1] == u'"') {
        out += u'"';  // "" inside quotes: one literal quote, and quoting goes on
        ++pos;
      } else {
        inQuotes = !inQuotes;
      }
      ++pos;
      continue;
    }
    out.append(backslashes, u'\\');
    if (pos == line.size() || (!inQuotes && IsBlank(line[pos]))) break;
    out += line[pos++];
  }
  return pos;
}

size_t SkipBlanks(std::u16string_view line, size_t pos) {
  while (pos < line.size() && IsBlank(line[pos])) ++pos;
  return pos;
}

}  // namespace

std::vector<std::u16string> SplitWindowsCommandLine(std::u16string_view commandLine) {
  std::vector<std::u16string> argv;
  size_t pos = SkipBlanks(commandLine, 0);
  if (pos == commandLine.size()) return argv;
  argv.emplace_back();
  pos = SkipBlanks(commandLine, SplitProgramName(commandLine, pos, argv.back()));
  while (pos < commandLine.size()) {
    argv.emplace_back();
    pos = SkipBlanks(commandLine, SplitArgument(commandLine, pos, argv.back()));
  }
  return argv;
}

std::u16string QuoteWindowsArgument(std::u16string_view value) {
  if (!value.empty() && value.find_first_of(u" \t\n\v\"") == std::u16string_view::npos) {
    return std::u16string(value);
  }
  std::u16string out = u"\"";
  size_t backslashes = 0;
  for (char16_t c : value) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are only special before a quote: there they are doubled, and the quote escaped.
    if (c == u'"') {
      out.append(backslashes * 2 + 1, u'\\');
    } else {
      out.append(backslashes, u'\\');
    }
    backslashes = 0;
    out += c;
  }
  // The closing quote follows: backslashes before it are doubled so that it still closes.
  out.append(backslashes * 2, u'\\');
  out += u'"';
  return out;
}

std::u16string QuoteShellArgument(std::u16string_view value) {
  std::u16string out = u"'";
  for (char16_t c : value) {
    if (c == u'\'') {
      out += u"'\\''";
    } else {
      out += c;
    }
  }
  out += u'\'';
  return out;
}

}  // namespace velmora::platform::posix
