// File texts put into command templates for CreateProcess, in the form the program's C runtime
// takes back as exactly the text; the form for cmd.exe is made from it in
// WindowsInterpreterText.cpp.
#include <optional>

#include "platform/common/WindowsCommandLine.h"
#include "platform/common/WindowsTemplateLine.h"

namespace velmora::platform {

namespace {

bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t';
}

// Writes a command line from a template, keeping track of how the C runtime will read what is
// written so far, so that each file text is put in a form read back as itself.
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

  std::optional<TemplateLine> Fill(std::u16string_view commandTemplate) {
    // The line begins with the program: CreateProcess takes leading blanks for part of its name.
    size_t at = 0;
    while (at < commandTemplate.size() && IsBlank(commandTemplate[at])) ++at;
    bool found = false;
    const bool interpreter = reader_ == CommandReader::kInterpreter;
    while (at < commandTemplate.size()) {
      if (commandTemplate.substr(at, kFilePlaceholder.size()) == kFilePlaceholder) {
        found = true;
        if (!InsertFile()) return std::nullopt;
        for (char16_t c : kFilePlaceholder) CmdReads(c);
        at += kFilePlaceholder.size();
        continue;
      }
      const char16_t c = commandTemplate[at++];
      // cmd.exe's escape goes before the C runtime reads the line; it is written back in front
      // of the character it escapes (one before the placeholder escapes nothing that is left).
      if (interpreter && c == u'^' && !cmdQuotes_ && !cmdEscape_) {
        CmdReads(c);
        continue;
      }
      templateOrigin_ = cmdEscape_ ? TextOrigin::kTemplateEscaped : TextOrigin::kTemplate;
      CmdReads(c);
      TemplateChar(c);
    }
    templateOrigin_ = TextOrigin::kTemplate;
    if (!found && !file_.empty()) {
      TemplateChar(u' ');
      if (!InsertFile()) return std::nullopt;
    }
    FlushClose();
    if (inProgram_) line_.programEnd = line_.text.size();
    return std::move(line_);
  }

  FillRefusal refusal() const { return refusal_; }

 private:
  enum class Close { kNone, kTemplate, kFile };

