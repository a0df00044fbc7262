// Process, screen and message-box services over the Win32 API.
#include "platform/win32/Win32Shell.h"

#include <windows.h>

#include "platform/common/Names.h"
#include "platform/win32/WideText.h"

namespace velmora::platform::win32 {

namespace {

// With kDefaultDpi this gives 1440 / 96 = 15 twips per pixel.
constexpr float kTwipsPerInch = 1440.0f;
constexpr int kDefaultDpi = 96;

}  // namespace

std::u16string ArgumentPart(std::u16string_view commandLine) {
  size_t i = 0;
  if (!commandLine.empty() && commandLine[0] == u'"') {
    const size_t close = commandLine.find(u'"', 1);
    // A quote that is never closed makes the whole line the program name, leaving no arguments.
    // Otherwise "C:\a b\v.exe" in quotes followed by two blanks and x gives x.
    i = close == std::u16string_view::npos ? commandLine.size() : close + 1;
  } else {
    while (i < commandLine.size() && commandLine[i] != u' ' && commandLine[i] != u'\t') ++i;
  }
  while (i < commandLine.size() && (commandLine[i] == u' ' || commandLine[i] == u'\t')) ++i;
  return std::u16string(commandLine.substr(i));
}

// "C:\dir\v.exe" gives "C:\dir"; a name without a backslash gives an empty folder.
std::u16string FolderOf(std::u16string_view path) {
  const size_t slash = path.rfind(u'\\');
  if (slash == std::u16string_view::npos) return {};
  // "C:\x" keeps its root's backslash: "C:" alone would mean the current folder of drive C.
  if (slash == 2 && path[1] == u':') return std::u16string(path.substr(0, 3));
  return std::u16string(path.substr(0, slash));
}

namespace {

// Tests by doing rather than by reading permissions: an existing settings file is opened for
// writing, and where there is none a probe file is created. Neither way changes an existing file's
// content.
bool CanWriteSettingsIn(const std::u16string& folder) {
  std::u16string base = folder;
  // FolderOf leaves the backslash on a drive's root, so it is added only where missing. An empty
  // folder stays empty, which makes the name relative to the current folder.
  if (!base.empty() && base.back() != u'\\') base += u'\\';
  const std::wstring ini = ToWide(base + kSettingsFileName);
  const DWORD attributes = ::GetFileAttributesW(ini.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) return false;
    // The attributes say nothing about access rights, so only opening the file tells.
    // OPEN_EXISTING neither creates nor truncates it, and the sharing flags allow for others
    // reading or writing it meanwhile.
    HANDLE file = ::CreateFileW(ini.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(file);
    return true;
  }
  // A file of our own that goes when it is closed tells whether the folder takes new files.
  const std::wstring probe =
      ToWide(base + kSettingsFileName + u".probe-") + std::to_wstring(::GetCurrentProcessId());
  // CREATE_NEW fails rather than touch a file that already has this name, and the process ID in
  // the name keeps launchers running at the same time apart.
  HANDLE file = ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(file);
  return true;
}

std::u16string AppDataFolder() {
  wchar_t buffer[MAX_PATH];
  const DWORD length = ::GetEnvironmentVariableW(L"APPDATA", buffer, MAX_PATH);
  // 0 means unset or empty, MAX_PATH or more that the value did not fit. Both give an empty
  // fallback, with which SettingsFolderFor stays at the executable's folder.
  if (length == 0 || length >= MAX_PATH) return {};
  return FromWide(std::wstring_view(buffer, length)) + u"\\Velmora";
}

}  // namespace

std::u16string SettingsFolderFor(const std::u16string& executableFolder,
                                 const std::u16string& fallback) {
  // An empty fallback is tested first, so no file is probed when there is no choice to make.
  if (fallback.empty() || CanWriteSettingsIn(executableFolder)) return executableFolder;
  ::CreateDirectoryW(ToWide(fallback).c_str(), nullptr);
  // CreateDirectoryW also fails when the folder is already there, so its result doesn't decide
  // anything here.
  return fallback;
}

Win32Shell::Win32Shell(std::u16string appTitle) : appTitle_(std::move(appTitle)) {}

std::u16string Win32Shell::AppPath() {
  std::wstring path(MAX_PATH, L'\0');
  while (true) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    // A path that was cut off returns the full buffer size, so only a smaller length is complete.
    // The buffer grows from 260 to 520, 1040 and so on.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);  // cut off: try a larger buffer
  }
  return SettingsFolderFor(FolderOf(FromWide(path)), AppDataFolder());
}

std::u16string Win32Shell::CommandLine() {
  const wchar_t* line = ::GetCommandLineW();
  return line == nullptr ? std::u16string() : ArgumentPart(FromWide(line));
}

float Win32Shell::TwipsPerPixelX() {
  HDC screen = ::GetDC(nullptr);
  int dpi = screen != nullptr ? ::GetDeviceCaps(screen, LOGPIXELSX) : 0;
  if (screen != nullptr) ::ReleaseDC(nullptr, screen);
  // Without a screen context or a usable value, 96 DPI is assumed, which also keeps the division
  // below from dividing by zero.
  if (dpi <= 0) dpi = kDefaultDpi;
  return kTwipsPerInch / static_cast<float>(dpi);
}

std::u16string Win32Shell::CurrentDirectory() {
  // This first call returns the size with the NUL, the second one the length without it.
  const DWORD size = ::GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return {};
  std::wstring path(size, L'\0');
  const DWORD length = ::GetCurrentDirectoryW(size, path.data());
  // If the current folder changed to a longer one between the calls, length is at least size and
  // the result is empty rather than padded with NULs.
  path.resize(length < size ? length : 0);
  return FromWide(path);
}

uint32_t Win32Shell::GetSysColor(uint32_t index) {
  // The leading "::" picks the API function; without it the method would call itself.
  return static_cast<uint32_t>(::GetSysColor(static_cast<int>(index)));
}

int32_t Win32Shell::MsgBox(std::u16string_view prompt, int32_t buttons,
                           std::optional<std::u16string_view> title) {
  const std::wstring text = ToWide(prompt);
  // Only a missing title falls back to the application's; one that is given but empty stays empty.
  const std::wstring caption = ToWide(title ? *title : std::u16string_view(appTitle_));
  return ::MessageBoxW(::GetActiveWindow(), text.c_str(), caption.c_str(),
                       static_cast<UINT>(buttons));
}

void Win32Shell::End() {
  ::ExitProcess(0);
}

}  // namespace velmora::platform::win32
