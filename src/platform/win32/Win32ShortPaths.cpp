// Short (8.3) path names from kernel32, handed through unchanged.
#include "platform/win32/Win32ShortPaths.h"

#include <windows.h>

namespace velmora::platform::win32 {

DWORD Win32ShortPaths::GetShortPathNameA(const char* lpszLongPath, char* lpszShortPath,
                                         DWORD cchBuffer) {
  return ::GetShortPathNameA(lpszLongPath, lpszShortPath, cchBuffer);
}

}  // namespace velmora::platform::win32
