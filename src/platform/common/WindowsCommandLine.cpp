// The C runtime's splitting and quoting rules, and file texts put into command templates safely.
#include "platform/common/WindowsCommandLine.h"

#include <optional>

namespace velmora::platform {

namespace {

// Stands for the placeholder in a template widened to 32 bits: no UTF-16 unit has this value.
constexpr char32_t kMarker = 0x110000;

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
    size_t backslashes = 0;
    while (pos < line.size() && line[pos] == Char('\\')) {
      ++backslashes;
      ++pos;
    }
    if (pos < line.size() && line[pos] == Char('"')) {
      out.append(backslashes / 2, Char('\\'));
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
    argv.emplace_back();
    pos = SkipBlanks(line, SplitArgument(line, pos, argv.back()));
  }
  return argv;
}

std::u16string WithoutPlaceholders(std::u16string_view text) {
  std::u16string out;
  for (size_t at = 0; at < text.size();) {
    if (text.substr(at, kFilePlaceholder.size()) == kFilePlaceholder) {
      at += kFilePlaceholder.size();
    } else {
      out += text[at++];
    }
  }
  return out;
}

// The characters cmd.exe gives a meaning of its own outside quotes.
constexpr std::u16string_view kInterpreterSpecials = u" \t&|<>^()%!\",;=";

// Writes a command line from a template, keeping track of how the C runtime (and cmd.exe) will
// read what is written so far, so that each file text is put in a form read back as itself.
//
// The C runtime's quoting is followed by toggling at every quote that is not escaped; a "" inside
// quotes (one literal quote) toggles twice with nothing between, so every place a file text can
// stand gets the right state. A quote that ends quoting in an argument is held back until the
// next character: a quote right behind it would make the pair one literal quote, so where a
// quoted file text meets a quoted part of the template the two quotes between them are left out
// and both parts stay inside one pair of quotes.
class TemplateFiller {
 public:
  TemplateFiller(std::u16string_view fileText, CommandReader reader)
      : file_(fileText), reader_(reader) {}

  std::optional<std::u16string> Fill(std::u16string_view commandTemplate) {
    bool found = false;
    for (size_t at = 0; at < commandTemplate.size();) {
      if (commandTemplate.substr(at, kFilePlaceholder.size()) == kFilePlaceholder) {
        found = true;
        if (!InsertFile()) return std::nullopt;
        at += kFilePlaceholder.size();
      } else {
        TemplateChar(commandTemplate[at++]);
      }
    }
    if (!found && !file_.empty()) {
      TemplateChar(u' ');
      if (!InsertFile()) return std::nullopt;
    }
    FlushClose();
    return out_;
  }

 private:
  enum class Close { kNone, kTemplate, kFile };

  // A character of the template, written as it stands.
  void TemplateChar(char16_t c) {
    if (inProgram_) {
      ProgramChar(c);
      return;
    }
    if (c == u'"' && templateBackslashes_ % 2 == 0) {
      if (inQuotes_) {
        pendingClose_ = Close::kTemplate;
        inQuotes_ = false;
        return;
      }
      // Opening quotes: one right behind the file text's closing quote joins the two parts.
      if (pendingClose_ == Close::kFile) {
        pendingClose_ = Close::kNone;
        inQuotes_ = true;
        return;
      }
      FlushClose();
      // Literal backslashes right before a quote would escape it: doubled, they stay the
      // backslashes they were.
      out_.append(literalBackslashes_, u'\\');
      Write(c);
      inQuotes_ = true;
      literalBackslashes_ = templateBackslashes_ = 0;
      return;
    }
    FlushClose();
    if (c == u'"') {  // an escaped, literal quote
      out_.append(literalBackslashes_, u'\\');
      literalBackslashes_ = templateBackslashes_ = 0;
    } else if (c == u'\\') {
      ++templateBackslashes_;
    } else {
      literalBackslashes_ = templateBackslashes_ = 0;
    }
    Write(c);
  }

  // argv[0]: quotes toggle and backslashes are plain; a blank outside quotes ends it.
  void ProgramChar(char16_t c) {
    if (c == u'"') {
      inQuotes_ = !inQuotes_;
      programStarted_ = true;
    } else if (IsBlank(c) && !inQuotes_) {
      if (programStarted_) inProgram_ = false;
    } else {
      programStarted_ = true;
    }
    Write(c);
  }

