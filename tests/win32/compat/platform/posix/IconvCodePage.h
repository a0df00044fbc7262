// Windows stand-in for the Linux back end's code page class, so that core tests naming it build
// for Windows: the same conversions, done by the system's code page tables.
#pragma once

#include "platform/win32/Win32CodePage.h"

namespace velmora::platform::posix {

class IconvCodePage : public win32::Win32CodePage {
 public:
  // The system's ANSI code page.
  IconvCodePage() = default;
  // A Windows code page number; throws std::invalid_argument for one the system lacks.
  explicit IconvCodePage(UINT codePage);
};

}  // namespace velmora::platform::posix
