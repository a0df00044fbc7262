// Starting programs with CreateProcessW, and the command interpreter where the launcher asks.
#include "platform/win32/Win32ProgramStarter.h"

#include <windows.h>

#include "platform/common/WindowsCommandLine.h"
#include "platform/win32/WideText.h"

namespace velmora::platform::win32 {

namespace {

constexpr std::u16string_view kInterpreterName = u"COMMAND.COM";
constexpr std::u16string_view kDefaultInterpreter = u"cmd.exe";
constexpr std::u16string_view kNoSafeForm =
    u"このファイル名は、このコマンドの形では安全に渡せません。";

std::u16string SystemMessage(DWORD error) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::u16string message;
  if (length > 0 && buffer != nullptr) message = FromWide(std::wstring_view(buffer, length));
  if (buffer != nullptr) ::LocalFree(buffer);
  while (!message.empty() && (message.back() == u'\n' || message.back() == u'\r')) {
    message.pop_back();
  }
  if (message.empty()) message = u"(" + FromWide(std::to_wstring(error)) + u")";
  return message;
}

}  // namespace

Win32ProgramStarter::Win32ProgramStarter() {
  wchar_t found[MAX_PATH];
  const std::wstring name = ToWide(kInterpreterName);
  const DWORD length = ::SearchPathW(nullptr, name.c_str(), nullptr, MAX_PATH, found, nullptr);
  if (length > 0 && length < MAX_PATH) {
    SetInterpreter(std::u16string(kInterpreterName), true);
    return;
  }
  std::wstring comspec(MAX_PATH, L'\0');
  DWORD size = ::GetEnvironmentVariableW(L"COMSPEC", comspec.data(), MAX_PATH);
  if (size >= MAX_PATH) {
    comspec.resize(size);
    size = ::GetEnvironmentVariableW(L"COMSPEC", comspec.data(), size);
  }
  comspec.resize(size < comspec.size() ? size : 0);
  SetInterpreter(comspec.empty() ? std::u16string(kDefaultInterpreter) : FromWide(comspec), false);
}

std::optional<std::u16string> Win32ProgramStarter::NativeCommandLine(
    const LaunchRequest& request) const {
  if (request.interpreter == Interpreter::kNone) {
    return FillCommandTemplate(request.programText, request.fileText, CommandReader::kCRuntime);
  }
  if (interpreterIsCommandCom_) return ComposeCommandLine(request);
  std::optional<std::u16string> rest =
      FillCommandTemplate(request.programText, request.fileText, CommandReader::kInterpreter);
  if (!rest) return std::nullopt;
  std::u16string line =
      interpreter_.find(u' ') == std::u16string::npos ? interpreter_ : u"\"" + interpreter_ + u"\"";
  line +=
      request.interpreter == Interpreter::kCloseAtEnd ? u" /V:OFF /S /C \"" : u" /V:OFF /S /K \"";
  line += *rest;
  line += u'"';
  return line;
}

StartResult Win32ProgramStarter::Start(const LaunchRequest& request) {
  const std::optional<std::u16string> native = NativeCommandLine(request);
  if (!native) return {0, std::u16string(kNoSafeForm)};
  std::wstring line = ToWide(*native);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(request.showWindow);
  PROCESS_INFORMATION process{};
  // A console program gets a console of its own, which the show-window code then applies to,
  // whether or not the launcher itself has one.
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr,
                        nullptr, &startup, &process)) {
    const DWORD error = ::GetLastError();
    return {0, SystemMessage(error) + u"\r\n" + ComposeCommandLine(request)};
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return {process.dwProcessId, {}};
}

}  // namespace velmora::platform::win32
