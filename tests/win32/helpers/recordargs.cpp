// Test helper: records how it was started into the file named by VELMORA_RECORD: its raw command
// line, its show-window code and its arguments as the C runtime split them.
#include <windows.h>

#include <string>

namespace {

std::string Utf8(const std::wstring& text) {
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(length > 0 ? length : 0), '\0');
  if (length > 0) {
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(),
                          length, nullptr, nullptr);
  }
  return bytes;
}

}  // namespace

// The record is NUL-separated: the command line, "<dwFlags> <wShowWindow>", then argv[1...].
// It is written to a side file and renamed into place, so a reader never sees half of it.
int wmain(int argc, wchar_t** argv) {
  wchar_t target[MAX_PATH];
  const DWORD length = ::GetEnvironmentVariableW(L"VELMORA_RECORD", target, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return 2;

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  ::GetStartupInfoW(&startup);

  std::string record = Utf8(::GetCommandLineW());
  record += '\0';
  record += std::to_string(startup.dwFlags) + " " + std::to_string(startup.wShowWindow);
  for (int i = 1; i < argc; ++i) {
    record += '\0';
    record += Utf8(argv[i]);
  }

  const std::wstring side = std::wstring(target) + L".part";
  HANDLE file = ::CreateFileW(side.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 3;
  DWORD written = 0;
  const BOOL ok =
      ::WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
  ::CloseHandle(file);
  if (!ok || written != record.size()) return 4;
  return ::MoveFileExW(side.c_str(), target, MOVEFILE_REPLACE_EXISTING) ? 0 : 5;
}
