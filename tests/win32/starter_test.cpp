// Program start through CreateProcessW and cmd.exe, checked with a helper that records its
// command line, show-window code and arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/WideText.h"
#include "platform/win32/Win32ProgramStarter.h"
#include "support/TempDir.h"

// After the platform headers: <windows.h> defines macros named like their constants.
#include <windows.h>

namespace velmora::platform::win32 {
namespace {

std::u16string FromUtf8(const std::string& bytes) {
  const int length =
      ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0) {
    ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(),
                          length);
  }
  return FromWide(wide);
}

std::string ToUtf8(std::u16string_view text) {
  const std::wstring wide = ToWide(text);
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(length > 0 ? length : 0), '\0');
  if (length > 0) {
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), bytes.data(),
                          length, nullptr, nullptr);
  }
  return bytes;
}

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

  // Starts the command line, waits for the started process (up to a minute) and reads the record.
  Record Run(std::u16string_view commandLine, int32_t showWindow = SW_SHOWNORMAL) {
    std::error_code ec;
    std::filesystem::remove(recordFile_, ec);
    const StartResult result = starter_.StartProgram(commandLine, showWindow);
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

  // The launcher's usual form: in double quotes, quotes doubled, when there is a blank or comma.
  static std::u16string UsualForm(std::u16string_view value) {
    if (value.find_first_of(u" ,") == std::u16string_view::npos) return std::u16string(value);
    std::u16string out = u"\"";
    for (char16_t c : value) {
      out += c;
      if (c == u'"') out += c;
    }
    return out + u"\"";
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
};

TEST_F(Win32StarterTest, FileArgumentsReachTheProgramUnchangedThroughTheInterpreter) {
  const std::u16string program = u"\"" + helper_ + u"\"";
  for (const auto& name : kHostileNames) {
    for (const char16_t* prefix : {u"COMMAND.COM /C ", u"command.com /c "}) {
      const std::u16string argument = starter_.FileArgument(name, UsualForm(name), true);
      const Record record = Run(prefix + program + u" -n " + argument);
      ASSERT_TRUE(record.present) << ToUtf8(name);
      EXPECT_FALSE(std::filesystem::exists(dir_ / "MARKER")) << ToUtf8(name);
      ASSERT_EQ(record.arguments.size(), 2u) << ToUtf8(name) << " as " << ToUtf8(argument);
      EXPECT_EQ(record.arguments[0], u"-n") << ToUtf8(name);
      EXPECT_EQ(record.arguments[1], name) << ToUtf8(name) << " as " << ToUtf8(argument);
    }
  }
}

TEST_F(Win32StarterTest, FileArgumentsReachTheProgramUnchangedWithoutTheInterpreter) {
  const std::u16string program = u"\"" + helper_ + u"\"";
  for (const auto& name : kHostileNames) {
    const std::u16string argument = starter_.FileArgument(name, UsualForm(name), false);
    const Record record = Run(program + u" " + argument);
    ASSERT_TRUE(record.present) << ToUtf8(name);
    ASSERT_EQ(record.arguments.size(), 1u) << ToUtf8(name) << " as " << ToUtf8(argument);
    EXPECT_EQ(record.arguments[0], name) << ToUtf8(name) << " as " << ToUtf8(argument);
  }
}

TEST_F(Win32StarterTest, ShowWindowCodeReachesTheProgram) {
  const std::u16string program = u"\"" + helper_ + u"\"";
  for (int32_t code : {SW_SHOWNORMAL, SW_MINIMIZE, SW_SHOWMAXIMIZED}) {
    const Record record = Run(program, code);
    ASSERT_TRUE(record.present) << code;
    EXPECT_EQ(record.startup, std::to_string(STARTF_USESHOWWINDOW) + " " + std::to_string(code));
    EXPECT_EQ(record.commandLine, program) << "the command line arrives as composed";
  }
}

TEST_F(Win32StarterTest, InterpreterRunsTheRestAndEnds) {
  // The interpreter's /C ends after the program; the program sees the rest as composed.
  const Record record = Run(u"COMMAND.COM /C \"" + helper_ + u"\" \"a b\" c", SW_MINIMIZE);
  ASSERT_TRUE(record.present);
  EXPECT_EQ(record.arguments, (std::vector<std::u16string>{u"a b", u"c"}));
}

TEST_F(Win32StarterTest, FailedStartGivesAJapaneseTextNamingTheCommand) {
  const std::u16string missing = FromWide((dir_ / "no-such-program.exe").wstring());
  for (const std::u16string& line : {missing + u" x", std::u16string(u"   ")}) {
    const StartResult result = starter_.StartProgram(line, SW_SHOWNORMAL);
    EXPECT_FALSE(result.ok()) << ToUtf8(line);
    EXPECT_EQ(result.error.rfind(u"プログラムを起動できませんでした。", 0), 0u) << ToUtf8(line);
    EXPECT_NE(result.error.find(line), std::u16string::npos) << ToUtf8(line);
  }
}

TEST(Win32StarterCommandLine, InterpreterPrefixBecomesCmdWithVerbatimRest) {
  Win32ProgramStarter starter;
  starter.SetInterpreter(u"C:\\windows\\system32\\cmd.exe", false);
  struct Case {
    std::u16string in;
    std::u16string out;
  };
  const Case cases[] = {
      {u"COMMAND.COM /C ED.EXE a", u"C:\\windows\\system32\\cmd.exe /V:OFF /S /C \"ED.EXE a\""},
      {u"COMMAND.COM /K \"C:\\x y\\ED.EXE\" \"a b\"",
       u"C:\\windows\\system32\\cmd.exe /V:OFF /S /K \"\"C:\\x y\\ED.EXE\" \"a b\"\""},
      {u"command.com /k ED.EXE", u"C:\\windows\\system32\\cmd.exe /V:OFF /S /K \"ED.EXE\""},
      {u"ED.EXE COMMAND.COM /C", u"ED.EXE COMMAND.COM /C"},
      {u"COMMAND.COM /X ED.EXE", u"COMMAND.COM /X ED.EXE"},
      {u"COMMAND.COMX /C ED.EXE", u"COMMAND.COMX /C ED.EXE"},
  };
  for (const auto& c : cases) EXPECT_EQ(starter.NativeCommandLine(c.in), c.out) << ToUtf8(c.in);

  starter.SetInterpreter(u"C:\\Program Files\\cmd.exe", false);
  EXPECT_EQ(starter.NativeCommandLine(u"COMMAND.COM /C x"),
            u"\"C:\\Program Files\\cmd.exe\" /V:OFF /S /C \"x\"");

  starter.SetInterpreter(u"COMMAND.COM", true);
  EXPECT_EQ(starter.NativeCommandLine(u"COMMAND.COM /C x"), u"COMMAND.COM /C x");
}

TEST(Win32StarterCommandLine, FileArgumentKeepsTheUsualFormWhereItIsExact) {
  Win32ProgramStarter starter;
  starter.SetInterpreter(u"cmd.exe", false);
  struct Case {
    std::u16string value;
    std::u16string usual;
    bool interpreter;
    std::u16string expected;
  };
  const Case cases[] = {
      {u"C:\\A.TXT", u"C:\\A.TXT", false, u"C:\\A.TXT"},
      {u"C:\\A.TXT", u"C:\\A.TXT", true, u"C:\\A.TXT"},
      {u"C:\\a b.txt", u"\"C:\\a b.txt\"", false, u"\"C:\\a b.txt\""},
      // A short name stands for the value: kept when it is plain.
      {u"C:\\Long Name.txt", u"C:\\LONGNA~1.TXT", false, u"C:\\LONGNA~1.TXT"},
      {u"C:\\Long Name.txt", u"C:\\LONGNA~1.TXT", true, u"C:\\LONGNA~1.TXT"},
      {u"C:\\A&B.txt", u"C:\\A&B~1.TXT", true, u"\"C:\\A&B~1.TXT\""},
      // The usual quoting would end in \" and swallow the closing quote.
      {u"C:\\a b\\", u"\"C:\\a b\\\"", false, u"\"C:\\a b\\\\\""},
      {u"a&b", u"a&b", true, u"\"a&b\""},
      {u"", u"", true, u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(starter.FileArgument(c.value, c.usual, c.interpreter), c.expected)
        << ToUtf8(c.value) << (c.interpreter ? " through the interpreter" : "");
  }
}

TEST(Win32StarterCommandLine, QuotingRoundTripsThroughTheRuntimeSplit) {
  const std::u16string values[] = {u"plain", u"a b",   u"tab\there", u"q\"uote",
                                   u"end\\", u"a\\\\", u"\\\"",      u"a b\\\\\"c\\",
                                   u"",      u"\"\"",  u"x & y"};
  for (const auto& value : values) {
    for (const bool interpreter : {false, true}) {
      const std::u16string quoted =
          interpreter ? QuoteInterpreterArgument(value) : QuoteArgument(value);
      const auto split = SplitArguments(u"pre " + quoted + u" post");
      ASSERT_EQ(split.size(), 3u) << ToUtf8(value) << " as " << ToUtf8(quoted);
      EXPECT_EQ(split[1], value) << ToUtf8(value) << " as " << ToUtf8(quoted);
      if (interpreter) {
        // cmd.exe toggles its quoted mode at every quote; it must be in that mode at each of
        // its special characters and out of it at the end.
        bool quotedMode = false;
        for (char16_t c : quoted) {
          if (c == u'"') {
            quotedMode = !quotedMode;
          } else if (std::u16string_view(u"&|<>^() ").find(c) != std::u16string_view::npos) {
            EXPECT_TRUE(quotedMode) << ToUtf8(quoted);
          }
        }
        EXPECT_FALSE(quotedMode) << ToUtf8(quoted);
      }
    }
  }
}

TEST(Win32StarterCommandLine, SplitFollowsTheRuntimeRules) {
  struct Case {
    std::u16string line;
    std::vector<std::u16string> arguments;
  };
  const Case cases[] = {
      {u"a b\tc", {u"a", u"b", u"c"}},
      {u"\"a b\" c", {u"a b", u"c"}},
      {u"a\\\\b", {u"a\\\\b"}},
      {u"a\\\"b", {u"a\"b"}},
      {u"a\\\\\"b c\"", {u"a\\b c"}},
      {u"\"a\"\"b\"", {u"a\"b"}},
      {u"\"\"", {u""}},
      {u"  ", {}},
      {u"x\"y z\"w", {u"xy zw"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitArguments(c.line), c.arguments) << ToUtf8(c.line);
}

}  // namespace
}  // namespace velmora::platform::win32
