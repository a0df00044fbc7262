// The interpreter's safety checks with real processes: templates that sh cannot read or that
// would put the file in a comment are refused before anything starts, arguments longer than the
// system takes are refused in both modes, the terminal waits after sh's own failures, and
// $TERMINAL comes first.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/common/Utf8.h"
#include "platform/posix/start/PosixProgramStarter.h"
#include "platform/posix/start/StarterSpawn.h"
#include "platform/posix/start/StarterTerminal.h"
#include "posix/start/StarterProcessSupport.h"
#include "support/Print.h"
#include "support/TempDir.h"

namespace velmora::platform::posix {
namespace {

using namespace starter_test;

class ShellStartTest : public StarterProcessFixture {};

// Runs sh as the interpreter would, with a pipe for its input, and tells whether it was still
// waiting after the command ended (it waits for Enter) and what it wrote to its error stream.
struct ShellRun {
  bool waited = false;
  std::string errors;
  int status = -1;
};

ShellRun RunInterpreter(const std::string& script, bool keepShell = false) {
  ShellRun run;
  int input[2], errors[2];
  if (::pipe(input) != 0 || ::pipe(errors) != 0) return run;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(input[0], 0);
    ::dup2(errors[1], 2);
    ::close(input[1]);
    ::close(errors[0]);
    Strings argv = InterpreterArgv(script, "", keepShell);
    std::vector<char*> pointers;
    for (std::string& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    ::execv(pointers[0], pointers.data());
    ::_exit(120);
  }
  ::close(input[0]);
  ::close(errors[1]);
  std::this_thread::sleep_for(300ms);
  int status = 0;
  run.waited = ::waitpid(pid, &status, WNOHANG) == 0;
  // A shell that did not wait has closed its end: no SIGPIPE for writing to it.
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous);
  if (::write(input[1], "\n", 1) != 1) run.waited = false;
  ::sigaction(SIGPIPE, &previous, nullptr);
  ::close(input[1]);
  if (run.waited) ::waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  char buffer[4096];
  for (ssize_t n; (n = ::read(errors[0], buffer, sizeof buffer)) > 0;) run.errors.append(buffer, n);
  ::close(errors[0]);
  return run;
}

TEST(InterpreterScript, ClosesAtEndUnlessTheCommandCouldNotRun) {
  struct Case {
    const char* name;
    std::string script;
    bool waits;
    int status;
  };
  const Case cases[] = {
      {"the command ran", "true", false, 0},
      {"it failed by itself", "false", false, 1},
      {"not found", "velmora-no-such-command", true, 127},
      {"not executable", "/dev/null", true, 126},
      // Status 2 is sh's own failure (here a redirection it cannot make), or a program's.
      {"sh could not redirect", "true > /velmora/no/such/folder/x", true, 2},
      {"a program ended with 2", "(exit 2)", true, 2},
      {"a program ended with 3", "(exit 3)", false, 3},
      {"a syntax error inside eval", "eval 'if then'", true, 2},
  };
  for (const Case& c : cases) {
    ShellRun run = RunInterpreter(c.script);
    EXPECT_EQ(run.waited, c.waits) << c.name;
    EXPECT_EQ(run.status, c.status) << c.name;
    EXPECT_EQ(run.errors.find("Enter キーを押すと閉じます") != std::string::npos, c.waits)
        << c.name << ": " << run.errors;
    // Readable without a Japanese font as well.
    const std::string english =
        "The command failed with exit status " + std::to_string(c.status) + ". Press Enter";
    EXPECT_EQ(run.errors.find(english) != std::string::npos, c.waits)
        << c.name << ": " << run.errors;
  }
}

// Templates that sh cannot read, or that would leave the file in a comment, start nothing in
// any interpreter mode: not the terminal, not the command before the fault (sh runs a script
// command by command, so a script with a fault at its end would run its beginning).
TEST_F(ShellStartTest, UnreadableTemplatesAndFilesInCommentsAreRefusedBeforeAnything) {
  const std::string canary = (dir_ / "CANARY").string();
  const std::u16string before = u"touch " + QuoteShellArgument(U(canary)) + u"; " + ShellRecorder();
  constexpr std::u16string_view kCannotRead = u"テンプレートをシェル (/bin/sh) が読めません";
  constexpr std::u16string_view kComment = u"ファイル名の位置 (%1、またはテンプレートの末尾) が";
  struct Case {
    const char* name;
    std::u16string tail;  // after the recorder
    std::u16string_view message;
  };
  const Case cases[] = {
      {"unbalanced double quote", u" \"%1", kCannotRead},
      {"unbalanced single quote", u" '%1", kCannotRead},
      {"backslash before, quote after", u" \\%1\"", kCannotRead},
      {"unbalanced parenthesis", u" %1 )", kCannotRead},
      {"syntax error", u" %1; if then fi", kCannotRead},
      {"placeholder in a comment", u" #%1", kComment},
      {"appended into a comment", u" # the file goes here", kComment},
  };
  const Interpreter modes[] = {Interpreter::kCloseAtEnd, Interpreter::kKeepOpen};
  const std::filesystem::path terminalRecord = NewRecordPath("terminal");
  ScopedEnv terminal("VELMORA_TERMINAL_RECORD", terminalRecord.string());
  for (const std::vector<std::string>& terminals : {Strings{terminal_}, Strings{}}) {
    starter_.SetTerminalCandidates(terminals);
    for (Interpreter mode : modes) {
      for (const Case& c : cases) {
        const std::string shown = std::string(c.name) + (terminals.empty() ? "" : ", terminal") +
                                  (mode == Interpreter::kKeepOpen ? ", keep" : ", close");
        Run run = StartAndRecord(Request(before + c.tail, u"a b.txt", mode));
        EXPECT_TRUE(run.result.error.starts_with(c.message))
            << shown << ": " << text::ToUtf8(run.result.error);
        EXPECT_EQ(run.result.processId, 0u) << shown;
      }
    }
  }
  // A syntax error is told in sh's own words after the reason.
  StartResult told = starter_.Start(Request(u"p \"%1", u"x", Interpreter::kCloseAtEnd));
  EXPECT_NE(told.error.find(u"Unterminated quoted string"), std::u16string::npos)
      << text::ToUtf8(told.error);
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(std::filesystem::exists(terminalRecord)) << "a terminal started";
  EXPECT_FALSE(std::filesystem::exists(canary)) << "the script ran in part";
}

// A backslash before the placeholder gives plain mode's dir\name as one word, also where sh
// reads backslashes twice (inside backquotes) or inside $(...); sh never reads the name.
TEST_F(ShellStartTest, BackslashBeforeThePlaceholderIsTheWordsOwn) {
  const std::string canary = (dir_ / "CANARY").string();
  const std::u16string r = ShellRecorder();
  struct Shape {
    const char* name;
    std::u16string commandTemplate;
    std::string before;  // what comes before the name in the recorded argument
  };
  const Shape shapes[] = {
      {"bare", r + u" dir\\%1", "dir\\"},
      {"after a quoted text", r + u" 'x'\\%1", "x\\"},
      {"in double quotes", r + u" \"dir\\%1\"", "dir\\"},
      {"in backquotes in double quotes", r + u" \"`printf %s dir\\%1`\"", "dir\\"},
      {"in $(...) in double quotes", r + u" \"$(printf %s \"dir\\%1\")\"", "dir\\"},
      {"in single quotes", r + u" 'dir\\%1'", "dir\\"},
  };
  const std::u16string names[] = {u"a b*", u"x\\",     u"$(touch " + U(canary) + u")",
                                  u"it's", u"\"q\" r", u"-n"};
  for (const std::vector<std::string>& terminals : {Strings{terminal_}, Strings{}}) {
    starter_.SetTerminalCandidates(terminals);
    for (const Shape& shape : shapes) {
      for (const std::u16string& name : names) {
        const std::string shown = std::string(shape.name) + ": " + Show({text::ToUtf8(name)});
        Run run = StartAndRecord(Request(shape.commandTemplate, name, Interpreter::kCloseAtEnd));
        ASSERT_TRUE(run.result.ok()) << shown << ": " << text::ToUtf8(run.result.error);
        EXPECT_EQ(run.argv, (Strings{recorder_, shape.before + text::ToUtf8(name)}))
            << shown << " arrived as " << Show(run.argv);
      }
    }
  }
  EXPECT_FALSE(std::filesystem::exists(canary));
}

// A $1 or "$@" written into the template is the shell's own: the file text as sh expands it there
// ($1 bare is split and globbed), nothing at all without a file; a template without %1 gets the
// file appended all the same.
TEST_F(ShellStartTest, PositionalParametersOfTheTemplateAreTheShells) {
  starter_.SetTerminalCandidates({});
  const std::u16string r = ShellRecorder();
  struct Case {
    const char* name;
    std::u16string commandTemplate;
    std::u16string fileText;
    Strings after;  // the recorded argv after the recorder
  };
  const Case cases[] = {
      {"\"$@\"", r + u" \"$@\" end", u"a b", {"a b", "end", "a b"}},
      {"\"$@\", no file", r + u" \"$@\" end", u"", {"end"}},
      {"$1 bare is split", r + u" $1 end %1", u"a  b", {"a", "b", "end", "a  b"}},
      {"\"$1\"", r + u" \"$1\" end %1", u"a  b", {"a  b", "end", "a  b"}},
      {"$# counts the file", r + u" $# %1", u"x", {"1", "x"}},
      {"$#, no file", r + u" $# %1", u"", {"0"}},
  };
  for (const Case& c : cases) {
    Run run = StartAndRecord(Request(c.commandTemplate, c.fileText, Interpreter::kCloseAtEnd));
    ASSERT_TRUE(run.result.ok()) << c.name << ": " << text::ToUtf8(run.result.error);
    Strings expected{recorder_};
    expected.insert(expected.end(), c.after.begin(), c.after.end());
    EXPECT_EQ(run.argv, expected) << c.name << " arrived as " << Show(run.argv);
  }
}

// An argument past the kernel's limit for one string, or argv and the environment past the
// room for all, are refused with the reason before anything starts, in plain mode and through
// the interpreter (where sh would fail inside, after Velmora had reported a start); one byte
// less arrives whole.
TEST_F(ShellStartTest, ArgumentsLongerThanTheSystemTakesAreRefused) {
  constexpr std::u16string_view kTooLong = u"引数が長すぎて起動できません";
  constexpr std::u16string_view kTooMuch = u"引数と環境変数が合わせて長すぎて起動できません";
  const std::u16string r = ShellRecorder();
  const size_t most = kMaxArgumentBytes - 1;  // the longest string, without its NUL
  const size_t piece = 100000;
  const size_t copies = ArgumentSpace() / piece + 1;
  std::u16string many = r;
  for (size_t i = 0; i < copies; ++i) many += u" %1";
  struct Case {
    const char* name;
    std::u16string commandTemplate;
    size_t nameLength;
    std::u16string_view refusal;  // empty: it arrives
    std::string before;           // before the name in the recorded argument
  };
  const Case cases[] = {
      {"the longest name", r + u" %1", most, {}, ""},
      {"one byte more", r + u" %1", most + 1, kTooLong, ""},
      {"glued, the longest", r + u" --file=%1", most - 7, {}, "--file="},
      {"glued, one byte more", r + u" --file=%1", most - 6, kTooLong, ""},
      {"appended, one byte more", r, most + 1, kTooLong, ""},
      {"too many copies", many, piece, kTooMuch, ""},
  };
  struct Mode {
    const char* name;
    Interpreter interpreter;
    Strings terminals;
  };
  const Mode modes[] = {
      {"plain", Interpreter::kNone, {}},
      {"/C without a terminal", Interpreter::kCloseAtEnd, {}},
      {"/C in a terminal", Interpreter::kCloseAtEnd, {terminal_}},
  };
  for (const Mode& mode : modes) {
    starter_.SetTerminalCandidates(mode.terminals);
    for (const Case& c : cases) {
      const std::string shown = std::string(mode.name) + ", " + c.name;
      // Plain mode takes single quotes as characters of the program's name.
      std::u16string commandTemplate = c.commandTemplate;
      if (mode.interpreter == Interpreter::kNone) {
        commandTemplate.replace(0, r.size(), QuotedRecorder());
      }
      const std::string name(c.nameLength, 'n');
      Run run = StartAndRecord(Request(commandTemplate, U(name), mode.interpreter));
      if (!c.refusal.empty()) {
        EXPECT_TRUE(run.result.error.starts_with(c.refusal))
            << shown << ": " << text::ToUtf8(run.result.error);
        EXPECT_EQ(run.result.processId, 0u) << shown;
        continue;
      }
      ASSERT_TRUE(run.result.ok()) << shown << ": " << text::ToUtf8(run.result.error);
      ASSERT_TRUE(run.recorded) << shown;
      EXPECT_EQ(run.argv, (Strings{recorder_, c.before + name})) << shown;
    }
  }
}

// $TERMINAL, the user's choice, comes before the system's x-terminal-emulator, by path or by
// name on PATH; one that cannot be started is passed over.
TEST_F(ShellStartTest, TerminalVariableComesBeforeTheSystemsTerminal) {
  const std::filesystem::path bin = dir_ / "bin";
  std::filesystem::create_directory(bin);
  for (const char* name : {"x-terminal-emulator", "my-term"}) {
    std::filesystem::create_symlink(terminal_, bin / name);
  }
  const char* oldPath = std::getenv("PATH");
  ScopedEnv path("PATH", bin.string() + ":" + (oldPath != nullptr ? oldPath : "/usr/bin:/bin"));
  const std::string byPath = (bin / "my-term").string();
  struct Case {
    const char* name;
    std::optional<std::string> variable;
    std::string started;  // argv[0] of the terminal
  };
  const Case cases[] = {
      {"by path", byPath, byPath},
      {"by name", "my-term", "my-term"},
      {"unset", std::nullopt, "x-terminal-emulator"},
      {"empty", "", "x-terminal-emulator"},
      {"not found", "velmora-no-such-terminal", "x-terminal-emulator"},
  };
  for (const Case& c : cases) {
    ScopedEnv variable("TERMINAL", c.variable);
    PosixProgramStarter starter;
    const std::filesystem::path terminalRecord = NewRecordPath("terminal");
    const std::filesystem::path record = NewRecordPath();
    ScopedEnv terminalEnv("VELMORA_TERMINAL_RECORD", terminalRecord.string());
    ScopedEnv recordEnv("VELMORA_RECORD", record.string());
    StartResult result =
        starter.Start(Request(ShellRecorder() + u" %1", u"f", Interpreter::kCloseAtEnd));
    ASSERT_TRUE(result.ok()) << c.name << ": " << text::ToUtf8(result.error);
    ASSERT_TRUE(WaitForFile(record)) << c.name;
    ASSERT_TRUE(WaitForFile(terminalRecord)) << c.name;
    EXPECT_EQ(ReadArgv(terminalRecord).front(), c.started) << c.name;
    EXPECT_EQ(ReadArgv(record), (Strings{recorder_, "f"})) << c.name;
  }
}

// What the kept shell is for: it comes after whatever the command did, a syntax error inside
// the script's own eval included.
TEST(InterpreterScript, KeepOpenStartsTheShellAfterAnyFailure) {
  test::TempDir dir;
  const std::string recorder = test::HelperPath("record_args").string();
  ScopedEnv shell("SHELL", recorder);
  for (const char* script : {"true", "false", "eval 'if then'", "velmora-no-such-command"}) {
    const std::filesystem::path record = dir / ("shell-" + std::to_string(std::rand()));
    ScopedEnv recordEnv("VELMORA_RECORD", record.string());
    RunInterpreter(script, true);
    ASSERT_TRUE(WaitForFile(record)) << script;
    EXPECT_EQ(ReadArgv(record), (Strings{recorder, "-i"})) << script;
  }
}

}  // namespace
}  // namespace velmora::platform::posix
