// Program start through CreateProcessW and cmd.exe, checked with a helper that records its
// command line, show-window code and arguments.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/common/Utf8.h"
#include "platform/common/WindowsCommandLine.h"
#include "platform/win32/WideText.h"
#include "platform/win32/Win32ProgramStarter.h"
#include "support/TempDir.h"

namespace velmora::platform::win32 {
namespace {

using text::FromUtf8;
using text::ToUtf8;

struct Record {
  bool present = false;
  std::u16string commandLine;
  std::string startup;  // "<dwFlags> <wShowWindow>"
  std::vector<std::u16string> arguments;
  std::string ending;  // how the started process ended, for the messages
};

// Variables that the hostile names below name.
constexpr const wchar_t* kExpandable[] = {L"x", L"NAME", L"velmora_file1"};

class Win32StarterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    recordFile_ = dir_ / "record.bin";
    ::SetEnvironmentVariableW(L"VELMORA_RECORD", recordFile_.c_str());
    helper_ = FromWide(test::HelperPath("recordargs").wstring());
    ASSERT_TRUE(std::filesystem::exists(test::HelperPath("recordargs")));
    // Variables a name must never expand to; the launcher's own VELMORA_FILE1 is replaced.
    for (const wchar_t* name : kExpandable) ::SetEnvironmentVariableW(name, L"EXPANDED");
    // Started programs inherit the folder: a redirection that ran would leave its file here.
    previousFolder_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
  }
  void TearDown() override {
    ::SetEnvironmentVariableW(L"VELMORA_RECORD", nullptr);
    for (const wchar_t* name : kExpandable) ::SetEnvironmentVariableW(name, nullptr);
    std::filesystem::current_path(previousFolder_);
  }

  // Starts the request, waits for the started process (up to a minute) and reads the record.
  // A refused start leaves its message in refusal (and no record).
  Record Run(const LaunchRequest& request, std::u16string* refusal = nullptr) {
    std::error_code ec;
    std::filesystem::remove(recordFile_, ec);
    const StartResult result = starter_.Start(request);
    if (refusal != nullptr) *refusal = result.error;
    if (refusal == nullptr) {
      EXPECT_TRUE(result.ok()) << ToUtf8(result.error);
    }
    if (!result.ok()) return {};
    std::string ending;
    HANDLE process =
        ::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                      result.processId);
    if (process != nullptr) {
      // One that does not end is a fault of its own; it is ended here, so that nothing of it
      // outlives the test (an interpreter left open would hold the test's output open).
      const bool ended = ::WaitForSingleObject(process, 60000) == WAIT_OBJECT_0;
      if (!ended) ::TerminateProcess(process, 1);
      EXPECT_TRUE(ended) << "the started process did not end within a minute";
      ::DWORD code = 0;
      ::GetExitCodeProcess(process, &code);
      ending = "ended with " + std::to_string(code);
      ::CloseHandle(process);
    } else {
      ending = "not opened (error " + std::to_string(::GetLastError()) + ")";
    }
    Record record;
    record.ending = ending;
    std::string bytes = test::ReadFileBytes(recordFile_);
    if (bytes.empty()) {
      // Whether the record comes after the started process has ended, for the message.
      int waited = 0;
      while (bytes.empty() && waited < 5000) {
        ::Sleep(50);
        waited += 50;
        bytes = test::ReadFileBytes(recordFile_);
      }
      record.ending += bytes.empty() ? ", no record 5 s later"
                                     : ", its record came " + std::to_string(waited) + " ms later";
      return record;
    }
    if (bytes.empty()) return record;
    record.present = true;
    std::vector<std::string> parts(1);
    for (char c : bytes) {
      if (c == '\0') {
        parts.emplace_back();
      } else {
        parts.back() += c;
      }
    }
    record.commandLine = FromUtf8(parts[0]);
    if (parts.size() > 1) record.startup = parts[1];
    for (size_t i = 2; i < parts.size(); ++i) record.arguments.push_back(FromUtf8(parts[i]));
    return record;
  }

  static LaunchRequest Request(std::u16string programText, std::u16string fileText = u"",
                               Interpreter interpreter = Interpreter::kNone,
                               int32_t showWindow = SW_SHOWNORMAL) {
    return {programText, fileText, fileText, interpreter, showWindow};
  }

  test::TempDir dir_;
  std::filesystem::path previousFolder_;
  std::filesystem::path recordFile_;
  std::u16string helper_;
  Win32ProgramStarter starter_;
};

