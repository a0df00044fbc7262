// File texts put into command templates for CreateProcess (and cmd.exe), in the form their
// reader takes back as exactly the text.
#include <optional>

#include "platform/common/WindowsCommandLine.h"

namespace velmora::platform {

namespace {

bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t';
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

std::optional<std::u16string> FillCommandTemplate(std::u16string_view commandTemplate,
                                                  std::u16string_view fileText,
                                                  CommandReader reader) {
  return TemplateFiller(fileText, reader).Fill(commandTemplate);
}

}  // namespace velmora::platform
