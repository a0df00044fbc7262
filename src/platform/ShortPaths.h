// Short (8.3) path names, shaped after GetShortPathNameA.
#pragma once

#include "platform/Types.h"

namespace velmora::platform {

class ShortPaths {
 public:
  virtual ~ShortPaths() = default;

  // Writes the short form of lpszLongPath (ANSI) into the caller's buffer of cchBuffer bytes when
  // it fits, NUL-terminated. Returns 0 when there is no short form; otherwise the length of the
  // short form (without the NUL) when it was written, or the size needed (with the NUL) when the
  // buffer is too small.
  virtual DWORD GetShortPathNameA(const char* lpszLongPath, char* lpszShortPath,
                                  DWORD cchBuffer) = 0;
};

}  // namespace velmora::platform