// File names that cmd.exe would read as commands, redirections or variables if they came bare.
// Every one must reach the program as one argument, unchanged, and run nothing else.
const std::u16string kHostileNames[] = {
    u"plain.txt",
    u"C:\\My Documents\\a b.txt",
    u"a,b.txt",
    u"x & echo ran> MARKER",
    u"a|echo ran> MARKER",
    u"in<out>MARKER",
    u"caret^^^.txt",
    u"a^b",
    u"a b^",
    u"(paren) (x).txt",
    u"bang!PATH!.txt",
    u"!x!",
    u"100% sure.txt",
    u"%NO_SUCH_VARIABLE_IN_VELMORA%.txt",
    u"%PATH%",
    u"%PATH%.txt",
    u"%%cd:~,%",
    u"%x%%NAME%",
    u"%VELMORA_FILE1%",
    u"%",
    u"semi;colon=eq.txt",
    u"trailing backslash\\",
    u"日本語 ファイル.txt",
    u"a\"b.txt",
    u"x\" & echo ran> MARKER & \"",
    u"\\\\server\\share\\a b\\",
};

using Args = std::vector<std::u16string>;

bool UnderWine() {
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Whether a name holds a %NAME% that the interpreter could expand: two % or more.
bool HoldsPercentPair(const std::u16string& name) {
  const size_t first = name.find(u'%');
  return first != std::u16string::npos && name.find(u'%', first + 1) != std::u16string::npos;
}

// The arguments after argv[0] of a command line, by the runtime's rules since 2008. The helper's
// own argv is the one msvcrt.dll gives (the older rules): both readers must agree.
Args ArgumentsOf(const std::u16string& commandLine) {
  Args argv = SplitWindowsCommandLine(commandLine);
  if (!argv.empty()) argv.erase(argv.begin());
  return argv;
}

// Every name through every template shape, directly and through cmd.exe: the program gets the
// name exactly where the template puts it (cmd.exe reading the template as its code: a caret of
// it goes), and cmd runs nothing of it. A quote in a name is refused through cmd.exe: Windows
// names hold none, and the two C runtimes read one differently.
TEST_F(Win32StarterTest, FileTextsArriveAsTheTemplateSaysAndRunNothing) {
  const std::filesystem::path tools = dir_ / "My Tools";
  std::filesystem::create_directory(tools);
  std::filesystem::copy_file(test::HelperPath("recordargs"), tools / "p.exe");
  const std::u16string p = u"\"" + helper_ + u"\"";
  const std::u16string quotedTools = u"\"" + FromWide(tools.wstring()) + u"\\p.exe\"";
  using Expect = Args (*)(const std::u16string&);
  struct Shape {
    const char* name;
    std::u16string commandTemplate;
    Expect plain;
    Expect cmd;  // when cmd.exe reads the template differently
    bool cmdRefuses = false;
  };
  const Expect one = [](const std::u16string& n) { return Args{n}; };
  const Shape shapes[] = {
      {"bare", p + u" %1", one, nullptr},
      {"appended", p, one, nullptr},
      {"double quotes", p + u" \"%1\"", one, nullptr},
      {"single quotes", p + u" '%1'", [](const std::u16string& n) { return Args{u"'" + n + u"'"}; },
       nullptr},
      {"glued", p + u" --file=%1", [](const std::u16string& n) { return Args{u"--file=" + n}; },
       nullptr},
      {"quoted program with arguments", quotedTools + u" -n \"%1\" -o out",
       [](const std::u16string& n) {
         return Args{u"-n", n, u"-o", u"out"};
       },
       nullptr},
      {"caret before", p + u" ^%1", [](const std::u16string& n) { return Args{u"^" + n}; }, one},
      // cmd.exe does not quote where the runtime does: refused through it.
      {"carets around quotes", p + u" ^\"%1^\" -o out",
       [](const std::u16string& n) {
         return Args{u"^" + n + u"^", u"-o", u"out"};
       },
       nullptr, true},
      {"twice glued", p + u" %1%1 -o out",
       [](const std::u16string& n) {
         return Args{n + n, u"-o", u"out"};
       },
       nullptr},
      {"quoted then bare", p + u" \"%1\"%1 -o out",
       [](const std::u16string& n) {
         return Args{n + n, u"-o", u"out"};
       },
       nullptr},
      {"empty quotes before", p + u" \"\"%1 -o out",
       [](const std::u16string& n) {
         return Args{n, u"-o", u"out"};
       },
       nullptr},
      {"leading blanks", u"  " + p + u" %1", one, nullptr},
      {"leading tab, quoted program", u"\t" + quotedTools + u" %1 x",
       [](const std::u16string& n) {
         return Args{n, u"x"};
       },
       nullptr},
  };
  // Wine's cmd.exe reads an expanded value again, where Windows' expands once (and it crashes
  // on a value that names itself): there a name with a %NAME% of a defined variable arrives
  // expanded, though still as one argument in its place, and runs nothing.
  const bool wine = UnderWine();
  for (const Interpreter interpreter : {Interpreter::kNone, Interpreter::kCloseAtEnd}) {
    const bool throughCmd = interpreter != Interpreter::kNone;
    for (const Shape& shape : shapes) {
      for (const auto& name : kHostileNames) {
        const bool wineExpands = wine && throughCmd && HoldsPercentPair(name);
        if (wineExpands && name.find(u"VELMORA_FILE") != std::u16string::npos) continue;
        const std::string shown =
            std::string(throughCmd ? "/C" : "plain") + ", " + shape.name + ": " + ToUtf8(name);
        std::u16string refusal;
        Record record = Run(Request(shape.commandTemplate, name, interpreter), &refusal);
        EXPECT_FALSE(std::filesystem::exists(dir_ / "MARKER")) << shown;
        if (throughCmd && name.find(u'"') != std::u16string::npos) {
          EXPECT_FALSE(record.present) << shown;
          EXPECT_NE(refusal.find(u"コマンド インタープリターに渡せません"), std::u16string::npos)
              << shown << ": " << ToUtf8(refusal);
          continue;
        }
        if (throughCmd && shape.cmdRefuses) {
          EXPECT_FALSE(record.present) << shown;
          EXPECT_NE(refusal.find(u"安全に渡せません"), std::u16string::npos)
              << shown << ": " << ToUtf8(refusal);
          continue;
        }
        if (!record.present) {
          // Under Wine on a loaded machine a start now and then fails in the system (the
          // interpreter's CreateProcessW with ERROR_INTERNAL_ERROR) or ends without a record:
          // said here, and tried once more; a fault of ours fails the second time too.
          std::fprintf(stderr, "no record (%s: %s; the start %s); once more\n", shown.c_str(),
                       ToUtf8(refusal).c_str(), record.ending.c_str());
          record = Run(Request(shape.commandTemplate, name, interpreter), &refusal);
          EXPECT_FALSE(std::filesystem::exists(dir_ / "MARKER")) << shown;
        }
        ASSERT_TRUE(record.present)
            << shown << ": " << ToUtf8(refusal) << " (the start " << record.ending << ")";
        const Args expected =
            (throughCmd && shape.cmd != nullptr) ? shape.cmd(name) : shape.plain(name);
        if (wineExpands) {
          EXPECT_EQ(record.arguments.size(), expected.size())
              << shown << " as " << ToUtf8(record.commandLine);
          continue;
        }
        EXPECT_EQ(record.arguments, expected) << shown << " as " << ToUtf8(record.commandLine);
        EXPECT_EQ(ArgumentsOf(record.commandLine), expected)
            << shown << " as " << ToUtf8(record.commandLine);
      }
    }
  }
}

// The interpreter is the system folder's cmd.exe by its full path: a COMMAND.COM or cmd.exe in
// the working folder (or first on the PATH) never runs.
TEST_F(Win32StarterTest, PlantedInterpretersNeverRun) {
  Win32ProgramStarter fresh;
  wchar_t system[MAX_PATH];
  const UINT length = ::GetSystemDirectoryW(system, MAX_PATH);
  ASSERT_GT(length, 0u);
  EXPECT_EQ(fresh.InterpreterPath(), FromWide(std::wstring(system, length)) + u"\\cmd.exe");
  for (const char* planted : {"COMMAND.COM", "cmd.exe", "command.com"}) {
    std::filesystem::copy_file(test::HelperPath("planted"), dir_ / planted,
                               std::filesystem::copy_options::overwrite_existing);
  }
  // The planted ones also come first on the PATH and are what COMSPEC names.
  std::wstring previous[2];
  const wchar_t* names[2] = {L"PATH", L"COMSPEC"};
  for (int i = 0; i < 2; ++i) {
    std::vector<wchar_t> value(32767);
    const DWORD got = ::GetEnvironmentVariableW(names[i], value.data(), 32767);
    previous[i].assign(value.data(), got < 32767 ? got : 0);
  }
  ::SetEnvironmentVariableW(L"PATH", (dir_.path().wstring() + L";" + previous[0]).c_str());
  ::SetEnvironmentVariableW(L"COMSPEC", (dir_ / "cmd.exe").c_str());
  starter_ = Win32ProgramStarter();
  const std::u16string p = u"\"" + helper_ + u"\"";
  Args got[2];
  int run = 0;
  for (const Interpreter interpreter : {Interpreter::kCloseAtEnd, Interpreter::kKeepOpen}) {
    // /K stays open: the recorded program is what ends it here.
    const std::u16string exitAfter = interpreter == Interpreter::kKeepOpen ? u" & exit" : u"";
    got[run++] = Run(Request(p + u" %1" + exitAfter, u"a b", interpreter)).arguments;
  }
  for (int i = 0; i < 2; ++i) {
    ::SetEnvironmentVariableW(names[i], previous[i].empty() ? nullptr : previous[i].c_str());
  }
  for (const Args& arguments : got) EXPECT_EQ(arguments, (Args{u"a b"}));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "PLANTED-RAN"));
}

