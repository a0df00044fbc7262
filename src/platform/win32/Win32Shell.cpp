// Process, screen and message-box services over the Win32 API.
#include "platform/win32/Win32Shell.h"

#include <windows.h>

#include "platform/win32/WideText.h"

namespace velmora::platform::win32 {

namespace {

constexpr float kTwipsPerInch = 1440.0f;
constexpr int kDefaultDpi = 96;

}  // namespace

std::u16string ArgumentPart(std::u16string_view commandLine) {
  size_t i = 0;
  if (!commandLine.empty() && commandLine[0] == u'"') {
    const size_t close = commandLine.find(u'"', 1);
    i = close == std::u16string_view::npos ? commandLine.size() : close + 1;
  } else {
    while (i < commandLine.size() && commandLine[i] != u' ' && commandLine[i] != u'\t') ++i;
  }
  while (i < commandLine.size() && (commandLine[i] == u' ' || commandLine[i] == u'\t')) ++i;
  return std::u16string(commandLine.substr(i));
}

std::u16string FolderOf(std::u16string_view path) {
  const size_t slash = path.rfind(u'\\');
  if (slash == std::u16string_view::npos) return {};
  // "C:\x" keeps its root's backslash: "C:" alone would mean the current folder of drive C.
  if (slash == 2 && path[1] == u':') return std::u16string(path.substr(0, 3));
  return std::u16string(path.substr(0, slash));
}

Win32Shell::Win32Shell(std::u16string appTitle) : appTitle_(std::move(appTitle)) {}

std::u16string Win32Shell::AppPath() {
  std::wstring path(MAX_PATH, L'\0');
  while (true) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);  // cut off: try a larger buffer
  }
  return FolderOf(FromWide(path));
}

std::u16string Win32Shell::CommandLine() {
  const wchar_t* line = ::GetCommandLineW();
  return line == nullptr ? std::u16string() : ArgumentPart(FromWide(line));
}

float Win32Shell::TwipsPerPixelX() {
  HDC screen = ::GetDC(nullptr);
  int dpi = screen != nullptr ? ::GetDeviceCaps(screen, LOGPIXELSX) : 0;
  if (screen != nullptr) ::ReleaseDC(nullptr, screen);
  if (dpi <= 0) dpi = kDefaultDpi;
  return kTwipsPerInch / static_cast<float>(dpi);
}

std::u16string Win32Shell::CurrentDirectory() {
  const DWORD size = ::GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return {};
  std::wstring path(size, L'\0');
  const DWORD length = ::GetCurrentDirectoryW(size, path.data());
  path.resize(length < size ? length : 0);
  return FromWide(path);
}

uint32_t Win32Shell::GetSysColor(uint32_t index) {
  return static_cast<uint32_t>(::GetSysColor(static_cast<int>(index)));
}

int32_t Win32Shell::MsgBox(std::u16string_view prompt, int32_t buttons,
                           std::optional<std::u16string_view> title) {
  const std::wstring text = ToWide(prompt);
  const std::wstring caption = ToWide(title ? *title : std::u16string_view(appTitle_));
  return ::MessageBoxW(::GetActiveWindow(), text.c_str(), caption.c_str(),
                       static_cast<UINT>(buttons));
}

void Win32Shell::End() {
  ::ExitProcess(0);
}

}  // namespace velmora::platform::win32