  bool InsertFile() {
    if (file_.empty()) return true;
    const bool interpreter = reader_ == CommandReader::kInterpreter;
    // cmd.exe ends the command at a line break, whatever the quoting. No quote can stand in
    // argv[0] without changing what it names.
    if (interpreter && file_.find_first_of(u"\r\n") != std::u16string_view::npos) return false;
    if (inProgram_ && file_.find(u'"') != std::u16string_view::npos) return false;
    programStarted_ = true;
    // Backslashes of the template before a placeholder are literal (no quote follows them in
    // the template); from here on they must stay so, whatever the file text puts after them.
    literalBackslashes_ += templateBackslashes_;
    templateBackslashes_ = 0;

    bool quote = !inQuotes_ && NeedsQuotes();
    if (quote && pendingClose_ != Close::kNone) {
      // Right behind a quoted part: go on inside its quotes.
      pendingClose_ = Close::kNone;
      inQuotes_ = true;
      quote = false;
    }
    FlushClose();
    // cmd.exe toggles its quoting at every quote, the C runtime not after a backslash: where the
    // two disagree no form is safe for both.
    // A text without cmd.exe's specials is safe either way; any other must be inside the quotes
    // of both.
    if (interpreter && (inQuotes_ || quote) && !(quote ? !cmdInQuotes_ : cmdInQuotes_)) {
      return false;
    }
    if (inQuotes_) {
      AppendQuoted();
    } else if (!quote) {
      for (char16_t c : file_) Append(c);
    } else if (inProgram_) {
      Write(u'"');
      for (char16_t c : file_) Append(c);
      Write(u'"');
    } else {
      // Backslashes right before the opening quote are doubled so that they stay literal.
      out_.append(literalBackslashes_, u'\\');
      literalBackslashes_ = 0;
      Write(u'"');
      inQuotes_ = true;
      AppendQuoted();
      pendingClose_ = Close::kFile;
      inQuotes_ = false;
    }
    return true;
  }

  bool NeedsQuotes() const {
    std::u16string_view specials =
        reader_ == CommandReader::kInterpreter ? kInterpreterSpecials : u" \t\"";
    return file_.find_first_of(specials) != std::u16string_view::npos;
  }

  // The text inside quotes: a quote is escaped (doubled for cmd.exe, which then stays in its
  // quotes too) with the backslashes before it doubled.
  void AppendQuoted() {
    for (char16_t c : file_) {
      if (c != u'"') {
        Append(c);
        continue;
      }
      out_.append(literalBackslashes_, u'\\');
      literalBackslashes_ = templateBackslashes_ = 0;
      if (reader_ == CommandReader::kInterpreter) {
        Write(u'"');
        Write(u'"');
      } else {
        out_ += u"\\\"";
      }
    }
  }

  void Append(char16_t c) {
    Write(c);
    if (c == u'\\') {
      ++literalBackslashes_;
    } else {
      literalBackslashes_ = templateBackslashes_ = 0;
    }
  }

  // Writes a closing quote held back, with the literal backslashes before it doubled.
  void FlushClose() {
    if (pendingClose_ == Close::kNone) return;
    pendingClose_ = Close::kNone;
    out_.append(literalBackslashes_, u'\\');
    literalBackslashes_ = templateBackslashes_ = 0;
    Write(u'"');
  }

  void Write(char16_t c) {
    if (c == u'"') cmdInQuotes_ = !cmdInQuotes_;
    out_ += c;
  }

  std::u16string_view file_;
  CommandReader reader_;
  std::u16string out_;
  bool inProgram_ = true;        // still in argv[0]
  bool programStarted_ = false;  // argv[0] has begun
  bool inQuotes_ = false;        // the C runtime's quoting
  bool cmdInQuotes_ = false;     // cmd.exe's quoting of what is written
  Close pendingClose_ = Close::kNone;
  size_t templateBackslashes_ = 0;  // backslashes of the template at the end of out_
  size_t literalBackslashes_ = 0;   // backslashes at the end of out_ that must stay literal
};

}  // namespace

std::u16string ComposeCommandLine(const LaunchRequest& request) {
  std::u16string command;
  if (request.interpreter == Interpreter::kCloseAtEnd) command = u"COMMAND.COM /C ";
  if (request.interpreter == Interpreter::kKeepOpen) command = u"COMMAND.COM /K ";
  std::u16string_view rest = request.programText;
  const size_t first = rest.find(kFilePlaceholder);
  if (first == std::u16string_view::npos) {
    command += rest;
    command += u' ';
    command += request.fileArgument;
    return command;
  }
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
    if (starts != nullptr) starts->push_back(pos);
    args.emplace_back();
    pos = SkipBlanks(arguments, SplitArgument(arguments, pos, args.back()));
  }
  return args;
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

std::vector<std::u16string> SplitCommandTemplate(std::u16string_view commandTemplate,
                                                 std::u16string_view fileText,
                                                 bool* hasPlaceholder) {
  const bool found = commandTemplate.find(kFilePlaceholder) != std::u16string_view::npos;
  if (hasPlaceholder != nullptr) *hasPlaceholder = found;
  if (!found || fileText.empty())
    return Split(std::u16string_view(WithoutPlaceholders(commandTemplate)));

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
        arg += static_cast<char16_t>(c);
      }
    }
  }
  return argv;
}

std::optional<std::u16string> FillCommandTemplate(std::u16string_view commandTemplate,
                                                  std::u16string_view fileText,
                                                  CommandReader reader) {
  return TemplateFiller(fileText, reader).Fill(commandTemplate);
}

}  // namespace velmora::platform
