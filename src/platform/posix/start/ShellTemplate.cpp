// Placeholders of a command template turned into references to "$1", quoted for where they stand.
#include "platform/posix/start/ShellTemplate.h"

#include "platform/common/WindowsCommandLine.h"

namespace velmora::platform::posix {

namespace {

enum class Quoting { kNone, kSingle, kDouble };

// One level of sh's quoting: the outermost level, a quoted text, or the inside of $(...) or of
// backquotes, which starts unquoted again.
struct Level {
  Quoting quoting = Quoting::kNone;
  char16_t closer = 0;  // ')' for $(...), '`' for backquotes, 0 otherwise
};

std::u16string_view ReferenceFor(Quoting quoting) {
  switch (quoting) {
    case Quoting::kSingle:
      return u"'\"${1}\"'";
    case Quoting::kDouble:
      return u"${1}";
    case Quoting::kNone:
      break;
  }
  return u"\"${1}\"";
}

bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\n';
}

// Characters that end a word outside quotes (sh's operators).
bool IsOperator(char16_t c) {
  return std::u16string_view(u";&|()<>").find(c) != std::u16string_view::npos;
}

// Follows sh's quoting, words and comments through a template, one character at a time, and
// writes the script. A mistake here can only put a reference in the wrong form, never the file
// text itself into the script: the text reaches sh only through the expansion of $1, whose
// result sh does not read as code.
class ScriptWriter {
 public:
  explicit ScriptWriter(bool withFile) : withFile_(withFile) {}

  void Reference() {
    if (!withFile_) return;
    result_.script += ReferenceFor(levels_.back().quoting);
    if (inComment_) {
      result_.fileInComment = true;
      return;
    }
    ++words_.back().references;
    ++result_.references;
  }

  // Reads the character at `at` (and an escaped one after it); returns how many it took.
  size_t Read(std::u16string_view text, size_t at) {
    const char16_t c = text[at];
    if (inComment_) {
      result_.script += c;
      if (c == u'\n') inComment_ = false;
      return 1;
    }
    const bool placeholderNext = text.substr(at + 1, kFilePlaceholder.size()) == kFilePlaceholder;
    const bool next = at + 1 < text.size() && !placeholderNext;
    const Quoting quoting = levels_.back().quoting;
    if (quoting == Quoting::kSingle) {
      if (c == u'\'') levels_.pop_back();
      return Copy(text, at, 1);
    }
    if (c == u'\\' && placeholderNext) {
      // The backslash itself, in a form that also holds inside backquotes.
      result_.script += quoting == Quoting::kDouble ? u"\"'\\'\"" : u"'\\'";
      words_.back().text += c;
      return 1;
    }
    if (c == u'\\' && next) return Copy(text, at, 2);
    if (c == u'$' && next && text[at + 1] == u'(') {
      Copy(text, at, 2);
      Open({Quoting::kNone, u')'});
      return 2;
    }
    if (quoting == Quoting::kDouble) {
      if (c == u'"') {
        levels_.pop_back();
      } else if (c == u'`') {
        Copy(text, at, 1);
        Open({Quoting::kNone, u'`'});
        return 1;
      }
      return Copy(text, at, 1);
    }
    const Level level = levels_.back();
    if (level.closer != 0 && c == level.closer && levels_.size() > 1) {
      EndWord();
      words_.pop_back();
      levels_.pop_back();
      return Copy(text, at, 1);
    }
    if (IsBlank(c) || IsOperator(c)) {
      EndWord();
      result_.script += c;
      return 1;
    }
    if (c == u'#' && words_.back().text.empty() && words_.back().references == 0) {
      inComment_ = true;
      result_.script += c;
      return 1;
    }
    if (c == u'\'') {
      levels_.push_back({Quoting::kSingle, 0});
    } else if (c == u'"') {
      levels_.push_back({Quoting::kDouble, 0});
    } else if (c == u'`') {
      Copy(text, at, 1);
      Open({Quoting::kNone, u'`'});
      return 1;
    }
    return Copy(text, at, 1);
  }

  // The reference that follows a template without a placeholder, after one blank.
  void Append() {
    if (!withFile_) return;
    result_.script += u' ';
    if (levels_.back().quoting == Quoting::kNone && !inComment_) EndWord();
    Reference();
  }

  ShellScript Finish() {
    while (!words_.empty()) {
      EndWord();
      words_.pop_back();
    }
    return std::move(result_);
  }

 private:
  size_t Copy(std::u16string_view text, size_t at, size_t count) {
    std::u16string_view taken = text.substr(at, count);
    result_.script += taken;
    words_.back().text += taken;
    return count;
  }

  // A command level of its own: its words are not the ones around it.
  void Open(Level level) {
    levels_.push_back(level);
    words_.emplace_back();
  }

  void EndWord() {
    ShellFileWord& word = words_.back();
    if (word.references > 0) result_.fileWords.push_back(word);
    word = {};
  }

  bool withFile_;
  bool inComment_ = false;
  std::vector<Level> levels_{Level{}};
  std::vector<ShellFileWord> words_{ShellFileWord{}};  // the word being read at each command level
  ShellScript result_;
};

}  // namespace

ShellScript MakeShellScript(std::u16string_view commandTemplate, bool withFile) {
  ScriptWriter writer(withFile);
  bool found = false;
  for (size_t at = 0; at < commandTemplate.size();) {
    if (commandTemplate.substr(at, kFilePlaceholder.size()) == kFilePlaceholder) {
      found = true;
      writer.Reference();
      at += kFilePlaceholder.size();
      continue;
    }
    at += writer.Read(commandTemplate, at);
  }
  if (!found) writer.Append();
  return writer.Finish();
}

std::u16string ShellScriptFromTemplate(std::u16string_view commandTemplate, bool withFile) {
  return MakeShellScript(commandTemplate, withFile).script;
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
