// Short names on Linux, which has no 8.3 names.
#pragma once

#include "platform/ShortPaths.h"

namespace velmora::platform::posix {

// Gives the path itself as its "short form" when the path exists and needs no quoting on a
// command line; otherwise 0, so that the launcher falls back to the quoted long form.
class PosixShortPaths : public ShortPaths {
 public:
  DWORD GetShortPathNameA(const char* lpszLongPath, char* lpszShortPath, DWORD cchBuffer) override;
};

}  // namespace velmora::platform::posix
