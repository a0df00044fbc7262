// The common file dialogs of comdlg32: our OpenFileNameA mapped onto the native OPENFILENAMEA.
#pragma once

#include "platform/FileDialogs.h"

namespace velmora::platform::win32 {

// The caller's lStructSize is the 32-bit layout's 76; the native structure is handed its own
// size (larger on 64-bit), or 0 for any other caller's value, so the dialog then fails with
// CDERR_STRUCTSIZE as it would for that caller. Window handles are 32 bits wide on every
// Windows, also in 64-bit processes (they are sign-extended).
class Win32FileDialogs : public FileDialogs {
 public:
  BOOL GetOpenFileNameA(OpenFileNameA* ofn) override;
  BOOL GetSaveFileNameA(OpenFileNameA* ofn) override;
  DWORD CommDlgExtendedError() override;
  WindowHandle GetDesktopWindow() override;

 private:
  bool unavailable_ = false;  // the last dialog could not be shown: comdlg32 is missing
};

// Conversions between our 32-bit window handles and native ones.
void* ToNativeWindow(WindowHandle handle);
WindowHandle FromNativeWindow(void* window);

}  // namespace velmora::platform::win32
