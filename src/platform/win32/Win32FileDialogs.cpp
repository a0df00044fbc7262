// The common file dialogs of comdlg32: our OpenFileNameA mapped onto the native OPENFILENAMEA.
// comdlg32 (and the printing libraries it brings) is loaded at the first dialog, not with the
// program: most starts show none.
#include "platform/win32/Win32FileDialogs.h"

#include <windows.h>
// commdlg.h builds on the types of windows.h.
#include <cderr.h>
#include <commdlg.h>

#include <cstdint>

#include "platform/win32/SystemLibrary.h"

namespace velmora::platform::win32 {

namespace {

struct Comdlg32 {
  decltype(&::GetOpenFileNameA) getOpenFileName = nullptr;
  decltype(&::GetSaveFileNameA) getSaveFileName = nullptr;
  decltype(&::CommDlgExtendedError) commDlgExtendedError = nullptr;
};

// comdlg32's functions, loaded once; null when the library or one of them is missing.
const Comdlg32* LoadComdlg32() {
  static const Comdlg32 functions = [] {
    const HMODULE module = LoadSystemLibrary(L"comdlg32.dll");
    Comdlg32 loaded;
    loaded.getOpenFileName =
        LibraryFunction<decltype(&::GetOpenFileNameA)>(module, "GetOpenFileNameA");
    loaded.getSaveFileName =
        LibraryFunction<decltype(&::GetSaveFileNameA)>(module, "GetSaveFileNameA");
    loaded.commDlgExtendedError =
        LibraryFunction<decltype(&::CommDlgExtendedError)>(module, "CommDlgExtendedError");
    return loaded;
  }();
  const bool complete = functions.getOpenFileName != nullptr &&
                        functions.getSaveFileName != nullptr &&
                        functions.commDlgExtendedError != nullptr;
  return complete ? &functions : nullptr;
}

// Whether comdlg32 has been loaded by this process (by us or by anyone else).
bool Comdlg32Loaded() {
  return ::GetModuleHandleW(L"comdlg32.dll") != nullptr;
}

OPENFILENAMEA ToNative(const OpenFileNameA& ofn) {
  OPENFILENAMEA native{};
  native.lStructSize = ofn.lStructSize == kOpenFileNameSize ? sizeof(OPENFILENAMEA) : 0;
  native.hwndOwner = static_cast<HWND>(ToNativeWindow(ofn.hwndOwner));
  native.hInstance = nullptr;  // no dialog templates of our own
  native.lpstrFilter = ofn.lpstrFilter;
  native.lpstrCustomFilter = ofn.lpstrCustomFilter;
  native.nMaxCustFilter = ofn.nMaxCustFilter;
  native.nFilterIndex = ofn.nFilterIndex;
  native.lpstrFile = ofn.lpstrFile;
  native.nMaxFile = ofn.nMaxFile;
  native.lpstrFileTitle = ofn.lpstrFileTitle;
  native.nMaxFileTitle = ofn.nMaxFileTitle;
  native.lpstrInitialDir = ofn.lpstrInitialDir;
  native.lpstrTitle = ofn.lpstrTitle;
  native.Flags = ofn.Flags;
  native.nFileOffset = ofn.nFileOffset;
  native.nFileExtension = ofn.nFileExtension;
  native.lpstrDefExt = ofn.lpstrDefExt;
  native.lCustData = static_cast<LPARAM>(ofn.lCustData);
  native.lpfnHook = reinterpret_cast<LPOFNHOOKPROC>(ofn.lpfnHook);
  native.lpTemplateName = ofn.lpTemplateName;
  return native;
}

// The dialog writes into the caller's buffers directly; these are the fields it returns besides.
void ReturnResults(const OPENFILENAMEA& native, OpenFileNameA& ofn) {
  ofn.nFilterIndex = native.nFilterIndex;
  ofn.Flags = native.Flags;
  ofn.nFileOffset = native.nFileOffset;
  ofn.nFileExtension = native.nFileExtension;
}

}  // namespace

void* ToNativeWindow(WindowHandle handle) {
  return reinterpret_cast<void*>(static_cast<intptr_t>(static_cast<int32_t>(handle)));
}

WindowHandle FromNativeWindow(void* window) {
  return static_cast<WindowHandle>(reinterpret_cast<uintptr_t>(window));
}

BOOL Win32FileDialogs::GetOpenFileNameA(OpenFileNameA* ofn) {
  if (ofn == nullptr) return 0;
  const Comdlg32* comdlg32 = LoadComdlg32();
  unavailable_ = comdlg32 == nullptr;
  if (unavailable_) return 0;
  OPENFILENAMEA native = ToNative(*ofn);
  const BOOL result = comdlg32->getOpenFileName(&native);
  ReturnResults(native, *ofn);
  return result;
}

BOOL Win32FileDialogs::GetSaveFileNameA(OpenFileNameA* ofn) {
  if (ofn == nullptr) return 0;
  const Comdlg32* comdlg32 = LoadComdlg32();
  unavailable_ = comdlg32 == nullptr;
  if (unavailable_) return 0;
  OPENFILENAMEA native = ToNative(*ofn);
  const BOOL result = comdlg32->getSaveFileName(&native);
  ReturnResults(native, *ofn);
  return result;
}

DWORD Win32FileDialogs::CommDlgExtendedError() {
  // A dialog that could not be shown for want of comdlg32 failed as in its initialisation.
  if (unavailable_) return CDERR_INITIALIZATION;
  // No dialog yet: nothing has failed, and nothing needs loading to say so.
  if (!Comdlg32Loaded()) return 0;
  const Comdlg32* comdlg32 = LoadComdlg32();
  return comdlg32 != nullptr ? comdlg32->commDlgExtendedError() : 0;
}

WindowHandle Win32FileDialogs::GetDesktopWindow() {
  return FromNativeWindow(::GetDesktopWindow());
}

}  // namespace velmora::platform::win32
