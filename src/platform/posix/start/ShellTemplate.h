// Command templates as /bin/sh scripts that take the file text as a positional parameter.
#pragma once

#include <string>
#include <string_view>

namespace velmora::platform::posix {

// The template as a script for /bin/sh in which every "%1" is a reference to the positional
// parameter 1, written for the quoting around it: "${1}" where it stands bare, ${1} inside
// double quotes, '"${1}"' inside single quotes (also inside $(...) and backquotes). So the file
// text reaches the command as one word, and sh never reads it as code. Without a placeholder the
// reference follows after one blank; without a file text there is nothing at either place.
std::u16string ShellScriptFromTemplate(std::u16string_view commandTemplate, bool withFile);

// Quoting for /bin/sh: the value as one word that sh reads literally.
std::u16string QuoteShellArgument(std::u16string_view value);

}  // namespace velmora::platform::posix
