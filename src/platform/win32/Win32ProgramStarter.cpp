// Starting programs with CreateProcessW, and the command interpreter where the launcher asks.
#include "platform/win32/Win32ProgramStarter.h"

#include <windows.h>

#include "platform/win32/WideText.h"

namespace velmora::platform::win32 {

namespace {

constexpr std::u16string_view kStartFailed = u"プログラムを起動できませんでした。";
constexpr std::u16string_view kInterpreterName = u"COMMAND.COM";
constexpr std::u16string_view kDefaultInterpreter = u"cmd.exe";
constexpr std::u16string_view kInterpreterSpecials = u" \t&|<>^()%!\",;=";

bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t';
}

char16_t AsciiUpper(char16_t c) {
  return c >= u'a' && c <= u'z' ? c - u'a' + u'A' : c;
}

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (AsciiUpper(text[i]) != AsciiUpper(prefix[i])) return false;
  }
  return true;
}

// A token that the C runtime reads back as itself: no blank, tab or quote.
bool IsPlainToken(std::u16string_view text) {
  return !text.empty() && text.find_first_of(u" \t\"") == std::u16string_view::npos;
}

// Quotes text in "..." for the C runtime; a quote inside becomes innerQuote.
std::u16string QuoteWith(std::u16string_view value, std::u16string_view innerQuote) {
  std::u16string out = u"\"";
  size_t backslashes = 0;
  for (char16_t c : value) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are literal unless a quote follows them: then each one must be doubled.
    out.append(c == u'"' ? 2 * backslashes : backslashes, u'\\');
    backslashes = 0;
    if (c == u'"') {
      out += innerQuote;
    } else {
      out += c;
    }
  }
  out.append(2 * backslashes, u'\\');  // the closing quote follows
  out += u'"';
  return out;
}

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

std::vector<std::u16string> SplitArguments(std::u16string_view arguments) {
  std::vector<std::u16string> result;
  size_t i = 0;
  const size_t n = arguments.size();
  while (true) {
    while (i < n && IsBlank(arguments[i])) ++i;
    if (i == n) break;
    std::u16string argument;
    bool inQuotes = false;
    while (i < n && (inQuotes || !IsBlank(arguments[i]))) {
      const char16_t c = arguments[i];
      if (c == u'\\') {
        size_t backslashes = 0;
        while (i < n && arguments[i] == u'\\') {
          ++backslashes;
          ++i;
        }
        if (i < n && arguments[i] == u'"') {
          argument.append(backslashes / 2, u'\\');
          if (backslashes % 2 == 1) {
            argument += u'"';
            ++i;
          }
        } else {
          argument.append(backslashes, u'\\');
        }
      } else if (c == u'"') {
        if (inQuotes && i + 1 < n && arguments[i + 1] == u'"') {
          argument += u'"';
          i += 2;
        } else {
          inQuotes = !inQuotes;
          ++i;
        }
      } else {
        argument += c;
        ++i;
      }
    }
    result.push_back(std::move(argument));
  }
  return result;
}

std::u16string QuoteArgument(std::u16string_view value) {
  if (IsPlainToken(value)) return std::u16string(value);
  return QuoteWith(value, u"\\\"");
}

std::u16string QuoteInterpreterArgument(std::u16string_view value) {
  return QuoteWith(value, u"\"\"");
}

bool HasInterpreterSpecials(std::u16string_view text) {
  return text.find_first_of(kInterpreterSpecials) != std::u16string_view::npos;
}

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

std::u16string Win32ProgramStarter::NativeCommandLine(std::u16string_view commandLine) const {
  // "COMMAND.COM /C " or "COMMAND.COM /K ", as the launcher puts it in front.
  const size_t prefixLength = kInterpreterName.size() + 4;
  if (interpreterIsCommandCom_ || commandLine.size() < prefixLength ||
      !StartsWithNoCase(commandLine, kInterpreterName) ||
      commandLine.substr(kInterpreterName.size(), 2) != u" /") {
    return std::u16string(commandLine);
  }
  const char16_t option = AsciiUpper(commandLine[kInterpreterName.size() + 2]);
  if ((option != u'C' && option != u'K') || commandLine[prefixLength - 1] != u' ') {
    return std::u16string(commandLine);
  }
  std::u16string line =
      interpreter_.find(u' ') == std::u16string::npos ? interpreter_ : u"\"" + interpreter_ + u"\"";
  line += u" /V:OFF /S /";
  line += option;
  line += u" \"";
  line += commandLine.substr(prefixLength);
  line += u'"';
  return line;
}

StartResult Win32ProgramStarter::StartProgram(std::u16string_view commandLine, int32_t showWindow) {
  std::wstring line = ToWide(NativeCommandLine(commandLine));
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(showWindow);
  PROCESS_INFORMATION process{};
  // A console program gets a console of its own, which the show-window code then applies to,
  // whether or not the launcher itself has one.
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr,
                        nullptr, &startup, &process)) {
    const DWORD error = ::GetLastError();
    std::u16string text(kStartFailed);
    text += u"\r\n\r\n";
    text += commandLine;
    text += u"\r\n";
    text += SystemMessage(error);
    return {0, std::move(text)};
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return {process.dwProcessId, {}};
}

std::u16string Win32ProgramStarter::FileArgument(std::u16string_view value,
                                                 std::u16string_view usualForm,
                                                 bool throughInterpreter) {
  if (value.empty()) return std::u16string(usualForm);
  // A plain usual form differing from the value is a short name: it stands for the same file.
  const bool plain = IsPlainToken(usualForm);
  if (throughInterpreter && !interpreterIsCommandCom_) {
    if (!HasInterpreterSpecials(usualForm)) return std::u16string(usualForm);
    return QuoteInterpreterArgument(plain ? usualForm : value);
  }
  if (plain) return std::u16string(usualForm);
  const auto parsed = SplitArguments(usualForm);
  if (parsed.size() == 1 && parsed.front() == value) return std::u16string(usualForm);
  return QuoteArgument(value);
}

}  // namespace velmora::platform::win32
