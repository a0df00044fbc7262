// Libraries loaded at their first use, from the system folder only.
#include "platform/win32/SystemLibrary.h"

#include <string>

namespace velmora::platform::win32 {

HMODULE LoadSystemLibrary(const wchar_t* name) {
  // A full path: the search order (the program's folder first) plays no part. This also holds
  // on Windows 7 without the update that brought LOAD_LIBRARY_SEARCH_SYSTEM32.
  wchar_t folder[MAX_PATH] = {};
  const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  std::wstring path(folder, length);
  path += L'\\';
  path += name;
  return ::LoadLibraryW(path.c_str());
}

}  // namespace velmora::platform::win32
