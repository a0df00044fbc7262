// Program start through CreateProcessW and cmd.exe, checked with a helper that records its
// command line, show-window code and arguments.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/common/Utf8.h"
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
};

class Win32StarterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    recordFile_ = dir_ / "record.bin";
    ::SetEnvironmentVariableW(L"VELMORA_RECORD", recordFile_.c_str());
    helper_ = FromWide(test::HelperPath("recordargs").wstring());
    ASSERT_TRUE(std::filesystem::exists(test::HelperPath("recordargs")));
    // The interpreter rules below are cmd.exe's, whatever the search path holds.
    starter_.SetInterpreter(u"cmd.exe", false);
    // Started programs inherit the folder: a redirection that ran would leave its file here.
    previousFolder_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
  }
  void TearDown() override {
    ::SetEnvironmentVariableW(L"VELMORA_RECORD", nullptr);
    std::filesystem::current_path(previousFolder_);
  }

  // Starts the request, waits for the started process (up to a minute) and reads the record.
  Record Run(const LaunchRequest& request) {
    std::error_code ec;
    std::filesystem::remove(recordFile_, ec);
    const StartResult result = starter_.Start(request);
    EXPECT_TRUE(result.ok()) << ToUtf8(result.error);
    if (!result.ok()) return {};
    HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, result.processId);
    if (process != nullptr) {
      ::WaitForSingleObject(process, 60000);
      ::CloseHandle(process);
    }
    Record record;
    const std::string bytes = test::ReadFileBytes(recordFile_);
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
    u"(paren) (x).txt",
    u"bang!PATH!.txt",
    u"100% sure.txt",
    u"%NO_SUCH_VARIABLE_IN_VELMORA%.txt",
    u"semi;colon=eq.txt",
    u"trailing backslash\\",
    u"日本語 ファイル.txt",
    u"a\"b.txt",
    u"x\" & echo ran> MARKER & \"",
    u"\\\\server\\share\\a b\\",
};

// Every name through every template shape, directly and through cmd.exe: the program gets the
// name exactly where the template puts it, and cmd runs nothing of it.
TEST_F(Win32StarterTest, FileTextsArriveAsTheTemplateSaysAndRunNothing) {
  const std::filesystem::path tools = dir_ / "My Tools";
  std::filesystem::create_directory(tools);
  std::filesystem::copy_file(test::HelperPath("recordargs"), tools / "p.exe");
  const std::u16string p = u"\"" + helper_ + u"\"";
  using Args = std::vector<std::u16string>;
  struct Shape {
    const char* name;
    std::u16string commandTemplate;
    Args (*expected)(const std::u16string&);
  };
  const Shape shapes[] = {
      {"bare", p + u" %1", [](const std::u16string& n) { return Args{n}; }},
      {"appended", p, [](const std::u16string& n) { return Args{n}; }},
      {"double quotes", p + u" \"%1\"", [](const std::u16string& n) { return Args{n}; }},
      {"single quotes", p + u" '%1'",
       [](const std::u16string& n) { return Args{u"'" + n + u"'"}; }},
      {"glued", p + u" --file=%1", [](const std::u16string& n) { return Args{u"--file=" + n}; }},
      {"quoted program with arguments",
       u"\"" + FromWide(tools.wstring()) + u"\\p.exe\" -n \"%1\" -o out",
       [](const std::u16string& n) {
         return Args{u"-n", n, u"-o", u"out"};
       }},
  };
  for (const Interpreter interpreter : {Interpreter::kNone, Interpreter::kCloseAtEnd}) {
    for (const Shape& shape : shapes) {
      for (const auto& name : kHostileNames) {
        const std::string shown = std::string(interpreter == Interpreter::kNone ? "plain" : "/C") +
                                  ", " + shape.name + ": " + ToUtf8(name);
        const Record record = Run(Request(shape.commandTemplate, name, interpreter));
        ASSERT_TRUE(record.present) << shown;
        EXPECT_EQ(record.arguments, shape.expected(name))
            << shown << " as " << ToUtf8(record.commandLine);
        EXPECT_FALSE(std::filesystem::exists(dir_ / "MARKER")) << shown;
      }
    }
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

TEST(Win32StarterCommandLine, InterpreterRequestBecomesCmdWithTheTemplate) {
  Win32ProgramStarter starter;
  starter.SetInterpreter(u"C:\\windows\\system32\\cmd.exe", false);
  struct Case {
    LaunchRequest request;
    std::u16string out;
  };
  const Case cases[] = {
      {{u"ED.EXE", u"a", u"a", Interpreter::kCloseAtEnd},
       u"C:\\windows\\system32\\cmd.exe /V:OFF /S /C \"ED.EXE a\""},
      {{u"\"C:\\x y\\ED.EXE\" %1", u"a b", u"\"a b\"", Interpreter::kKeepOpen},
       u"C:\\windows\\system32\\cmd.exe /V:OFF /S /K \"\"C:\\x y\\ED.EXE\" \"a b\"\""},
      {{u"ED.EXE \"%1\"", u"a&b", u"a&b", Interpreter::kCloseAtEnd},
       u"C:\\windows\\system32\\cmd.exe /V:OFF /S /C \"ED.EXE \"a&b\"\""},
      // The prefix typed as text is a program name like any other.
      {{u"COMMAND.COM /C ED.EXE %1", u"a", u"a", Interpreter::kNone}, u"COMMAND.COM /C ED.EXE a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(starter.NativeCommandLine(c.request), c.out) << ToUtf8(c.request.programText);
  }

  starter.SetInterpreter(u"C:\\Program Files\\cmd.exe", false);
  EXPECT_EQ(starter.NativeCommandLine({u"x", u"", u"", Interpreter::kCloseAtEnd}),
            u"\"C:\\Program Files\\cmd.exe\" /V:OFF /S /C \"x\"");

  // The real COMMAND.COM has argument rules of its own: it gets the composed command line.
  starter.SetInterpreter(u"COMMAND.COM", true);
  EXPECT_EQ(starter.NativeCommandLine({u"x %1", u"a b", u"\"a b\"", Interpreter::kCloseAtEnd}),
            u"COMMAND.COM /C x \"a b\"");
}

TEST(Win32StarterCommandLine, ShortNamesAndQuotedPlaceholders) {
  Win32ProgramStarter starter;
  struct Case {
    LaunchRequest request;
    std::u16string out;
  };
  const Case cases[] = {
      {{u"ED %1", u"C:\\LONGNA~1.TXT", u"C:\\LONGNA~1.TXT"}, u"ED C:\\LONGNA~1.TXT"},
      // Inside the template's quotes the text needs no quotes of its own.
      {{u"ED \"%1\"", u"C:\\a b.txt", u"\"C:\\a b.txt\""}, u"ED \"C:\\a b.txt\""},
      // A trailing backslash is doubled before the closing quote.
      {{u"ED \"%1\"", u"C:\\a b\\", u"\"C:\\a b\\\""}, u"ED \"C:\\a b\\\\\""},
      {{u"ED %1", u"C:\\a b\\", u"\"C:\\a b\\\""}, u"ED \"C:\\a b\\\\\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(starter.NativeCommandLine(c.request), c.out) << ToUtf8(c.request.programText);
  }
}

}  // namespace
}  // namespace velmora::platform::win32
