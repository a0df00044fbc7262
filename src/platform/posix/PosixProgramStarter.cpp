// The Linux program starter: Windows command lines to argv, detached starts, the interpreter
// prefixes through /bin/sh in a terminal emulator, and file arguments that survive the trip.
#include "platform/posix/PosixProgramStarter.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/posix/StarterSpawn.h"
#include "platform/posix/StarterTerminal.h"
#include "platform/posix/Utf8.h"

namespace velmora::platform::posix {

namespace {

constexpr std::u16string_view kInterpreter = u"COMMAND.COM";
constexpr const char* kShell = "/bin/sh";
// Runs $1 as the command, then stays as an interactive shell. "command eval" keeps a syntax
// error in $1 from ending the shell before the interactive one starts.
constexpr const char* kKeepShellScript = "command eval \"$1\"; exec \"${SHELL:-/bin/sh}\" -i";

bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t';
}

char16_t AsciiUpper(char16_t c) {
  return c >= u'a' && c <= u'z' ? c - u'a' + u'A' : c;
}

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (AsciiUpper(text[i]) != prefix[i]) return false;
  }
  return true;
}

struct InterpreterCall {
  bool keepShell = false;
  std::u16string_view rest;
};

// "COMMAND.COM /C rest" or "COMMAND.COM /K rest", letters in any case; rest as it stands.
std::optional<InterpreterCall> MatchInterpreter(std::u16string_view line) {
  size_t pos = 0;
  while (pos < line.size() && IsBlank(line[pos])) ++pos;
  line.remove_prefix(pos);
  if (!StartsWithNoCase(line, kInterpreter)) return std::nullopt;
  line.remove_prefix(kInterpreter.size());
  if (line.empty() || !IsBlank(line.front())) return std::nullopt;
  while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
  if (line.size() < 2 || line[0] != u'/') return std::nullopt;
  char16_t option = AsciiUpper(line[1]);
  if (option != u'C' && option != u'K') return std::nullopt;
  line.remove_prefix(2);
  if (!line.empty() && !IsBlank(line.front())) return std::nullopt;
  if (!line.empty()) line.remove_prefix(1);
  return InterpreterCall{option == u'K', line};
}

std::string StartError(const std::string& program, int error) {
  if (error == ENOENT) return "No such program: " + program;
  const char* reason = strerrordesc_np(error);  // untranslated, whatever the locale
  return "Cannot start " + program + ": " + (reason != nullptr ? reason : "unknown error");
}

// Characters that /bin/sh reads as themselves, unquoted and inside double quotes; anything
// beyond ASCII is a plain byte to it. Blanks are handled by the callers.
bool IsShellPlain(char16_t c) {
  if (c >= 0x80) return true;
  if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) {
    return true;
  }
  return std::u16string_view(u"_./:@%+,-").find(c) != std::u16string_view::npos;
}

bool IsShellPlainOrBlank(char16_t c) {
  return c == u' ' || IsShellPlain(c);
}

// True when sh reads the form as one word without running or expanding anything: plain
// characters, or plain characters and blanks between double quotes.
bool ShellReadsAsOneWord(std::u16string_view form) {
  if (form.size() >= 2 && form.front() == u'"' && form.back() == u'"') {
    std::u16string_view inner = form.substr(1, form.size() - 2);
    return std::all_of(inner.begin(), inner.end(), IsShellPlainOrBlank);
  }
  return !form.empty() && std::all_of(form.begin(), form.end(), IsShellPlain);
}

}  // namespace

PosixProgramStarter::PosixProgramStarter()
    : terminals_(DefaultTerminalCandidates(std::getenv("TERMINAL"))) {}

StartResult PosixProgramStarter::StartProgram(std::u16string_view commandLine, int32_t showWindow) {
  lastShowWindow_ = showWindow;
  Started started;
  if (std::optional<InterpreterCall> call = MatchInterpreter(commandLine)) {
    started = StartThroughInterpreter(ToUtf8(call->rest), call->keepShell);
  } else {
    std::vector<std::u16string> args = SplitWindowsCommandLine(commandLine);
    if (args.empty()) return {0, u"The command line is empty"};
    std::vector<std::string> argv;
    argv.reserve(args.size());
    for (const std::u16string& arg : args) argv.push_back(ToUtf8(arg));
    started = Start(argv);
  }
  if (!started.error.empty()) return {0, FromUtf8(started.error)};
  if (windowStateHook_) windowStateHook_(started.pid, started.startupId, showWindow);
  return {static_cast<DWORD>(started.pid), {}};
}

PosixProgramStarter::Started PosixProgramStarter::Start(const std::vector<std::string>& argv) {
  Started started;
  ProgramLookup program = FindProgram(argv[0], std::getenv("PATH"));
  if (program.error != 0) {
    started.error = argv[0].empty() ? "No program named" : StartError(argv[0], program.error);
    return started;
  }
  started.startupId =
      "velmora-" + std::to_string(::getpid()) + "-" + std::to_string(++startCount_) + "_TIME0";
  SpawnOutcome outcome =
      SpawnDetached(program.path, argv, EnvironmentWithStartupId(started.startupId));
  if (outcome.error != 0) {
    started.error = StartError(argv[0], outcome.error);
  } else {
    started.pid = outcome.pid;
  }
  return started;
}

PosixProgramStarter::Started PosixProgramStarter::StartThroughInterpreter(const std::string& rest,
                                                                          bool keepShell) {
  std::vector<std::string> command{kShell, "-c"};
  if (keepShell) {
    // rest goes in as $1, never spliced into the script's text.
    command.insert(command.end(), {kKeepShellScript, "sh", rest});
  } else {
    command.push_back(rest);
  }
  for (const std::string& terminal : terminals_) {
    Started started = Start(TerminalArgv(terminal, command));
    if (started.error.empty()) return started;
  }
  // Without a terminal, a command that ends by itself still runs; a shell to keep has no place.
  if (keepShell) return {0, {}, "No terminal emulator found"};
  return Start(command);
}

std::u16string PosixProgramStarter::FileArgument(std::u16string_view value,
                                                 std::u16string_view usualForm,
                                                 bool throughInterpreter) {
  if (value.empty()) return std::u16string(usualForm);
  if (!throughInterpreter) {
    std::vector<std::u16string> argv = SplitWindowsCommandLine(u"x " + std::u16string(usualForm));
    if (argv.size() == 2 && argv[1] == value) return std::u16string(usualForm);
    return QuoteWindowsArgument(value);
  }
  bool plain = std::all_of(value.begin(), value.end(), IsShellPlainOrBlank);
  if (plain && ShellReadsAsOneWord(usualForm)) return std::u16string(usualForm);
  return QuoteShellArgument(value);
}

}  // namespace velmora::platform::posix