// cmd.exe gets the launcher's environment, with the file text's variables its own: one of the
// launcher's of that name is replaced, others are kept.
TEST_F(Win32StarterTest, CmdGetsTheEnvironmentWithTheFileVariables) {
  ::SetEnvironmentVariableW(L"VELMORA_FILES", L"kept");
  ::SetEnvironmentVariableW(L"VELMORA_FILE2", L"stale");
  const std::u16string p = u"\"" + helper_ + u"\"";
  const Record record = Run(Request(p + u" %1 %VELMORA_FILES% \"[%VELMORA_FILE2%]\"", u"a & b",
                                    Interpreter::kCloseAtEnd));
  ::SetEnvironmentVariableW(L"VELMORA_FILES", nullptr);
  ::SetEnvironmentVariableW(L"VELMORA_FILE2", nullptr);
  ASSERT_TRUE(record.present);
  EXPECT_EQ(record.arguments, (Args{u"a & b", u"kept", u"[%VELMORA_FILE2%]"}))
      << ToUtf8(record.commandLine);
}

// A command line longer than CreateProcessW (or cmd.exe) takes is refused before anything
// starts, with a message that says so; one at the limit starts.
TEST_F(Win32StarterTest, TooLongCommandLinesAreRefused) {
  const std::u16string p = u"\"" + helper_ + u"\"";
  const size_t room = Win32ProgramStarter::kMaxCommandLine - p.size() - 1;
  const Record atLimit = Run(Request(p, std::u16string(room, u'a')));
  ASSERT_TRUE(atLimit.present);
  EXPECT_EQ(atLimit.commandLine.size(), Win32ProgramStarter::kMaxCommandLine);
  struct Case {
    const char* name;
    size_t length;
    Interpreter interpreter;
  };
  const Case cases[] = {
      {"one past CreateProcessW's limit", room + 1, Interpreter::kNone},
      {"far past it", 40000, Interpreter::kNone},
      {"past cmd.exe's limit", Win32ProgramStarter::kMaxInterpreterLine, Interpreter::kCloseAtEnd},
      {"past both, through cmd.exe", 40000, Interpreter::kCloseAtEnd},
  };
  for (const Case& c : cases) {
    std::u16string refusal;
    const Record record = Run(Request(p, std::u16string(c.length, u'a'), c.interpreter), &refusal);
    EXPECT_FALSE(record.present) << c.name;
    EXPECT_NE(refusal.find(u"コマンド ラインが長すぎる"), std::u16string::npos)
        << c.name << ": " << ToUtf8(refusal);
  }
}

