// A text laid out in columns with blanks, as a console shows it, made legible in a message box,
// whose proportional font cannot line columns up.
#pragma once

#include <string>
#include <string_view>

namespace velmora::platform::win32 {

// Each line "term   description" becomes the term on a line of its own and the description
// on the next, indented; a line that continues the column above (blanks first) is indented the
// same. Other lines stay as they are.
std::u16string WithoutColumns(std::u16string_view text);

}  // namespace velmora::platform::win32
