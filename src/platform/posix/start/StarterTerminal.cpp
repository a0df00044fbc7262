// The terminal emulators the starter knows, and the way each is told to run a command.
#include "platform/posix/start/StarterTerminal.h"

#include <string_view>

namespace velmora::platform::posix {

namespace {

enum class Convention {
  kDashE,          // -e program args...: the rest of argv is the command
  kDashX,          // -x program args... (their -e takes one string)
  kDoubleDash,     // -- program args...
  kPlain,          // program args... right after the options
  kCommandString,  // -e "one string", split again by sh-like rules
};

struct KnownTerminal {
  std::string_view name;
  Convention convention;
};

// In the order tried after $TERMINAL.
constexpr KnownTerminal kKnownTerminals[] = {
    {"x-terminal-emulator", Convention::kDashE},  // Debian's alternative: -e by policy
    {"xterm", Convention::kDashE},
    {"gnome-terminal", Convention::kDoubleDash},
    {"konsole", Convention::kDashE},
    {"xfce4-terminal", Convention::kDashX},
    {"mate-terminal", Convention::kDashX},
    {"lxterminal", Convention::kCommandString},
    {"terminator", Convention::kDashX},
    {"alacritty", Convention::kDashE},
    {"kitty", Convention::kPlain},
    {"foot", Convention::kPlain},
    {"urxvt", Convention::kDashE},
    {"rxvt", Convention::kDashE},
    {"st", Convention::kDashE},
};

Convention ConventionOf(const std::string& terminal) {
  size_t slash = terminal.rfind('/');
  std::string_view name = terminal;
  if (slash != std::string::npos) name.remove_prefix(slash + 1);
  for (const KnownTerminal& known : kKnownTerminals) {
    if (known.name == name) return known.convention;
  }
  return Convention::kDashE;
}

// The command as one sh command text, each word in single quotes.
std::string ShellWords(const std::vector<std::string>& command) {
  std::string words;
  for (const std::string& word : command) {
    if (!words.empty()) words += ' ';
    words += '\'';
    for (char c : word) {
      if (c == '\'') {
        words += "'\\''";
      } else {
        words += c;
      }
    }
    words += '\'';
  }
  return words;
}

}  // namespace

std::vector<std::string> DefaultTerminalCandidates(const char* terminalVariable) {
  std::vector<std::string> candidates;
  if (terminalVariable != nullptr && *terminalVariable != '\0') {
    candidates.emplace_back(terminalVariable);
  }
  for (const KnownTerminal& known : kKnownTerminals) {
    if (candidates.empty() || candidates.front() != known.name) {
      candidates.emplace_back(known.name);
    }
  }
  return candidates;
}

std::vector<std::string> TerminalArgv(const std::string& terminal,
                                      const std::vector<std::string>& command) {
  std::vector<std::string> argv{terminal};
  switch (ConventionOf(terminal)) {
    case Convention::kDashE:
      argv.emplace_back("-e");
      break;
    case Convention::kDashX:
      argv.emplace_back("-x");
      break;
    case Convention::kDoubleDash:
      argv.emplace_back("--");
      break;
    case Convention::kPlain:
      break;
    case Convention::kCommandString:
      argv.emplace_back("-e");
      argv.push_back(ShellWords(command));
      return argv;
  }
  argv.insert(argv.end(), command.begin(), command.end());
  return argv;
}

}  // namespace velmora::platform::posix
