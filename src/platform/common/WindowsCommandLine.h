// The Windows C runtime's command-line rules, shared by both program starters: splitting a
// command line into argv, quoting one argument, and putting a file text into a command template
// without letting the splitter (or cmd.exe) read anything of it as syntax.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ProgramStarter.h"

namespace velmora::platform {

// The placeholder of a command template.
inline constexpr std::u16string_view kFilePlaceholder = u"%1";

// The command line as the launcher composes it and as the dialog and the settings speak of it:
// the interpreter prefix, then the template with every "%1" replaced by the file argument (the
// inserted text is not searched again), or the file argument appended after one blank.
std::u16string ComposeCommandLine(const LaunchRequest& request);

// Splits a command line into argv by the Microsoft C runtime's rules (those of the runtime since
// 2008): argv[0] by its own rule (quotes toggle, backslashes are plain), the rest with 2n
// backslashes and a quote as n backslashes and a toggle, 2n+1 and a quote as n and a literal
// quote, and "" inside quotes as one literal quote with quoting going on. Blanks and tabs before
// the program name are skipped (the runtime would read them as an empty argv[0] and the program
// name as argv[1]; the lines written here never begin with one).
std::vector<std::u16string> SplitWindowsCommandLine(std::u16string_view commandLine);

// Splits the argument part of a command line (what follows the program's name) by the rules of
// the arguments after argv[0]; starts, when given, receives where each argument begins.
std::vector<std::u16string> SplitWindowsArguments(std::u16string_view arguments,
                                                  std::vector<size_t>* starts = nullptr);

// The C runtime's quoting of one argument (not argv[0]), so that SplitWindowsCommandLine gives it
// back as exactly one argument.
std::u16string QuoteWindowsArgument(std::u16string_view value);

// Splits a command template as SplitWindowsCommandLine would split it, with every "%1" standing
// for fileText: each placeholder puts the file text, unread, into the argument where it stands.
// An empty file text removes the placeholders (as the composed command line has nothing there).
// hasPlaceholder tells whether the template holds one.
std::vector<std::u16string> SplitCommandTemplate(std::u16string_view commandTemplate,
                                                 std::u16string_view fileText,
                                                 bool* hasPlaceholder = nullptr);

// Who reads a command line made by FillCommandTemplate.
enum class CommandReader {
  kCRuntime,    // the started program's C runtime
  kInterpreter  // cmd.exe /D /V:OFF /S /C "..." first, then the program's C runtime
};

// Why no form of a file text is safe in a template.
enum class FillRefusal {
  kNone,
  kQuoteInProgram,           // a quote in a file text that is (part of) the program name
  kLineBreakForInterpreter,  // cmd.exe ends the command at a line break
  kQuoteForInterpreter,      // cmd.exe and the C runtimes read a quote in a name differently
  kUnpairedPercent,          // cmd.exe: a % of the template before "%1" that pairs with none
  kPipe,                     // cmd.exe reads each side of a pipe again, expanding a name's %
  kQuotingDiffers,           // cmd.exe's quoting and the C runtime's differ where the text stands
};

// The name of the variable that holds the file text for cmd.exe at its n-th place (from 1).
std::u16string InterpreterFileVariable(size_t n);

struct FilledCommand {
  std::optional<std::u16string> line;  // nullopt when refused
  FillRefusal refusal = FillRefusal::kNone;
  // With kInterpreter: the values of InterpreterFileVariable(1), (2), ... that cmd.exe's
  // environment must hold, one for each place of the file text.
  std::vector<std::u16string> fileVariables;
};

// The template with every "%1" replaced by a form of fileText that the reader takes back as
// exactly that text inside the argument where the placeholder stands: raw inside the template's
// own double quotes (a quote in the text escaped, backslashes before a closing quote doubled),
// quoted where it stands bare and needs it. Leading blanks of the template are left out: the line
// begins with the program. Without a placeholder the text is appended after one blank, as the
// launcher composes it. An empty text leaves nothing where it stands.
//
// With kInterpreter the line is written for cmd.exe /D /V:OFF /S /C "line": cmd reads the template
// as it reads any command (its variables, operators and carets work), and each place of the file
// text is a reference %VELMORA_FILEn% inside double quotes (the template's, or a pair added, which
// the C runtime drops), its value the text as written for the C runtime there (backslashes before
// a closing quote doubled). cmd.exe expands it once, before it reads quotes and operators, and
// does not read the value again: inside quotes no & | < > ^ ( ) of it is syntax, and no %NAME%
// or !NAME! of it is expanded.
FilledCommand FillCommandTemplateFor(std::u16string_view commandTemplate,
                                     std::u16string_view fileText, CommandReader reader);

// The line of FillCommandTemplateFor; nullopt when it refuses.
std::optional<std::u16string> FillCommandTemplate(std::u16string_view commandTemplate,
                                                  std::u16string_view fileText,
                                                  CommandReader reader);

}  // namespace velmora::platform
