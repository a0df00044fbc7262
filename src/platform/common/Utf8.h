// UTF-8 <-> UTF-16 for the texts Linux hands over as UTF-8 (argv, file names, environment).
#pragma once

#include <string>
#include <string_view>

#include "platform/common/Text.h"

namespace velmora::platform::posix {

// A lone surrogate becomes U+FFFD.
using text::ToUtf8;
// An invalid byte becomes U+FFFD.
std::u16string FromUtf8(std::string_view bytes);

}  // namespace velmora::platform::posix
