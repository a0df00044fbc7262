// Placeholders of a command template turned into references to "$1", quoted for where they stand.
#include "platform/posix/start/ShellTemplate.h"

#include <vector>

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

// Follows sh's quoting through a script, one character at a time. A mistake here can only put a
// reference in the wrong form, never the file text itself into the script: the text reaches sh
// only through the expansion of $1, whose result sh does not read as code.
class QuotingTracker {
 public:
  Quoting Current() const { return levels_.back().quoting; }

  // Reads the character at `at` (and an escaped one after it); returns how many it took.
  size_t Read(std::u16string_view script, size_t at) {
    const char16_t c = script[at];
    // A backslash never swallows the placeholder behind it: every "%1" is replaced.
    const bool next = at + 1 < script.size() &&
                      script.substr(at + 1, kFilePlaceholder.size()) != kFilePlaceholder;
    Level& level = levels_.back();
    switch (level.quoting) {
      case Quoting::kSingle:
        if (c == u'\'') levels_.pop_back();
        return 1;
      case Quoting::kDouble:
        if (c == u'\\' && next) return 2;
        if (c == u'"') {
          levels_.pop_back();
        } else if (c == u'$' && next && script[at + 1] == u'(') {
          levels_.push_back({Quoting::kNone, u')'});
          return 2;
        } else if (c == u'`') {
          levels_.push_back({Quoting::kNone, u'`'});
        }
        return 1;
      case Quoting::kNone:
        break;
    }
    if (c == u'\\' && next) return 2;
    if (level.closer != 0 && c == level.closer && levels_.size() > 1) {
      levels_.pop_back();
    } else if (c == u'\'') {
      levels_.push_back({Quoting::kSingle, 0});
    } else if (c == u'"') {
      levels_.push_back({Quoting::kDouble, 0});
    } else if (c == u'$' && next && script[at + 1] == u'(') {
      levels_.push_back({Quoting::kNone, u')'});
      return 2;
    } else if (c == u'`') {
      levels_.push_back({Quoting::kNone, u'`'});
    }
    return 1;
  }

 private:
  std::vector<Level> levels_{Level{}};
};

}  // namespace

std::u16string ShellScriptFromTemplate(std::u16string_view commandTemplate, bool withFile) {
  std::u16string script;
  QuotingTracker tracker;
  bool found = false;
  for (size_t at = 0; at < commandTemplate.size();) {
    if (commandTemplate.substr(at, kFilePlaceholder.size()) == kFilePlaceholder) {
      found = true;
      if (withFile) script += ReferenceFor(tracker.Current());
      at += kFilePlaceholder.size();
      continue;
    }
    const size_t taken = tracker.Read(commandTemplate, at);
    script += commandTemplate.substr(at, taken);
    at += taken;
  }
  if (!found && withFile) {
    script += u' ';
    script += ReferenceFor(tracker.Current());
  }
  return script;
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
