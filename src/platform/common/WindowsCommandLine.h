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

// Splits a command line into argv by the Microsoft C runtime's rules: argv[0] by its own rule
// (quotes toggle, backslashes are plain), the rest with backslash-quote escapes and "" inside
// quotes as one literal quote.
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
  kInterpreter  // cmd.exe /S /C "..." first, then the program's C runtime
};

// The template with every "%1" replaced by a form of fileText that the reader takes back as
// exactly that text inside the argument where the placeholder stands: raw inside the template's
// own double quotes (a quote in the text escaped, backslashes before a closing quote doubled),
// quoted where it stands bare and needs it. With kInterpreter a quote in the text is written as
// "" and any text with a character cmd.exe treats specially is quoted; cmd.exe still expands
// %NAME% of a defined variable, even inside quotes. Without a placeholder the text is appended
// after one blank, as the launcher composes it. An empty text leaves nothing where it stands.
// nullopt when no form is safe: a quote in argv[0], and for kInterpreter a line break, or a place
// where cmd.exe's quoting and the C runtime's differ (after an escaped quote in the template).
std::optional<std::u16string> FillCommandTemplate(std::u16string_view commandTemplate,
                                                  std::u16string_view fileText,
                                                  CommandReader reader);

}  // namespace velmora::platform
