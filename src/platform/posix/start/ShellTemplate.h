// Command templates as /bin/sh scripts that take the file text as a positional parameter.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::platform::posix {

// A word of the script (an argument of a command, or an assignment) that holds the file text:
// its own characters, placeholders left out, and how often the file text goes into it.
struct ShellFileWord {
  std::u16string text;
  size_t references = 0;
};

// A template made into a script, with what the starter checks before it runs it.
struct ShellScript {
  std::u16string script;
  // A reference stands in a comment (after a '#' that begins a word), where sh never expands it:
  // the file text would not reach the program.
  bool fileInComment = false;
  size_t references = 0;  // references to the file text in the script
  std::vector<ShellFileWord> fileWords;
};

// The template as a script for /bin/sh in which every "%1" is a reference to the positional
// parameter 1, written for the quoting around it: "${1}" where it stands bare, ${1} inside
// double quotes, '"${1}"' inside single quotes (also inside $(...) and backquotes). So the file
// text reaches the command as one word, and sh never reads it as code. A backslash that sh would
// take as an escape right before "%1" stays a backslash of the word ('\' bare, "'\'" inside double
// quotes), as the C runtime's rules give it without the interpreter. Without a placeholder the
// reference follows after one blank; without a file text there is nothing at either place.
ShellScript MakeShellScript(std::u16string_view commandTemplate, bool withFile);

// The script alone.
std::u16string ShellScriptFromTemplate(std::u16string_view commandTemplate, bool withFile);

// Quoting for /bin/sh: the value as one word that sh reads literally.
std::u16string QuoteShellArgument(std::u16string_view value);

}  // namespace velmora::platform::posix
