// Windows stand-in for the Linux back end's code page class (see compat/platform/posix/).
#include "platform/posix/IconvCodePage.h"

#include <stdexcept>
#include <string>

// After the platform headers: <windows.h> defines macros named like their constants.
#include <windows.h>

namespace velmora::platform::posix {

namespace {

UINT Checked(UINT codePage) {
  if (!::IsValidCodePage(codePage)) {
    throw std::invalid_argument("no such code page: " + std::to_string(codePage));
  }
  return codePage;
}

}  // namespace

IconvCodePage::IconvCodePage(UINT codePage) : win32::Win32CodePage(Checked(codePage)) {}

}  // namespace velmora::platform::posix
