// The starter with real processes: arguments as the started program sees them, hostile file
// names with and without the interpreter, terminals, descriptors, sessions, reaping, failures.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/common/Utf8.h"
#include "platform/posix/start/PosixProgramStarter.h"
#include "platform/posix/start/StarterTerminal.h"
#include "posix/start/StarterProcessSupport.h"
#include "support/Print.h"
#include "support/TempDir.h"

namespace velmora::platform::posix {
namespace {

using namespace starter_test;

// File names that a careless quoting splits, changes or runs. CANARY stands for a file that
// must never be created.
std::vector<std::u16string> HostileNames(const std::string& canary) {
  // Between them the entries hold blanks, line breaks, quotes, backslashes, globs, expansions,
  // redirections, option-like dashes and multi-byte text. One is over 4000 characters long and
  // ends in a command substitution.
  std::vector<std::u16string> names = {u"plain.txt",
                                       u"with space.txt",
                                       u"comma,name.txt",
                                       u"a;b",
                                       u"x; touch CANARY",
                                       u"$(touch CANARY)",
                                       u"`touch CANARY`",
                                       u"a && touch CANARY",
                                       u"a || touch CANARY",
                                       u"a | tee CANARY",
                                       u"a > CANARY",
                                       u"a&touch CANARY",
                                       u"x\ntouch CANARY",
                                       u";touch CANARY;",
                                       u"$(touch CANARY) file.txt",
                                       u"`touch CANARY` x,y",
                                       u"$HOME",
                                       u"${HOME}",
                                       u"$PATH$",
                                       u"$'\\n'",
                                       u"\"quoted\"",
                                       u"\"quoted name.txt\"",
                                       u"say \"hi\".txt",
                                       u"it's.txt",
                                       u"it's here.txt",
                                       u"'single'",
                                       u"back\\slash",
                                       u"trailing\\",
                                       u"a b\\",
                                       u"a b\\\\",
                                       u"\\\\server\\share\\file.txt",
                                       u"C:\\My Documents\\a.txt",
                                       u"a\\\"b",
                                       u"a\\\\\"b c",
                                       u"\"",
                                       u"'",
                                       u"\\",
                                       u"\"\"",
                                       u"x\"",
                                       u"\"x",
                                       u"a b\"c",
                                       u"\\\"",
                                       u"\\\\\\\"",
                                       u"\"a b\" \"c\"",
                                       u"new\nline",
                                       u"tab\there",
                                       u"a\tb c",
                                       u"cr\r\nlf",
                                       u"100%.txt",
                                       u"%PATH%",
                                       u"*",
                                       u"*.txt",
                                       u"?",
                                       u"[a-z]",
                                       u"-rf",
                                       u"--help",
                                       u"-",
                                       u"~",
                                       u"~root",
                                       u"#comment",
                                       u"a#b",
                                       u"!",
                                       u"!!",
                                       u"a=b",
                                       u"FOO=bar x",
                                       u"{a,b}",
                                       u"(paren)",
                                       u"<in",
                                       u">out",
                                       u"^caret",
                                       u"日本語.txt",
                                       u"日本 語.txt",
                                       u"ファイル,名前.txt",
                                       u"全角　空白.txt",
                                       u"表示\\ソ.txt",
                                       u"emoji 😀.txt",
                                       u" leading blank",
                                       u"trailing blank ",
                                       u"  ",
                                       u" ",
                                       u",",
                                       u"\x01"
                                       u"control",
                                       u"@host:/path+x",
                                       u"semi;colon space.txt",
                                       u"$1",
                                       u"${1}",
                                       u"'\"${1}\"'",
                                       u"a\"b;touch CANARY;\"c",
                                       u"x' ; touch CANARY ; '",
                                       u"\"; touch CANARY; \"",
                                       u"'$(touch CANARY)'",
                                       u"\"$(touch CANARY)\"",
                                       u"%1",
                                       std::u16string(4000, u'x') + u" 4000 $(touch CANARY)"};
  std::u16string canaryText = U(canary);
  for (std::u16string& name : names) {
    // The search goes on behind the inserted path, because that path itself ends in CANARY and
    // would be found again without end. In "x; touch CANARY" the word stands at 9, so with a path
    // of 13 characters the next search starts at 22.
    for (size_t at = 0; (at = name.find(u"CANARY", at)) != std::u16string::npos;
         at += canaryText.size()) {
      // 6 is the length of the word CANARY in UTF-16 units.
      name.replace(at, 6, canaryText);
    }
  }
  return names;
}

// Adds nothing to the fixture but a suite name. The folder dir_, the starter_ and the helper paths
// recorder_ and terminal_ are inherited from it.
class StarterProcessTest : public StarterProcessFixture {};

// Every hostile name through every template shape, directly and through the interpreter (a
// terminal that shows nothing, and none at all): the recorder gets the name exactly where the
// template puts it, and nothing of it ever runs.
TEST_F(StarterProcessTest, HostileNamesArriveAsTheTemplateSaysAndRunNothing) {
  const std::string canary = (dir_ / "CANARY").string();
  const std::vector<std::u16string> names = HostileNames(canary);
  // With an empty or much shortened list the loops below would pass while checking little or
  // nothing.
  ASSERT_GE(names.size(), 80u);
  std::filesystem::create_directory(dir_ / "My Tools");
  const std::string toolPath = (dir_ / "My Tools" / "p").string();
  // A second name for the recorder in a folder with a blank: a template needs quotes to keep it
  // one word, and argv[0] tells which of the two names was started.
  std::filesystem::create_symlink(recorder_, toolPath);
  ScopedEnv shell("SHELL", "/bin/true");  // the shell that /K leaves ends at once

  // The path stands bare in most of the templates, so it must hold no blank and nothing that sh
  // treats specially, or the program's name would break apart.
  const std::u16string r = U(recorder_);
  // One template with the argv it must lead to. The bool passed to expected is true when sh reads
  // the template. For the shapes marked as refused through the shell, expected serves plain mode
  // alone.
  struct Shape {
    const char* name;
    std::u16string commandTemplate;
    // The recorded argv for a name, plain and through sh (where single quotes are quotes).
    std::function<Strings(const std::string&, bool)> expected;
    // sh cannot read the script, or the file would stand in a comment: refused before the start.
    bool refusedThroughShell = false;
  };
  const Shape shapes[] = {
      {"bare", r + u" %1",
       [&](const std::string& n, bool) {
         return Strings{recorder_, n};
       }},
      {"appended", r,
       [&](const std::string& n, bool) {
         // A template without %1 gets the file text as one more word at its end, so the result
         // equals that of the bare shape.
         return Strings{recorder_, n};
       }},
      {"double quotes", r + u" \"%1\"",
       [&](const std::string& n, bool) {
         return Strings{recorder_, n};
       }},
      {"single quotes", r + u" '%1'",
       [&](const std::string& n, bool sh) {
         // Plain mode knows only double quotes, so single ones reach the program as characters: "a
         // b" arrives as 'a b' with its quotes there, and without them through sh.
         return Strings{recorder_, sh ? n : "'" + n + "'"};
       }},
      {"glued", r + u" --file=%1",
       [&](const std::string& n, bool) {
         // The name joins the text before it in one word even when it holds blanks: "with
         // space.txt" arrives as --file=with space.txt.
         return Strings{recorder_, "--file=" + n};
       }},
      {"quoted program with arguments", u"\"" + U(toolPath) + u"\" -n \"%1\" -o out",
       [&](const std::string& n, bool) {
         return Strings{toolPath, "-n", n, "-o", "out"};
       }},
      // A backslash before the placeholder is a character of the argument in both modes.
      {"backslash before", r + u" dir\\%1",
       [&](const std::string& n, bool) {
         return Strings{recorder_, "dir\\" + n};
       }},
      {"backslash before, in double quotes", r + u" \"dir\\%1\"",
       [&](const std::string& n, bool) {
         return Strings{recorder_, "dir\\" + n};
       }},
      {"backslash before, quote after", r + u" \\%1\"",
       [&](const std::string& n, bool) {
         // In plain mode the lone double quote at the end opens an empty quoted part and vanishes,
         // while the backslash stays in front of the name.
         return Strings{recorder_, "\\" + n};
       },
       true},
      {"unbalanced double quote", r + u" \"%1",
       [&](const std::string& n, bool) {
         // Plain mode lets a double quote that never closes run to the end of the line and drops
         // it.
         return Strings{recorder_, n};
       },
       true},
      {"unbalanced single quote", r + u" '%1",
       [&](const std::string& n, bool) {
         return Strings{recorder_, "'" + n};
       },
       true},
      {"comment", r + u" #%1",
       [&](const std::string& n, bool) {
         // Only sh knows comments. In plain mode the # is the first character of the argument.
         return Strings{recorder_, "#" + n};
       },
       true},
  };
  struct Mode {
    const char* name;
    Interpreter interpreter;
    std::vector<std::string> terminals;
  };
  // There is no row for kKeepOpen without a terminal, since that request is refused;
  // TerminalsAreTriedInOrder checks it. An empty terminal list with kCloseAtEnd runs the command
  // through sh directly.
  const Mode modes[] = {
      {"plain", Interpreter::kNone, {}},
      {"/C in a terminal", Interpreter::kCloseAtEnd, {terminal_}},
      {"/C without a terminal", Interpreter::kCloseAtEnd, {}},
      {"/K in a terminal", Interpreter::kKeepOpen, {terminal_}},
  };
  for (const Mode& mode : modes) {
    starter_.SetTerminalCandidates(mode.terminals);
    for (const Shape& shape : shapes) {
      for (const std::u16string& name : names) {
        // Four modes, twelve shapes and at least 80 names make 3840 starts or more. At least 960
        // of them, three interpreter modes by four shapes by 80 names, must be refused.
        Run run = StartAndRecord(Request(shape.commandTemplate, name, mode.interpreter));
        const std::string shown =
            std::string(mode.name) + ", " + shape.name + ": " + Show({text::ToUtf8(name)});
        // The same shape is still a valid start in plain mode, so only the interpreter modes take
        // this branch. A process id of 0 shows that nothing was started.
        if (shape.refusedThroughShell && mode.interpreter != Interpreter::kNone) {
          EXPECT_FALSE(run.result.ok()) << shown << " started";
          EXPECT_EQ(run.result.processId, 0u) << shown;
          continue;
        }
        ASSERT_TRUE(run.result.ok()) << shown << ": " << text::ToUtf8(run.result.error);
        EXPECT_TRUE(run.recorded) << shown;
        // The second argument is true for both /C and /K, because sh reads the template in either
        // case.
        EXPECT_EQ(run.argv,
                  shape.expected(text::ToUtf8(name), mode.interpreter != Interpreter::kNone))
            << shown << " arrived as " << Show(run.argv);
        // Whatever the shell would run after the recorder has run once it is gone.
        ASSERT_TRUE(WaitUntilReaped(run.result.processId)) << shown;
      }
    }
  }
  // One look at the end covers all the combinations, as they share one canary. It proves something
  // only because each started process has been waited for: a late touch could otherwise come after
  // the check.
  EXPECT_FALSE(std::filesystem::exists(canary)) << "a file name ran a command";
}

TEST_F(StarterProcessTest, InterpreterIsReachedOnlyByTheRequest) {
  // Typed as the template with the option off, the prefix names a program that does not exist.
  const std::string canary = (dir_ / "CANARY").string();
  // A working terminal is set, so a prefix wrongly taken for the interpreter would really start
  // one and the name's touch would run.
  starter_.SetTerminalCandidates({terminal_});
  for (const std::u16string prefix : {u"COMMAND.COM /C ", u"command.com /k "}) {
    StartResult result =
        starter_.Start(Request(prefix + U(recorder_) + u" %1", u"$(touch " + U(canary) + u")"));
    // The error names only the first word, in the case it was typed: the first 11 characters of
    // the prefix are COMMAND.COM or command.com, without the blank and the switch.
    EXPECT_EQ(result.error, u"プログラムが見つかりません: " + prefix.substr(0, 11));
  }
  EXPECT_FALSE(std::filesystem::exists(canary));
}

TEST_F(StarterProcessTest, StartedProgramIsDetachedWithNothingOfOurs) {
  // Descriptors without close-on-exec, as other code of the process may hold them.
  int file = ::open((dir_ / "held.txt").c_str(), O_CREAT | O_WRONLY, 0644);
  int pipeEnds[2] = {-1, -1};
  ASSERT_GE(file, 0);
  ASSERT_EQ(::pipe(pipeEnds), 0);

  // The file and both pipe ends must stay open across the start, or there would be nothing for the
  // program to inherit and the check of its descriptors would prove nothing.
  Run run = StartAndRecord(Request(QuotedRecorder() + u" x"));
  ::close(file);
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);