  // Follows cmd.exe's reading of the template: quotes toggle; outside them a caret escapes the
  // next character.
  void CmdReads(char16_t c) {
    if (cmdEscape_) {
      cmdEscape_ = false;
    } else if (c == u'"') {
      cmdQuotes_ = !cmdQuotes_;
    } else if (c == u'^' && !cmdQuotes_) {
      cmdEscape_ = true;
    }
  }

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
      WriteBackslashes(literalBackslashes_);
      Write(c, templateOrigin_);
      inQuotes_ = true;
      literalBackslashes_ = templateBackslashes_ = 0;
      return;
    }
    FlushClose();
    if (c == u'"') {  // an escaped, literal quote
      WriteBackslashes(literalBackslashes_);
      literalBackslashes_ = templateBackslashes_ = 0;
    } else if (c == u'\\') {
      ++templateBackslashes_;
    } else {
      literalBackslashes_ = templateBackslashes_ = 0;
    }
    Write(c, templateOrigin_);
  }

  // argv[0]: quotes toggle and backslashes are plain; a blank outside quotes ends it.
  void ProgramChar(char16_t c) {
    if (c == u'"') {
      inQuotes_ = !inQuotes_;
    } else if (IsBlank(c) && !inQuotes_) {
      inProgram_ = false;
      line_.programEnd = line_.text.size();
    }
    Write(c, templateOrigin_);
  }

  bool Refuse(FillRefusal why) {
    refusal_ = why;
    return false;
  }

  bool InsertFile() {
    if (file_.empty()) return true;
    const bool interpreter = reader_ == CommandReader::kInterpreter;
    // cmd.exe ends the command at a line break, whatever the quoting, and its quoting of a quote
    // differs from the C runtime's (and between C runtimes): Windows names hold neither.
    if (interpreter && file_.find_first_of(u"\r\n") != std::u16string_view::npos) {
      return Refuse(FillRefusal::kLineBreakForInterpreter);
    }
    if (interpreter && file_.find(u'"') != std::u16string_view::npos) {
      return Refuse(FillRefusal::kQuoteForInterpreter);
    }
    // No quote can stand in argv[0] without changing what it names.
    if (inProgram_ && file_.find(u'"') != std::u16string_view::npos) {
      return Refuse(FillRefusal::kQuoteInProgram);
    }
    // Backslashes of the template before a placeholder are literal (no quote follows them in
    // the template); from here on they must stay so, whatever the file text puts after them.
    literalBackslashes_ += templateBackslashes_;
    templateBackslashes_ = 0;

    bool quote = !inQuotes_ && NeedsQuotes();
    bool joined = false;
    if (quote && pendingClose_ != Close::kNone) {
      // Right behind a quoted part: go on inside its quotes, and close them after the text.
      pendingClose_ = Close::kNone;
      inQuotes_ = true;
      quote = false;
      joined = true;
    }
    FlushClose();
    if (inProgram_) {
      if (quote) Write(u'"', TextOrigin::kFileQuote);
      for (char16_t c : file_) Write(c, TextOrigin::kFile);
      if (quote) Write(u'"', TextOrigin::kFileQuote);
      return true;
    }
    if (inQuotes_) {
      AppendQuoted();
      if (joined) {
        pendingClose_ = Close::kFile;
        inQuotes_ = false;
      }
    } else if (!quote) {
      for (char16_t c : file_) Append(c);
    } else {
      // Backslashes right before the opening quote are doubled so that they stay literal.
      WriteBackslashes(literalBackslashes_);
      literalBackslashes_ = 0;
      Write(u'"', TextOrigin::kFileQuote);
      inQuotes_ = true;
      AppendQuoted();
      pendingClose_ = Close::kFile;
      inQuotes_ = false;
    }
    return true;
  }

  bool NeedsQuotes() const {
    // cmd.exe gets every file text inside its quotes (and the C runtime's, the same ones).
    if (reader_ == CommandReader::kInterpreter) return true;
    return file_.find_first_of(u" \t\"") != std::u16string::npos;
  }

  // The text inside quotes: a quote is escaped with the backslashes before it doubled.
  void AppendQuoted() {
    for (char16_t c : file_) {
      if (c != u'"') {
        Append(c);
        continue;
      }
      WriteBackslashes(literalBackslashes_ + 1);
      literalBackslashes_ = templateBackslashes_ = 0;
      Write(u'"', TextOrigin::kFile);
    }
  }

  void Append(char16_t c) {
    Write(c, TextOrigin::kFile);
    if (c == u'\\') {
      ++literalBackslashes_;
    } else {
      literalBackslashes_ = templateBackslashes_ = 0;
    }
  }

  // Writes a closing quote held back, with the literal backslashes before it doubled.
  void FlushClose() {
    if (pendingClose_ == Close::kNone) return;
    const TextOrigin origin =
        pendingClose_ == Close::kFile ? TextOrigin::kFileQuote : TextOrigin::kTemplate;
    pendingClose_ = Close::kNone;
    WriteBackslashes(literalBackslashes_);
    literalBackslashes_ = templateBackslashes_ = 0;
    Write(u'"', origin);
  }

  // Backslashes added so that a quote after them keeps its meaning: plain characters to cmd.exe.
  void WriteBackslashes(size_t count) {
    for (size_t i = 0; i < count; ++i) Write(u'\\', TextOrigin::kEscape);
  }

  void Write(char16_t c, TextOrigin origin) {
    line_.text += c;
    line_.origins.push_back(origin);
  }

  std::u16string_view file_;
  CommandReader reader_;
  TemplateLine line_;
  FillRefusal refusal_ = FillRefusal::kNone;
  bool inProgram_ = true;  // still in argv[0]
  bool inQuotes_ = false;  // the C runtime's quoting
  Close pendingClose_ = Close::kNone;
  TextOrigin templateOrigin_ = TextOrigin::kTemplate;  // of the template character being written
  bool cmdQuotes_ = false;          // cmd.exe's reading of the template: inside its quotes
  bool cmdEscape_ = false;          // right behind an escaping caret
  size_t templateBackslashes_ = 0;  // backslashes of the template at the end of the line
  size_t literalBackslashes_ = 0;   // backslashes at the end of the line that must stay literal
};

}  // namespace

FilledCommand FillCommandTemplateFor(std::u16string_view commandTemplate,
                                     std::u16string_view fileText, CommandReader reader) {
  TemplateFiller filler(fileText, reader);
  std::optional<TemplateLine> line = filler.Fill(commandTemplate);
  if (!line) return {std::nullopt, filler.refusal(), {}};
  if (reader == CommandReader::kCRuntime) return {std::move(line->text), FillRefusal::kNone, {}};
  return ForInterpreter(*line);
}

std::optional<std::u16string> FillCommandTemplate(std::u16string_view commandTemplate,
                                                  std::u16string_view fileText,
                                                  CommandReader reader) {
  return FillCommandTemplateFor(commandTemplate, fileText, reader).line;
}

}  // namespace velmora::platform
