// Short (8.3) path names from kernel32, handed through unchanged.
#pragma once

#include "platform/ShortPaths.h"

namespace velmora::platform::win32 {

class Win32ShortPaths : public ShortPaths {
 public:
  DWORD GetShortPathNameA(const char* lpszLongPath, char* lpszShortPath, DWORD cchBuffer) override;
};

}  // namespace velmora::platform::win32