  ASSERT_TRUE(run.result.ok()) << text::ToUtf8(run.result.error);
  ASSERT_TRUE(run.recorded);
  // Just the three standard streams are open in the program, so the held file and the pipe did not
  // get through.
  EXPECT_EQ(run.info["fds"], "0,1,2");
  for (const char* stream : {"fd0", "fd1", "fd2"})
    EXPECT_EQ(run.info[stream], "/dev/null") << stream;
  // The id that the start reports belongs to the program itself, not to some helper process in
  // between.
  EXPECT_EQ(run.info["pid"], std::to_string(run.result.processId));
  // A session's id is the process id of its leader. Equal values mean that the program leads a new
  // session and so has left the launcher's terminal.
  EXPECT_EQ(run.info["sid"], run.info["pid"]) << "not in a session of its own";
  EXPECT_TRUE(WaitUntilReaped(run.result.processId)) << "left as a zombie";
}

TEST_F(StarterProcessTest, EachStartGetsItsOwnStartupIdAndReportsIt) {
  // Holds copies of what the hook was given, since the id is passed by reference and is compared
  // only after both starts.
  struct HookCall {
    pid_t pid;
    std::string startupId;
    int32_t showWindow;
  };
  std::vector<HookCall> calls;
  // The hook keeps a reference to the local vector while starter_ belongs to the fixture, so no
  // start may follow once this test's body has ended.
  starter_.SetWindowStateHook([&](pid_t pid, const std::string& startupId, int32_t showWindow) {
    calls.push_back({pid, startupId, showWindow});
  });
  ScopedEnv inherited("DESKTOP_STARTUP_ID", "inherited-id");  // ours must not pass on

  Run first = StartAndRecord(Request(QuotedRecorder(), u"", Interpreter::kNone, kSwMinimize));
  Run second = StartAndRecord(Request(QuotedRecorder(), u"", Interpreter::kNone, kSwShowMaximized));
  ASSERT_TRUE(first.recorded && second.recorded);
  // One call for each successful start, in the order of the starts, which lets the loop below pair
  // them by index.
  ASSERT_EQ(calls.size(), 2u);
  Run* runs[] = {&first, &second};
  const int32_t codes[] = {kSwMinimize, kSwShowMaximized};
  // The number in the middle is the process id of the launcher, here the test itself. With process
  // id 4242 an id such as velmora-4242-7_TIME0 matches.
  std::regex idForm("velmora-" + std::to_string(::getpid()) + "-[0-9]+_TIME0");
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(static_cast<DWORD>(calls[i].pid), runs[i]->result.processId) << i;
    EXPECT_EQ(calls[i].showWindow, codes[i]) << i;
    // The hook and the program's environment must carry the same id, otherwise a window could not
    // be matched to its start. This also shows that the inherited id was replaced.
    EXPECT_EQ(calls[i].startupId, runs[i]->info["startup"]) << i;
    EXPECT_TRUE(std::regex_match(calls[i].startupId, idForm)) << calls[i].startupId;
  }
  EXPECT_NE(calls[0].startupId, calls[1].startupId);
  EXPECT_EQ(starter_.LastShowWindow(), kSwShowMaximized);
}

