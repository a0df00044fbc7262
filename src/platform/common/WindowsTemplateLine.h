// A command line written from a template for the C runtime, with where each character came from:
// what the cmd.exe form is made from.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/common/WindowsCommandLine.h"

namespace velmora::platform {

enum class TextOrigin {
  kTemplate,         // a character of the template
  kTemplateEscaped,  // one that a caret of the template escapes for cmd.exe (the caret left out)
  kFile,             // a character of the file text
  kFileQuote,        // a quote written around the file text for the C runtime
  kEscape,           // a backslash written so that the quote after it keeps its meaning
};

struct TemplateLine {
  std::u16string text;
  std::vector<TextOrigin> origins;  // one for each character of text
  size_t programEnd = 0;            // where argv[0] ends in text
};

// The line in the form cmd.exe /S /C gives back as exactly the line (WindowsInterpreterText.cpp).
FilledCommand ForInterpreter(const TemplateLine& line);

}  // namespace velmora::platform
