// Libraries the program needs only for some of its work (the file dialogs, dropped files),
// loaded at their first use rather than with the program, and from the system folder only: a
// library of the same name in the program's or the current folder is never loaded.
#pragma once

#include <windows.h>

namespace velmora::platform::win32 {

// The library of that name (e.g. L"comdlg32.dll") from the system folder; null when it cannot
// be loaded. It stays loaded for the life of the process.
HMODULE LoadSystemLibrary(const wchar_t* name);

// A function of a loaded library as the type of its declaration; null when it has none.
template <typename Function>
Function LibraryFunction(HMODULE module, const char* name) {
  if (module == nullptr) return nullptr;
  // Through the generic function pointer type, which converts to any other without a warning.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}

}  // namespace velmora::platform::win32
