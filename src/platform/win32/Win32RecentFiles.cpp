// SHAddToRecentDocs for a started file that exists, by its full path.
#include "platform/win32/Win32RecentFiles.h"

#include <windows.h>
// shlobj.h builds on the types of windows.h.
#include <objbase.h>
#include <shlobj.h>

#include <string>

#include "platform/win32/SystemLibrary.h"
#include "platform/win32/WideText.h"

namespace velmora::platform::win32 {

RecentResult Win32RecentFiles::AddToRecentDocs(std::u16string_view, std::u16string_view file) {
  if (file.empty()) return RecentResult::kSkipped;
  const std::wstring name = ToWide(file);
  const DWORD needed = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return RecentResult::kSkipped;
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(name.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return RecentResult::kSkipped;
  full.resize(length);
  // A name typed for a file still to be made is no recent document.
  if (GetFileAttributesW(full.c_str()) == INVALID_FILE_ATTRIBUTES) return RecentResult::kSkipped;
  // shell32 is loaded at its first use, as for the dropped files (SystemLibrary.h).
  using AddToRecentDocs = void(WINAPI*)(UINT, LPCVOID);
  static const auto add =
      LibraryFunction<AddToRecentDocs>(LoadSystemLibrary(L"shell32.dll"), "SHAddToRecentDocs");
  if (add == nullptr) return RecentResult::kWriteFailed;
  // The shell makes the shortcut through COM: on a thread without it, for this call only.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  add(SHARD_PATHW, full.c_str());
  if (SUCCEEDED(com)) CoUninitialize();
  return RecentResult::kAdded;
}

}  // namespace velmora::platform::win32
