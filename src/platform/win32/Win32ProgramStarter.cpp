// Starting programs with CreateProcessW, and the command interpreter where the launcher asks.
#include "platform/win32/Win32ProgramStarter.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/common/WindowsCommandLine.h"
#include "platform/win32/WideText.h"

namespace velmora::platform::win32 {

namespace {

// Pairs a refusal with the text shown for it. RefusalMessage scans the table by value, so the
// order of the entries matters only for the last one, which also serves as its fallback.
struct RefusalText {
  FillRefusal refusal;
  std::u16string_view text;
};

// Why a start was refused before anything ran, for the user.
constexpr RefusalText kRefusalTexts[] = {
    {FillRefusal::kQuoteInProgram, u"プログラム名の位置に「\"」を含むファイル名は渡せません。"},
    {FillRefusal::kLineBreakForInterpreter,
     u"改行を含むファイル名はコマンド インタープリターに渡せません。"},
    {FillRefusal::kQuoteForInterpreter,
     u"「\"」を含むファイル名はコマンド インタープリターに渡せません (Windows "
     u"のファイル名には使えない文字です)。"},
    {FillRefusal::kUnpairedPercent,
     u"コマンドの「%1」の前に対になっていない「%」があるため、コマンド インタープリターに"
     u"ファイル名を安全に渡せません。"},
    {FillRefusal::kPipe, u"パイプ (|) のあるコマンドには、「%」を含むファイル名は渡せません。"},
    {FillRefusal::kQuotingDiffers, u"このファイル名は、このコマンドの形では安全に渡せません。"},
};
// Prepare joins these pieces around two numbers: the length found, then the limit it broke, with
// kTooLongInterpreter in place of kTooLongLimit when the limit is cmd.exe's.
constexpr std::u16string_view kTooLong = u"コマンド ラインが長すぎるため、起動しませんでした (";
constexpr std::u16string_view kTooLongLimit = u" 文字、上限 ";
constexpr std::u16string_view kTooLongInterpreter = u" 文字、コマンド インタープリターの上限 ";
constexpr std::u16string_view kTooLongEnd = u" 文字)。";

std::u16string Number(size_t value) {
  return FromWide(std::to_wstring(value));
}

std::u16string RefusalMessage(FillRefusal refusal) {
  for (const RefusalText& entry : kRefusalTexts) {
    if (entry.refusal == refusal) return std::u16string(entry.text);
  }
  // A refusal without an entry gets the general text of the last entry, so a new entry belongs
  // above that one.
  return std::u16string(kRefusalTexts[std::size(kRefusalTexts) - 1].text);
}

// FormatMessageW allocates the text itself and writes its address through the cast pointer, so it
// has to be released with LocalFree. No insert arguments are passed, hence
// FORMAT_MESSAGE_IGNORE_INSERTS: a "%1" in a system text stays as it is.
std::u16string SystemMessage(DWORD error) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::u16string message;
  if (length > 0 && buffer != nullptr) message = FromWide(std::wstring_view(buffer, length));
  if (buffer != nullptr) ::LocalFree(buffer);
  // System texts usually end in a line break; it goes, because Start adds its own before the
  // command line.
  while (!message.empty() && (message.back() == u'\n' || message.back() == u'\r')) {
    message.pop_back();
  }
  // A code the system has no text for is still reported by number: 12345 gives "(12345)".
  if (message.empty()) message = u"(" + Number(error) + u")";
  return message;
}

// Folds ASCII letters only, independent of the locale, and is used for comparing, never for what
// goes into the block. The direction matters for sorting: "_" comes after "Z" but before "a", so
// in upper case "AB" sorts before "A_".
std::wstring Folded(std::wstring_view name) {
  std::wstring out(name);
  for (wchar_t& c : out) {
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  }
  return out;
}

// The name of an environment entry ("NAME=value"; a leading "=" belongs to the name).
std::wstring_view EntryName(std::wstring_view entry) {
  // The search starts at index 1, so "=C:=C:\work" gives "=C:" and not an empty name. An entry
  // without a further "=" is its own name.
  return entry.substr(0, entry.find(L'=', 1));
}

// Whether an environment name is one of the file text's variables (VELMORA_FILE and digits).
bool IsFileVariable(std::wstring_view name) {
  // The stem is the name of variable 1 less its last character, which relies on that name ending
  // in the single digit 1. Both sides are folded because Windows ignores case in environment
  // names.
  const std::wstring prefix = Folded(ToWide(InterpreterFileVariable(1)));
  const std::wstring_view stem = std::wstring_view(prefix).substr(0, prefix.size() - 1);
  const std::wstring folded = Folded(name);
  // At least one character must follow the stem; the bare stem is somebody else's variable and
  // stays. Without the size test all_of would accept it, being true for an empty range.
  if (folded.size() <= stem.size() || folded.compare(0, stem.size(), stem) != 0) return false;
  return std::all_of(folded.begin() + static_cast<std::ptrdiff_t>(stem.size()), folded.end(),
                     [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

// cmd.exe's environment: the launcher's, with the file text's variables set (and any of theirs
// the launcher has left out), sorted by name as CreateProcessW's blocks are.
std::vector<wchar_t> EnvironmentForInterpreter(const std::vector<std::u16string>& fileVariables) {
  std::vector<std::wstring> entries;
  if (wchar_t* strings = ::GetEnvironmentStringsW(); strings != nullptr) {
    // The block is a run of NUL-terminated entries closed by an empty one, so each step skips the
    // text and its NUL.
    for (const wchar_t* entry = strings; *entry != L'\0';) {
      const std::wstring_view text(entry);
      // Inherited file variables are dropped even when this start sets fewer of them; otherwise a
      // name could appear twice, or an old value could reach cmd.exe.
      if (!IsFileVariable(EntryName(text))) entries.emplace_back(text);
      entry += text.size() + 1;
    }
    ::FreeEnvironmentStringsW(strings);
  }
  for (size_t i = 0; i < fileVariables.size(); ++i) {
    // The variables are numbered from 1, the vector from 0; ExpandedLength uses the same shift.
    entries.push_back(ToWide(InterpreterFileVariable(i + 1)) + L"=" + ToWide(fileVariables[i]));
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const std::wstring& a, const std::wstring& b) {
                     return Folded(EntryName(a)) < Folded(EntryName(b));
                   });
  // Each entry brings its own NUL and one more closes the block; with no entries two NULs are
  // written. The result is therefore never empty, and Start can take an empty vector to mean that
  // no block was built.
  std::vector<wchar_t> block;
  for (const std::wstring& entry : entries) {
    block.insert(block.end(), entry.begin(), entry.end());
    block.push_back(L'\0');
  }
  if (block.empty()) block.push_back(L'\0');
  block.push_back(L'\0');
  return block;
}

// The command line once cmd.exe has put the file text's values in: what its limit applies to.
size_t ExpandedLength(const std::u16string& line, const std::vector<std::u16string>& values) {
  // Each reference gives way to its value: the name and the two "%" around it go, the value comes
  // in. With the 13-character name VELMORA_FILE1 and a value of 40, a line of 100 becomes 100 - 13
  // - 2 + 40 = 125. This counts on every value being referenced exactly once in the line.
  size_t length = line.size();
  for (size_t i = 0; i < values.size(); ++i) {
    length = length - InterpreterFileVariable(i + 1).size() - 2 + values[i].size();
  }
  return length;
}

}  // namespace

Win32ProgramStarter::Win32ProgramStarter() {
  std::wstring folder(MAX_PATH, L'\0');
  UINT length = ::GetSystemDirectoryW(folder.data(), MAX_PATH);
  // When the buffer is too small the function returns the size it needs, NUL included; on success
  // it returns the length without the NUL. So a result of MAX_PATH or more calls for a second try
  // at that size.
  if (length >= MAX_PATH) {
    folder.resize(length);
    length = ::GetSystemDirectoryW(folder.data(), length);
  }
  folder.resize(length < folder.size() ? length : 0);
  interpreter_ = FromWide(folder) + u"\\cmd.exe";
}

NativeStart Win32ProgramStarter::Prepare(const LaunchRequest& request) const {
  NativeStart start;
  // This choice decides how the file text is quoted: for the C runtime of the started program, or
  // for cmd.exe, which gets the text through variables.
  const bool interpreter = request.interpreter != Interpreter::kNone;
  const FilledCommand filled =
      FillCommandTemplateFor(request.programText, request.fileText,
                             interpreter ? CommandReader::kInterpreter : CommandReader::kCRuntime);
  if (!filled.line) {
    start.error = RefusalMessage(filled.refusal);
    return start;
  }
  start.commandLine = *filled.line;
  start.fileVariables = filled.fileVariables;
  size_t length = start.commandLine.size();
  size_t limit = kMaxCommandLine;
  if (interpreter) {
    start.application = interpreter_;
    start.commandLine = u"\"" + interpreter_ + u"\" /D /V:OFF /S " +
                        (request.interpreter == Interpreter::kCloseAtEnd ? u"/C \"" : u"/K \"") +
                        *filled.line + u"\"";
    // The longer of the two forms counts, since a value shorter than its reference makes the line
    // shrink on expansion.
    length =
        std::max(start.commandLine.size(), ExpandedLength(start.commandLine, start.fileVariables));
    // The limit named is the first one broken. A line of 9000 characters fits CreateProcessW and
    // is refused against 8191; one of 33000 is refused against 32766, and the message then doesn't
    // mention the interpreter.
    if (start.commandLine.size() <= kMaxCommandLine) limit = kMaxInterpreterLine;
  }
  if (length > limit) {
    // commandLine stays filled in here, so callers have to look at error first, as Start and
    // NativeCommandLine do.
    start.error =
        std::u16string(kTooLong) + Number(length) +
        std::u16string(limit == kMaxInterpreterLine ? kTooLongInterpreter : kTooLongLimit) +
        Number(limit) + std::u16string(kTooLongEnd);
  }
  return start;
}

std::optional<std::u16string> Win32ProgramStarter::NativeCommandLine(
    const LaunchRequest& request) const {
  NativeStart start = Prepare(request);
  if (!start.error.empty()) return std::nullopt;
  return std::move(start.commandLine);
}

StartResult Win32ProgramStarter::Start(const LaunchRequest& request) {
  const NativeStart native = Prepare(request);
  if (!native.error.empty()) return {0, native.error};
  // CreateProcessW may write into the command line buffer, so it gets a modifiable copy.
  std::wstring line = ToWide(native.commandLine);
  const std::wstring application = ToWide(native.application);
  std::vector<wchar_t> environment;
  // Without the interpreter the vector stays empty and a null pointer is passed: the program
  // inherits the launcher's environment unchanged.
  if (!native.application.empty()) environment = EnvironmentForInterpreter(native.fileVariables);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  // Without this flag wShowWindow would be ignored.
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(request.showWindow);
  PROCESS_INFORMATION process{};
  // A console program gets a console of its own, which the show-window code then applies to,
  // whether or not the launcher itself has one.
  if (!::CreateProcessW(application.empty() ? nullptr : application.c_str(), line.data(), nullptr,
                        nullptr, FALSE, CREATE_NEW_CONSOLE | CREATE_UNICODE_ENVIRONMENT,
                        environment.empty() ? nullptr : environment.data(), nullptr, &startup,
                        &process)) {
    // Read before anything else is called, since further API calls may overwrite it.
    const DWORD error = ::GetLastError();
    return {0, SystemMessage(error) + u"\r\n" + ComposeCommandLine(request)};
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  // Closing both handles doesn't end the program; only its process ID is kept.
  return {process.dwProcessId, {}};
}

}  // namespace velmora::platform::win32
