// Test helper planted where a search would find it (as COMMAND.COM or cmd.exe in the working
// folder): if it is ever started, it leaves the file PLANTED-RAN in its working folder.
#include <windows.h>

int wmain() {
  HANDLE file = ::CreateFileW(L"PLANTED-RAN", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 3;
  ::CloseHandle(file);
  return 0;
}
