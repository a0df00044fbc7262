// The cmd.exe form of a command line written for the C runtime: the template as cmd code, each
// place of the file text a variable reference inside cmd.exe's quotes.
//
// cmd.exe reads a command in two steps that matter here: first it expands every %NAME% of a
// defined variable (inside quotes too; %% is no escape on a command line), then it reads quotes
// (which toggle) and, outside them, carets and the operators & | < > ( ). An expanded value is
// not expanded again, and inside quotes nothing of it is an operator: so the file text goes in
// as the value of a variable of our own, referenced where the text stands inside quotes.
#include <string>
#include <string_view>

#include "platform/common/WindowsTemplateLine.h"

namespace velmora::platform {

namespace {

// Follows cmd.exe's reading of what is written: its quotes, its escapes, and whether it pipes.
class CmdWriter {
 public:
  void Write(char16_t c) {
    out_ += c;
    if (escapeNext_) {
      escapeNext_ = false;
    } else if (inQuotes_) {
      if (c == u'"') inQuotes_ = false;
    } else if (c == u'^') {
      escapeNext_ = true;
    } else if (c == u'"') {
      inQuotes_ = true;
    } else if (c == u'|') {
      pipe_ = true;
    }
    if (c == u'%') ++percents_;
  }

  void Write(std::u16string_view text) {
    for (char16_t c : text) Write(c);
  }

  bool inQuotes() const { return inQuotes_; }
  bool pipe() const { return pipe_; }
  size_t percents() const { return percents_; }
  std::u16string& text() { return out_; }

 private:
  std::u16string out_;
  bool inQuotes_ = false;
  bool escapeNext_ = false;
  bool pipe_ = false;
  size_t percents_ = 0;
};

FilledCommand Refused(FillRefusal why) {
  return {std::nullopt, why, {}};
}

}  // namespace

std::u16string InterpreterFileVariable(size_t n) {
  std::u16string name = u"VELMORA_FILE";
  for (char c : std::to_string(n)) name += static_cast<char16_t>(c);
  return name;
}

FilledCommand ForInterpreter(const TemplateLine& line) {
  const std::u16string& text = line.text;
  CmdWriter cmd;
  FilledCommand filled;
  bool percentInValue = false;
  for (size_t at = 0; at < text.size();) {
    const TextOrigin origin = line.origins[at];
    if (origin != TextOrigin::kFile) {
      // A character cmd.exe escaped in the template gets its caret back.
      if (origin == TextOrigin::kTemplateEscaped) cmd.Write(u'^');
      cmd.Write(text[at++]);
      continue;
    }
    // The text as the C runtime reads it here, with the backslashes doubled before a quote.
    size_t end = at;
    while (end < text.size() &&
           (line.origins[end] == TextOrigin::kFile || line.origins[end] == TextOrigin::kEscape)) {
      ++end;
    }
    // Outside cmd.exe's quotes the value would be read for operators; after an odd number of %
    // the reference could close a %NAME% that the template opens.
    if (!cmd.inQuotes()) return Refused(FillRefusal::kQuotingDiffers);
    if (cmd.percents() % 2 == 1) return Refused(FillRefusal::kUnpairedPercent);
    const std::u16string_view value = std::u16string_view(text).substr(at, end - at);
    percentInValue = percentInValue || value.find(u'%') != std::u16string_view::npos;
    filled.fileVariables.emplace_back(value);
    cmd.Write(u'%');
    cmd.Write(InterpreterFileVariable(filled.fileVariables.size()));
    cmd.Write(u'%');
    at = end;
  }
  // Each side of a pipe is read again by a new cmd.exe, which would expand the value's %NAME%.
  if (cmd.pipe() && percentInValue) return Refused(FillRefusal::kPipe);
  filled.line = std::move(cmd.text());
  return filled;
}

}  // namespace velmora::platform
