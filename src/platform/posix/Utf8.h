// UTF-8 <-> UTF-16 for the texts Linux hands over as UTF-8 (argv, file names, environment).
#pragma once

#include <string>
#include <string_view>

namespace velmora::platform::posix {

// A lone surrogate becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);
// An invalid byte becomes U+FFFD.
std::u16string FromUtf8(std::string_view bytes);

}  // namespace velmora::platform::posix
