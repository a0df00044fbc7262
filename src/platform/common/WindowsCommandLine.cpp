// The C runtime's splitting and quoting rules, and file texts put into command templates safely.
#include "platform/common/WindowsCommandLine.h"

#include <optional>

namespace velmora::platform {

namespace {

// Stands for the placeholder in a template widened to 32 bits: no UTF-16 unit has this value.
constexpr char32_t kMarker = 0x110000;

// The splitting functions are templates so that the same rules serve plain UTF-16 lines and the
// 32-bit lines in which SplitCommandTemplate puts its marker.
template <typename Char>
bool IsBlank(Char c) {
  return c == Char(' ') || c == Char('\t');
}

// argv[0]: quotes open and close quoting and are dropped; a blank or tab outside quotes ends it.
// Backslashes are plain characters here, as a program path holds them.
template <typename Char>
size_t SplitProgramName(std::basic_string_view<Char> line, size_t pos,
                        std::basic_string<Char>& out) {
  bool inQuotes = false;
  for (; pos < line.size(); ++pos) {
    Char c = line[pos];
    if (c == Char('"')) {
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
template <typename Char>
size_t SplitArgument(std::basic_string_view<Char> line, size_t pos, std::basic_string<Char>& out) {
  bool inQuotes = false;
  while (pos < line.size()) {
    // Backslashes are counted first and written later, because their meaning depends on whether a
    // quote follows the run.
    size_t backslashes = 0;
    while (pos < line.size() && line[pos] == Char('\\')) {
      ++backslashes;
      ++pos;
    }
    if (pos < line.size() && line[pos] == Char('"')) {
      out.append(backslashes / 2, Char('\\'));
      // An odd count leaves one backslash to escape the quote. Three backslashes and a quote give
      // one backslash and a literal quote; two and a quote give one backslash and a change of
      // quoting.
      if (backslashes % 2 == 1) {
        out += Char('"');
      } else if (inQuotes && pos + 1 < line.size() && line[pos + 1] == Char('"')) {
        out += Char('"');  // "" inside quotes: one literal quote, and quoting goes on
        ++pos;
      } else {
        inQuotes = !inQuotes;
      }
      ++pos;
      continue;
    }
    out.append(backslashes, Char('\\'));
    // The run of backslashes is written before this test, so those at the end of an argument are
    // kept. An unclosed quote runs to the end of the line without an error.
    if (pos == line.size() || (!inQuotes && IsBlank(line[pos]))) break;
    out += line[pos++];
  }
  return pos;
}

template <typename Char>
size_t SkipBlanks(std::basic_string_view<Char> line, size_t pos) {
  while (pos < line.size() && IsBlank(line[pos])) ++pos;
  return pos;
}

template <typename Char>
std::vector<std::basic_string<Char>> Split(std::basic_string_view<Char> line) {
  std::vector<std::basic_string<Char>> argv;
  size_t pos = SkipBlanks(line, 0);
  if (pos == line.size()) return argv;
  argv.emplace_back();
  pos = SkipBlanks(line, SplitProgramName(line, pos, argv.back()));
  while (pos < line.size()) {
    // The argument is added before it is read, so a bare pair of quotes still yields an empty
    // argument.
    argv.emplace_back();
    pos = SkipBlanks(line, SplitArgument(line, pos, argv.back()));
  }
  return argv;
}

std::u16string WithoutPlaceholders(std::u16string_view text) {
  std::u16string out;
  for (size_t at = 0; at < text.size();) {
    // Moves through the source only, so a "%1" that forms in the output when its neighbours close
    // up is kept.
    if (text.substr(at, kFilePlaceholder.size()) == kFilePlaceholder) {
      at += kFilePlaceholder.size();
    } else {
      out += text[at++];
    }
  }
  return out;
}

}  // namespace

std::u16string ComposeCommandLine(const LaunchRequest& request) {
  std::u16string command;
  if (request.interpreter == Interpreter::kCloseAtEnd) command = u"COMMAND.COM /C ";
  if (request.interpreter == Interpreter::kKeepOpen) command = u"COMMAND.COM /K ";
  std::u16string_view rest = request.programText;
  const size_t first = rest.find(kFilePlaceholder);
  if (first == std::u16string_view::npos) {
    command += rest;
    // The blank is written even when the file argument is empty, so the line then ends in one.
    command += u' ';
    command += request.fileArgument;
    return command;
  }
  // Each search covers only what is left of the template, which is why a "%1" inside the file
  // argument is never replaced.
  for (size_t at = first; at != std::u16string_view::npos; at = rest.find(kFilePlaceholder)) {
    command += rest.substr(0, at);
    command += request.fileArgument;
    rest.remove_prefix(at + kFilePlaceholder.size());
  }
  command += rest;
  return command;
}

std::vector<std::u16string> SplitWindowsCommandLine(std::u16string_view commandLine) {
  return Split(commandLine);
}

std::vector<std::u16string> SplitWindowsArguments(std::u16string_view arguments,
                                                  std::vector<size_t>* starts) {
  std::vector<std::u16string> args;
  size_t pos = SkipBlanks(arguments, 0);
  while (pos < arguments.size()) {
    // Positions count from the start of arguments and point at an opening quote if there is one:
    // for ' a "b c"' they are 1 and 3. They are appended, so entries already in the vector stay.
    if (starts != nullptr) starts->push_back(pos);
    args.emplace_back();
    pos = SkipBlanks(arguments, SplitArgument(arguments, pos, args.back()));
  }
  return args;
}

std::u16string QuoteWindowsArgument(std::u16string_view value) {
  // A value with backslashes but no blank or quote can go out bare, since backslashes are plain
  // unless a quote follows. An empty value must be quoted, or the splitter would see no argument
  // at all.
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
      // Doubling keeps the backslashes literal and the extra one escapes the quote: one backslash
      // and a quote become three backslashes and a quote, which SplitArgument reads back as the
      // original two characters.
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

std::vector<std::u16string> SplitCommandTemplate(std::u16string_view commandTemplate,
                                                 std::u16string_view fileText,
                                                 bool* hasPlaceholder) {
  const bool found = commandTemplate.find(kFilePlaceholder) != std::u16string_view::npos;
  if (hasPlaceholder != nullptr) *hasPlaceholder = found;
  if (!found || fileText.empty())
    return Split(std::u16string_view(WithoutPlaceholders(commandTemplate)));

  // The template is split while each placeholder is still a single marker, so blanks, quotes and
  // backslashes in the file text never reach the splitter. The template 'view /f:%1' with "a
  // b.txt" gives two arguments, "view" and "/f:a b.txt".
  std::u32string wide;
  wide.reserve(commandTemplate.size());
  for (size_t at = 0; at < commandTemplate.size();) {
    if (commandTemplate.substr(at, kFilePlaceholder.size()) == kFilePlaceholder) {
      wide += kMarker;
      at += kFilePlaceholder.size();
    } else {
      wide += static_cast<char32_t>(commandTemplate[at++]);
    }
  }
  std::vector<std::u16string> argv;
  for (const std::u32string& wideArg : Split(std::u32string_view(wide))) {
    std::u16string& arg = argv.emplace_back();
    for (char32_t c : wideArg) {
      if (c == kMarker) {
        arg += fileText;
      } else {
        // Narrowing loses nothing: apart from the marker, every unit here was widened from a
        // char16_t.
        arg += static_cast<char16_t>(c);
      }
    }
  }
  return argv;
}

}  // namespace velmora::platform
