// Test helper: ends itself through the Win32 shell service; exit code 7 means End returned.
#include "platform/win32/Win32Shell.h"

int wmain(int, wchar_t**) {
  velmora::platform::win32::Win32Shell shell;
  shell.End();
  return 7;  // never reached while End ends the process
}