TEST_F(StarterProcessTest, VariablesSetForTheLauncherOnlyAreNotInherited) {
  struct Case {
    std::string name;
    Strings leftOut;
    std::string recorded;  // the switch as the started program sees it
  };
  // The last row's entries are one that is only the beginning of the variable's name and one that
  // is a character longer. Neither may match, so the switch still arrives as 1.
  const Case cases[] = {
      {"the launcher's own switch stays behind", {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"}, "<unset>"},
      {"a switch of the user's passes on", {}, "1"},
      {"only the variable of that exact name stays behind",
       {"QT_LINUX_ACCESSIBILITY", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON_"},
       "1"},
  };
  ScopedEnv a11y("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
  ScopedEnv other("VELMORA_TEST_KEPT", "kept");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each call replaces the earlier list: the second row passes an empty one, and the variable
    // left out in the first row comes through again.
    starter_.SetEnvironmentLeftOut(c.leftOut);
    Run run = StartAndRecord(Request(QuotedRecorder()));
    ASSERT_TRUE(run.recorded);
    EXPECT_EQ(run.info["a11y"], c.recorded);
    // The startup id reaches the program whatever the list leaves out.
    EXPECT_FALSE(run.info["startup"].empty());
  }
  // The others all reach it, the recorder's own target among them.
  starter_.SetEnvironmentLeftOut({"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"});
  Run run = StartAndRecord(Request(QuotedRecorder()));
  EXPECT_TRUE(run.recorded) << "VELMORA_RECORD was left out";
}

TEST_F(StarterProcessTest, FailuresComeBackAsJapaneseReasons) {
  std::filesystem::path plainFile = dir_ / "not-a-program";
  // The file has a valid first line but no execute permission, so the permission is the only thing
  // that stops it.
  test::WriteFileBytes(plainFile, "#!/bin/sh\n");
  std::filesystem::path noFormat = dir_ / "no-format";
  // Executable once its mode is set below, yet with neither a known binary format nor a #! line.
  // The expected error shows that such a file is not handed to sh instead, as execvp would do.
  test::WriteFileBytes(noFormat, "\x01\x02 not a program");
  ::chmod(noFormat.c_str(), 0755);
  std::filesystem::create_directory(dir_ / "folder");
  const std::u16string folder = U((dir_ / "folder").string());
  struct Case {
    const char* name;
    std::u16string line;
    std::u16string expected;
  };
  // The messages name the program alone, without its arguments: the line with ED.EXE loses a.txt.
  // An empty quoted name counts as no name, so the x after it is not taken as the program. A
  // folder gives the same reason as a file without execute permission.
  const Case cases[] = {
      {"empty line", u"", u"起動するプログラムの名前がありません"},
      {"blanks only", u"  \t  ", u"起動するプログラムの名前がありません"},
      {"empty program name", u"\"\" x", u"起動するプログラムの名前がありません"},
      {"not on PATH", u"velmora-no-such-program --x",
       u"プログラムが見つかりません: velmora-no-such-program"},
      {"missing path", u"/velmora/no/such/prog",
       u"プログラムが見つかりません: /velmora/no/such/prog"},
      {"not executable", U(plainFile.string()),
       u"プログラムを実行する権限がありません: " + U(plainFile.string())},
      {"a folder", folder, u"プログラムを実行する権限がありません: " + folder},
      {"no known format", U(noFormat.string()),
       u"実行できる形式のファイルではありません: " + U(noFormat.string())},
      {"a Windows path", u"C:\\TOOLS\\ED.EXE a.txt",
       u"プログラムが見つかりません: C:\\TOOLS\\ED.EXE"},
  };
  int hookCalls = 0;
  starter_.SetWindowStateHook([&](pid_t, const std::string&, int32_t) { ++hookCalls; });
  for (const Case& c : cases) {
    StartResult result = starter_.Start(Request(c.line, u"", Interpreter::kNone, kSwMinimize));
    EXPECT_EQ(result.error, c.expected) << c.name << ": " << text::ToUtf8(result.error);
    EXPECT_EQ(result.processId, 0u) << c.name;
  }
  // The hook hears only of programs that did start.
  EXPECT_EQ(hookCalls, 0);
  // The show code is kept from the request itself, so it is there even though all of these starts
  // failed.
  EXPECT_EQ(starter_.LastShowWindow(), kSwMinimize);
}

TEST(StartErrorText, KnownAndUnknownErrors) {
  EXPECT_EQ(StartErrorText(u"p", E2BIG), u"引数が多すぎるか長すぎます: p");
  EXPECT_EQ(StartErrorText(u"p", ENOMEM), u"メモリが足りません: p");
  // An error without a sentence of its own is shown by its symbolic name, which keeps it
  // recognisable in a report.
  EXPECT_EQ(StartErrorText(u"p", EXDEV), u"起動できません (EXDEV): p");
}

TEST_F(StarterProcessTest, ProgramsAreFoundOnPathUnlessTheyHoldASlash) {
  for (const char* folder : {"bin1", "bin2", "my tools"}) {
    std::filesystem::create_directory(dir_ / folder);
  }
  test::WriteFileBytes(dir_ / "bin1/velmora-rec", "#!/bin/sh\n");  // not executable: passed over
  std::filesystem::create_symlink(recorder_, dir_ / "bin2/velmora-rec");
  std::filesystem::create_symlink(recorder_, dir_ / "my tools/rec");
  // The pointer is good only until PATH changes. The new value is built from it in full before
  // ScopedEnv sets the variable, and it must not be read after that.
  const char* oldPath = std::getenv("PATH");
  ScopedEnv path("PATH", (dir_ / "bin1").string() + ":" + (dir_ / "bin2").string() + ":" +
                             (oldPath != nullptr ? oldPath : "/usr/bin:/bin"));

  Run found = StartAndRecord(Request(u"velmora-rec one"));
  ASSERT_TRUE(found.result.ok()) << text::ToUtf8(found.result.error);
  ASSERT_TRUE(found.recorded);
  // argv[0] is the name as it was typed, not the path where the lookup found it.
  EXPECT_EQ(found.argv, (Strings{"velmora-rec", "one"}));

  std::string quotedPath = (dir_ / "my tools/rec").string();
  Run quoted = StartAndRecord(Request(u"\"" + U(quotedPath) + u"\" \"two words\""));
  ASSERT_TRUE(quoted.recorded) << text::ToUtf8(quoted.result.error);
  EXPECT_EQ(quoted.argv, (Strings{quotedPath, "two words"}));

  // The current folder belongs to the whole process, so it is put back before the first ASSERT
  // below. A failed one would otherwise leave the test early, and later tests would run in the
  // wrong folder.
  std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir_.path());
  Run relative = StartAndRecord(Request(u"bin2/velmora-rec three"));
  // With a slash the name is taken from the current folder, never from PATH.
  ScopedEnv pathWithBin2Parent("PATH", dir_.path().string());
  // From the root bin2/velmora-rec does not exist, while under the folder now in PATH it does.
  // Only a wrong lookup on PATH could find it.
  std::filesystem::current_path("/");
  StartResult notLookedUp = starter_.Start(Request(u"bin2/velmora-rec"));
  std::filesystem::current_path(before);

  ASSERT_TRUE(relative.recorded) << text::ToUtf8(relative.result.error);
  EXPECT_EQ(relative.argv, (Strings{"bin2/velmora-rec", "three"}));
  EXPECT_EQ(notLookedUp.error, u"プログラムが見つかりません: bin2/velmora-rec");
}

TEST_F(StarterProcessTest, KeepOptionLeavesAShellAndCloseOptionDoesNot) {
  starter_.SetTerminalCandidates({terminal_});
  ScopedEnv shell("SHELL", recorder_);  // the shell that stays records that it started
  struct Case {
    const char* name;
    Interpreter interpreter;
    std::string command;
    bool shellStays;
  };
  const Case cases[] = {
      {"close", Interpreter::kCloseAtEnd, "hello", false},
      {"keep", Interpreter::kKeepOpen, "hello", true},
  };
  for (const Case& c : cases) {
    std::filesystem::path commandRecord = NewRecordPath("command");
    std::filesystem::path shellRecord = NewRecordPath("shell");
    std::filesystem::path terminalRecord = NewRecordPath("terminal");
    // The assignment in front of the command holds for that command alone. The recorder thus
    // writes to commandRecord, while a shell that stays behind still sees shellRecord from the
    // environment, and the two records cannot mix.
    std::string script = "VELMORA_RECORD=" + text::ToUtf8(QuoteShellArgument(U(commandRecord))) +
                         " " + text::ToUtf8(ShellRecorder()) + " " + c.command + " %1";
    StartResult result;
    {
      // Both variables are needed only while the program is being started, as it takes its
      // environment along. They are restored at the end of the block.
      ScopedEnv record("VELMORA_RECORD", shellRecord.string());
      ScopedEnv terminal("VELMORA_TERMINAL_RECORD", terminalRecord.string());
      result = starter_.Start(Request(U(script), u"f $x", c.interpreter));
    }
    ASSERT_TRUE(result.ok()) << c.name << ": " << text::ToUtf8(result.error);
    ASSERT_TRUE(WaitForFile(commandRecord)) << c.name;
    EXPECT_EQ(ReadArgv(commandRecord), (Strings{recorder_, c.command, "f $x"})) << c.name;
    // The missing shell record in the close case means something only once the started process is
    // gone; before that a shell might still be on its way.
    ASSERT_TRUE(WaitUntilReaped(result.processId)) << c.name;
    EXPECT_EQ(std::filesystem::exists(shellRecord), c.shellStays) << c.name;
    if (c.shellStays) {
      // The shell that stays is started as an interactive one, with -i as its only argument.
      EXPECT_EQ(ReadArgv(shellRecord), (Strings{recorder_, "-i"})) << c.name;
    }

    // The terminal runs /bin/sh -c with the script and the file text as arguments of their own.
    Strings argv = ReadArgv(terminalRecord);
    // The eight are the terminal, -e, /bin/sh, -c, the script for sh, velmora, the script made
    // from the template and the file text. After -c and its script, sh takes the next word as $0,
    // so the template's script is $1 and the file text $2.
    ASSERT_EQ(argv.size(), 8u) << c.name << ": " << Show(argv);
    EXPECT_EQ(Strings(argv.begin(), argv.begin() + 4), (Strings{terminal_, "-e", "/bin/sh", "-c"}))
        << c.name;
    EXPECT_EQ(argv[5], "velmora") << c.name;
    EXPECT_EQ(argv[6], text::ToUtf8(ShellScriptFromTemplate(U(script), true))) << c.name;
    // The file text travels unquoted as a word of its own. Its blank and its $ arrive unchanged
    // because it is no part of the script's text.
    EXPECT_EQ(argv[7], "f $x") << c.name;
  }
}

TEST_F(StarterProcessTest, TerminalsAreTriedInOrder) {
  std::filesystem::path unusable = dir_ / "unusable-terminal";
  test::WriteFileBytes(unusable, "not a program");
  ::chmod(unusable.c_str(), 0755);  // executable, but exec fails
  // The first candidate fails at the lookup and the second only at exec. Both must lead on to the
  // next one instead of ending the start with an error.
  starter_.SetTerminalCandidates({"velmora-no-such-terminal", unusable.string(), terminal_});
  std::filesystem::path terminalRecord = NewRecordPath("terminal");
  Run run;
  {
    ScopedEnv env("VELMORA_TERMINAL_RECORD", terminalRecord.string());
    ScopedEnv shell("SHELL", "/bin/true");
    run = StartAndRecord(Request(ShellRecorder() + u" x", u"", Interpreter::kKeepOpen));
  }
  ASSERT_TRUE(run.result.ok()) << text::ToUtf8(run.result.error);
  ASSERT_TRUE(WaitForFile(terminalRecord));
  // The record's first word is the terminal's argv[0], which tells which candidate ran in the end.
  EXPECT_EQ(ReadArgv(terminalRecord).front(), terminal_);

  // A list without entries and one whose only entry cannot be found end in the same error. A shell
  // that is to stay open has no use without a terminal, so there is no direct start in its place.
  const std::vector<std::string> noTerminals[] = {{}, {"velmora-no-such-terminal"}};
  for (const std::vector<std::string>& terminals : noTerminals) {
    starter_.SetTerminalCandidates(terminals);
    StartResult kept = starter_.Start(Request(u"true", u"", Interpreter::kKeepOpen));
    EXPECT_EQ(kept.error, u"端末エミュレーターが見つかりません (x-terminal-emulator、xterm など)")
        << terminals.size();
  }
}

TEST_F(StarterProcessTest, CommandStringForTerminalsThatSplitAgain) {
  // lxterminal takes the command as one string; sh must read it back into the same words.
  starter_.SetTerminalCandidates({});
  // The first word must be the recorder, as it becomes the program. The others need quoting each
  // in its own way, and the empty one is lost altogether if it is written without quotes.
  Strings words{recorder_, "a b", "it's", "$(x)", "\\\"", "", "日本"};
  // The command string is the last argument of the terminal's argv, so back() takes just that
  // part.
  std::string text = TerminalArgv("lxterminal", words).back();
  // The string serves as the template. It holds no %1, and the empty file text appends nothing, so
  // sh sees exactly what the terminal would have been given.
  Run run = StartAndRecord(Request(U(text), u"", Interpreter::kCloseAtEnd));
  ASSERT_TRUE(run.recorded) << text;
  EXPECT_EQ(run.argv, words) << text << " arrived as " << Show(run.argv);
}

}  // namespace
}  // namespace velmora::platform::posix
