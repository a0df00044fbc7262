// The common file dialogs of comdlg32: our OpenFileNameA mapped onto the native OPENFILENAMEA.
#include "platform/win32/Win32FileDialogs.h"

#include <windows.h>
// commdlg.h builds on the types of windows.h.
#include <commdlg.h>

#include <cstdint>

namespace velmora::platform::win32 {

namespace {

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
  OPENFILENAMEA native = ToNative(*ofn);
  const BOOL result = ::GetOpenFileNameA(&native);
  ReturnResults(native, *ofn);
  return result;
}

BOOL Win32FileDialogs::GetSaveFileNameA(OpenFileNameA* ofn) {
  if (ofn == nullptr) return 0;
  OPENFILENAMEA native = ToNative(*ofn);
  const BOOL result = ::GetSaveFileNameA(&native);
  ReturnResults(native, *ofn);
  return result;
}

DWORD Win32FileDialogs::CommDlgExtendedError() {
  return ::CommDlgExtendedError();
}

WindowHandle Win32FileDialogs::GetDesktopWindow() {
  return FromNativeWindow(::GetDesktopWindow());
}

}  // namespace velmora::platform::win32