TEST_F(Win32StarterTest, ShowWindowCodeReachesTheProgram) {
  const std::u16string program = u"\"" + helper_ + u"\"";
  for (int32_t code : {SW_SHOWNORMAL, SW_MINIMIZE, SW_SHOWMAXIMIZED}) {
    const Record record = Run(Request(program, u"", Interpreter::kNone, code));
    ASSERT_TRUE(record.present) << code;
    EXPECT_EQ(record.startup, std::to_string(STARTF_USESHOWWINDOW) + " " + std::to_string(code));
    EXPECT_EQ(record.commandLine, program) << "the command line arrives as composed";
  }
}

TEST_F(Win32StarterTest, FailedStartGivesTheReasonAndTheCommand) {
  const std::u16string missing = FromWide((dir_ / "no-such-program.exe").wstring());
  for (const std::u16string& line : {missing + u" x", std::u16string(u"   ")}) {
    const StartResult result = starter_.Start(Request(line));
    EXPECT_FALSE(result.ok()) << ToUtf8(line);
    // The dialog writes the headline; the reason comes without it.
    EXPECT_EQ(result.error.find(u"プログラムを起動できませんでした。"), std::u16string::npos);
    EXPECT_NE(result.error.find(line), std::u16string::npos) << ToUtf8(result.error);
  }
}

}  // namespace
}  // namespace velmora::platform::win32
