// The starter with real processes: arguments as the started program sees them, hostile file
// names with and without the interpreter, terminals, descriptors, sessions, reaping, failures.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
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

#include "platform/posix/PosixProgramStarter.h"
#include "platform/posix/StarterTerminal.h"
#include "platform/posix/Utf8.h"
#include "support/TempDir.h"

namespace velmora::platform::posix {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

// Sets or clears an environment variable for the life of the object.
class ScopedEnv {
 public:
  // The old value is copied before the variable changes, since the pointer from getenv need not
  // stay valid after setenv. Programs started while the object lives inherit the new value.
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  // An old value that was empty is set again as empty, while a variable that did not exist is
  // removed. Two objects for one name undo their changes in reverse order, so the first value
  // comes back last.
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  // A copy would restore the variable a second time, possibly after other code had changed it.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the object; the callers pass string
  // literals.
  const char* name_;
  std::optional<std::string> old_;
};

// The condition is tested before the clock, so it runs at least once and a condition already met
// returns without sleeping. After 10 seconds the result is false, and the caller decides whether
// that fails the test.
bool WaitFor(const std::function<bool()>& condition) {
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

bool WaitForFile(const std::filesystem::path& path) {
  return WaitFor([&] { return std::filesystem::exists(path); });
}

// Gone from the process table: a zombie that nobody waited for would still answer kill(pid, 0).
bool WaitUntilReaped(DWORD pid) {
  // Signal 0 delivers nothing and only asks whether the process exists. The errno test matters
  // because kill also fails with EPERM for a process that exists but belongs to someone else.
  return WaitFor([&] { return ::kill(static_cast<pid_t>(pid), 0) == -1 && errno == ESRCH; });
}

// Each argument ends with a NUL byte, so empty arguments and those with newlines survive: the
// bytes a, NUL, NUL give a and an empty argument. Bytes after the last NUL are not taken.
Strings ReadArgv(const std::filesystem::path& path) {
  Strings argv;
  std::string bytes = test::ReadFileBytes(path);
  for (size_t begin = 0, end; (end = bytes.find('\0', begin)) != std::string::npos;
       begin = end + 1) {
    argv.push_back(bytes.substr(begin, end - begin));
  }
  return argv;
}

// Reads key=value lines from the file beside the record, whose name has .info added. A line is
// split at its first equals sign, so a value may hold further ones; lines without one are skipped.
std::map<std::string, std::string> ReadInfo(const std::filesystem::path& recordPath) {
  std::map<std::string, std::string> info;
  std::string bytes = test::ReadFileBytes(recordPath.string() + ".info");
  for (size_t begin = 0, end; (end = bytes.find('\n', begin)) != std::string::npos;
       begin = end + 1) {
    std::string line = bytes.substr(begin, end - begin);
    size_t equals = line.find('=');
    if (equals != std::string::npos) info[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return info;
}

std::string Show(const Strings& argv) {
  std::string out;
  for (const std::string& arg : argv) {
    out += '[';
    for (char c : arg) out += c == '\n' ? std::string("\\n") : std::string(1, c);
    out += ']';
  }
  return out.empty() ? "(none)" : out;
}

std::u16string U(const std::string& text) {
  return FromUtf8(text);
}

// The launcher's own quoting of a file name: double quotes, inner ones doubled, when the name
// holds a comma or a blank.
std::u16string UsualForm(std::u16string_view name) {
  // This form alone is no protection against sh: a name such as $(touch CANARY) file.txt only gets
  // double quotes, inside which sh still runs the substitution. The tests therefore pass it
  // through FileArgument, which has to replace it where needed.
  if (name.find_first_of(u", ") == std::u16string_view::npos) return std::u16string(name);
  std::u16string out = u"\"";
  for (char16_t c : name) {
    out += c;
    if (c == u'"') out += u'"';
  }
  return out + u"\"";
}

// File names that a careless quoting splits, changes or runs. CANARY stands for a file that
// must never be created.
std::vector<std::u16string> HostileNames(const std::string& canary) {
  // The list mixes shell operators, substitutions, quotes and backslashes in several runs, blanks,
  // globs, names that look like options, and text outside ASCII. The control character stands in a
  // literal of its own because the c of the next word is a hex digit and would be read as part of
  // the escape.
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
                                       u"semi;colon space.txt"};
  std::u16string canaryText = U(canary);
  for (std::u16string& name : names) {
    // The search goes on behind the inserted path. That path itself ends in CANARY in the callers,
    // so searching from the same position would find and replace it without end.
    for (size_t at = 0; (at = name.find(u"CANARY", at)) != std::u16string::npos;
         at += canaryText.size()) {
      name.replace(at, 6, canaryText);
    }
  }
  return names;
}

// Tests reach the started program through the environment: the record_args helper writes its
// arguments and details of its process to the file that VELMORA_RECORD names, and the test reads
// them back. gtest builds a new fixture for each test, so terminals and hooks set on the starter
// do not carry over.
class StarterProcessTest : public ::testing::Test {
 protected:
  // The result tells whether the start worked, recorded whether the program left its file. When
  // recorded is false, argv and info are empty.
  struct Run {
    StartResult result;
    bool recorded = false;
    Strings argv;
    std::map<std::string, std::string> info;
  };

  // The counter gives each call a new name, so a record of an earlier start in the same test is
  // never taken for the current one.
  std::filesystem::path NewRecordPath(const std::string& stem = "record") {
    return dir_ / (stem + "-" + std::to_string(++records_));
  }

  // Starts the line with VELMORA_RECORD naming a fresh file, and reads what the recorder wrote.
  Run StartAndRecord(const std::u16string& line, int32_t showWindow = SW_SHOWNORMAL) {
    Run run;
    std::filesystem::path record = NewRecordPath();
    {
      // The variable is set only around the start: the new process has its own copy of the
      // environment by then, and later starts must not write to this file.
      ScopedEnv env("VELMORA_RECORD", record.string());
      run.result = starter_.StartProgram(line, showWindow);
    }
    // After a failed start there is no process to wait for, and processId would be no valid target
    // for the kill below.
    if (!run.result.ok()) return run;
    // The recorder writes before it ends; once its process is gone the file is there or never.
    auto pid = static_cast<pid_t>(run.result.processId);
    WaitFor([&] {
      return std::filesystem::exists(record) || (::kill(pid, 0) == -1 && errno == ESRCH);
    });
    // The wait can also end because the process is gone or time ran out, so the file is looked for
    // once more before it is read.
    run.recorded = std::filesystem::exists(record);
    if (run.recorded) {
      run.argv = ReadArgv(record);
      run.info = ReadInfo(record);
    }
    return run;
  }

  // For a direct start, whose line is split by the Windows rules; ShellRecorder is the form for
  // lines that sh reads.
  std::u16string QuotedRecorder() const { return u"\"" + U(recorder_) + u"\""; }
  std::u16string ShellRecorder() const { return QuoteShellArgument(U(recorder_)); }

  // Declared first and so destroyed last: the folder outlives the starter and the records in it.
  test::TempDir dir_;
  std::string recorder_ = test::HelperPath("record_args").string();
  std::string terminal_ = test::HelperPath("fake_terminal").string();
  PosixProgramStarter starter_;
  int records_ = 0;
};

// Each name goes the whole way: FileArgument gives its form, the starter splits the line, and the
// program reports what arrived. No shell takes part, so a wrong count or text points to quoting or
// splitting.
TEST_F(StarterProcessTest, DirectStartGivesEachHostileNameAsOneArgument) {
  std::string canary = (dir_ / "CANARY").string();
  std::vector<std::u16string> names = HostileNames(canary);
  // Keeps the test from passing on a list that has shrunk to little or nothing.
  ASSERT_GE(names.size(), 60u);
  for (const std::u16string& name : names) {
    std::u16string argument = starter_.FileArgument(name, UsualForm(name), false);
    Run run = StartAndRecord(QuotedRecorder() + u" " + argument);
    std::string shown = Show({ToUtf8(name)});
    ASSERT_TRUE(run.result.ok()) << shown << ": " << ToUtf8(run.result.error);
    EXPECT_TRUE(run.recorded) << shown;
    EXPECT_EQ(run.argv, (Strings{recorder_, ToUtf8(name)}))
        << shown << " as " << ToUtf8(argument) << " arrived as " << Show(run.argv);
  }
  EXPECT_FALSE(std::filesystem::exists(canary));
}

// Here sh reads the line, so each name must arrive unchanged and also start nothing. Both ways of
// running a /C command are covered: inside a terminal, and without one when no candidate is set.
TEST_F(StarterProcessTest, InterpreterGivesEachHostileNameAndRunsNothing) {
  std::string canary = (dir_ / "CANARY").string();
  std::vector<std::u16string> names = HostileNames(canary);
  struct Setup {
    const char* name;
    std::vector<std::string> terminals;
  };
  const Setup setups[] = {{"fake terminal", {terminal_}}, {"no terminal", {}}};
  for (const Setup& setup : setups) {
    starter_.SetTerminalCandidates(setup.terminals);
    for (const std::u16string& name : names) {
      // With true the form is made for sh, not for the Windows splitter as in the direct test.
      std::u16string argument = starter_.FileArgument(name, UsualForm(name), true);
      Run run = StartAndRecord(u"COMMAND.COM /C " + ShellRecorder() + u" " + argument);
      std::string shown = std::string(setup.name) + ": " + Show({ToUtf8(name)});
      ASSERT_TRUE(run.result.ok()) << shown << ": " << ToUtf8(run.result.error);
      EXPECT_TRUE(run.recorded) << shown << " as " << ToUtf8(argument);
      EXPECT_EQ(run.argv, (Strings{recorder_, ToUtf8(name)}))
          << shown << " as " << ToUtf8(argument) << " arrived as " << Show(run.argv);
      // Whatever the shell would run after the recorder has run once it is gone.
      ASSERT_TRUE(WaitUntilReaped(run.result.processId)) << shown;
    }
  }
  // All names share one canary path and nothing here deletes it, so a single check covers both
  // setups. It comes after the last process was reaped, when no command can still create the file.
  EXPECT_FALSE(std::filesystem::exists(canary)) << "a file name ran a command";
}

// The program must see only descriptors 0, 1 and 2, each on /dev/null, although this process holds
// others open that exec would pass on.
TEST_F(StarterProcessTest, StartedProgramIsDetachedWithNothingOfOurs) {
  // Descriptors without close-on-exec, as other code of the process may hold them.
  int file = ::open((dir_ / "held.txt").c_str(), O_CREAT | O_WRONLY, 0644);
  int pipeEnds[2] = {-1, -1};
  ASSERT_GE(file, 0);
  ASSERT_EQ(::pipe(pipeEnds), 0);

  // The file and both pipe ends have to stay open across this start; closed earlier, they could
  // not show up in the program.
  Run run = StartAndRecord(QuotedRecorder() + u" x");
  ::close(file);
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);

  ASSERT_TRUE(run.result.ok()) << ToUtf8(run.result.error);
  ASSERT_TRUE(run.recorded);
  EXPECT_EQ(run.info["fds"], "0,1,2");
  for (const char* stream : {"fd0", "fd1", "fd2"})
    EXPECT_EQ(run.info[stream], "/dev/null") << stream;
  // The reported process is the program itself and not a helper process in between.
  EXPECT_EQ(run.info["pid"], std::to_string(run.result.processId));
  // A process whose session id equals its own process id leads that session, so it is not tied to
  // the session of the test.
  EXPECT_EQ(run.info["sid"], run.info["pid"]) << "not in a session of its own";
  EXPECT_TRUE(WaitUntilReaped(run.result.processId)) << "left as a zombie";
}

// The hook and the program must see the same startup id, which lets a window be matched to the
// start it came from. The two starts use different show codes, so mixed-up calls would be noticed.
TEST_F(StarterProcessTest, EachStartGetsItsOwnStartupIdAndReportsIt) {
  struct HookCall {
    pid_t pid;
    std::string startupId;
    int32_t showWindow;
  };
  std::vector<HookCall> calls;
  // The hook refers to the local list, while the starter lives on in the fixture, so no start may
  // follow once the test body has ended.
  starter_.SetWindowStateHook([&](pid_t pid, const std::string& startupId, int32_t showWindow) {
    calls.push_back({pid, startupId, showWindow});
  });
  ScopedEnv inherited("DESKTOP_STARTUP_ID", "inherited-id");  // ours must not pass on

  Run first = StartAndRecord(QuotedRecorder(), SW_MINIMIZE);
  Run second = StartAndRecord(QuotedRecorder(), SW_SHOWMAXIMIZED);
  ASSERT_TRUE(first.recorded && second.recorded);
  // The loop below indexes both calls, so a missing one has to end the test here.
  ASSERT_EQ(calls.size(), 2u);
  Run* runs[] = {&first, &second};
  const int32_t codes[] = {SW_MINIMIZE, SW_SHOWMAXIMIZED};
  // The id holds the process id of the starting process, then digits of its own, then _TIME0. For
  // process 4321 an id could be velmora-4321-7_TIME0.
  std::regex idForm("velmora-" + std::to_string(::getpid()) + "-[0-9]+_TIME0");
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(static_cast<DWORD>(calls[i].pid), runs[i]->result.processId) << i;
    EXPECT_EQ(calls[i].showWindow, codes[i]) << i;
    // The left side is what the hook was told, the right side what the program found in its own
    // environment.
    EXPECT_EQ(calls[i].startupId, runs[i]->info["startup"]) << i;
    EXPECT_TRUE(std::regex_match(calls[i].startupId, idForm)) << calls[i].startupId;
  }
  EXPECT_NE(calls[0].startupId, calls[1].startupId);
  EXPECT_EQ(starter_.LastShowWindow(), SW_SHOWMAXIMIZED);
}

// Each failure gives a text and the process id 0. A program that is not found and one that is
// found but may not be executed get different texts, and a folder counts as the second kind.
TEST_F(StarterProcessTest, FailuresComeBackAsTexts) {
  std::filesystem::path plainFile = dir_ / "not-a-program";
  test::WriteFileBytes(plainFile, "#!/bin/sh\n");
  std::filesystem::create_directory(dir_ / "folder");
  struct Case {
    const char* name;
    std::u16string line;
    std::string expected;
  };
  // The Windows path holds no forward slash, so it is looked up on PATH as one name. Its
  // backslashes stay in the message because they are plain characters in a program name.
  const Case cases[] = {
      {"empty line", u"", "The command line is empty"},
      {"blanks only", u"  \t  ", "The command line is empty"},
      {"empty program name", u"\"\" x", "No program named"},
      {"not on PATH", u"velmora-no-such-program --x", "No such program: velmora-no-such-program"},
      {"missing path", u"/velmora/no/such/prog", "No such program: /velmora/no/such/prog"},
      {"not executable", U(plainFile.string()),
       "Cannot start " + plainFile.string() + ": Permission denied"},
      {"a folder", U((dir_ / "folder").string()),
       "Cannot start " + (dir_ / "folder").string() + ": Permission denied"},
      {"a Windows path", u"C:\\TOOLS\\ED.EXE a.txt", "No such program: C:\\TOOLS\\ED.EXE"},
  };
  int hookCalls = 0;
  // The hook only counts, as it must not run at all when no process came into being.
  starter_.SetWindowStateHook([&](pid_t, const std::string&, int32_t) { ++hookCalls; });
  for (const Case& c : cases) {
    StartResult result = starter_.StartProgram(c.line, SW_MINIMIZE);
    EXPECT_EQ(ToUtf8(result.error), c.expected) << c.name;
    EXPECT_EQ(result.processId, 0u) << c.name;
  }
  EXPECT_EQ(hookCalls, 0);
  // The show code is noted even when the start fails; none of the starts above succeeded.
  EXPECT_EQ(starter_.LastShowWindow(), SW_MINIMIZE);
}

// Covers a bare name looked up on PATH, a quoted path with a blank, and a relative path with a
// slash, which goes by the current folder.
TEST_F(StarterProcessTest, ProgramsAreFoundOnPathUnlessTheyHoldASlash) {
  for (const char* folder : {"bin1", "bin2", "my tools"}) {
    std::filesystem::create_directory(dir_ / folder);
  }
  test::WriteFileBytes(dir_ / "bin1/velmora-rec", "#!/bin/sh\n");  // not executable: passed over
  // Symlinks let the recorder run under other names, so the first recorded argument shows which
  // name the starter passed on.
  std::filesystem::create_symlink(recorder_, dir_ / "bin2/velmora-rec");
  std::filesystem::create_symlink(recorder_, dir_ / "my tools/rec");
  const char* oldPath = std::getenv("PATH");
  // The new value is put together completely before the constructor changes the variable, so
  // oldPath is still good when it is read.
  ScopedEnv path("PATH", (dir_ / "bin1").string() + ":" + (dir_ / "bin2").string() + ":" +
                             (oldPath != nullptr ? oldPath : "/usr/bin:/bin"));

  Run found = StartAndRecord(u"velmora-rec one");
  ASSERT_TRUE(found.result.ok()) << ToUtf8(found.result.error);
  ASSERT_TRUE(found.recorded);
  // The program sees the name as it was typed, not the full path at which it was found.
  EXPECT_EQ(found.argv, (Strings{"velmora-rec", "one"}));

  std::string quotedPath = (dir_ / "my tools/rec").string();
  Run quoted = StartAndRecord(u"\"" + U(quotedPath) + u"\" \"two words\"");
  ASSERT_TRUE(quoted.recorded) << ToUtf8(quoted.result.error);
  EXPECT_EQ(quoted.argv, (Strings{quotedPath, "two words"}));

  // Kept because the current folder is shared by the whole process and changes twice below.
  std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir_.path());
  Run relative = StartAndRecord(u"bin2/velmora-rec three");
  // With a slash the name is taken from the current folder, never from PATH.
  ScopedEnv pathWithBin2Parent("PATH", dir_.path().string());
  // From the root folder the relative path leads nowhere, while PATH now names the folder that
  // holds bin2. A lookup on PATH would succeed, so the failure expected below proves that none was
  // made.
  std::filesystem::current_path("/");
  StartResult notLookedUp = starter_.StartProgram(u"bin2/velmora-rec", SW_SHOWNORMAL);
  // Put back before the assertions, since a failing ASSERT leaves the test at once and would skip
  // this step.
  std::filesystem::current_path(before);

  ASSERT_TRUE(relative.recorded) << ToUtf8(relative.result.error);
  EXPECT_EQ(relative.argv, (Strings{"bin2/velmora-rec", "three"}));
  EXPECT_EQ(ToUtf8(notLookedUp.error), "No such program: bin2/velmora-rec");
}

// The name counts in any mix of cases, but it must stand alone and be followed by a switch of its
// own, /C or /K. Any other line is started as a normal program, which fails here because no such
// program exists.
TEST_F(StarterProcessTest, InterpreterPrefixIsRecognisedExactly) {
  starter_.SetTerminalCandidates({terminal_});
  struct Case {
    const char* name;
    std::u16string line;
    std::optional<std::string> rest;  // none: started as a program of its own
  };
  // Exactly one blank after the switch is dropped. In the line with three blanks before true, two
  // of them stay in the rest.
  const Case cases[] = {
      {"upper case", u"COMMAND.COM /C true", "true"},
      {"lower case", u"command.com /c true x", "true x"},
      {"mixed case, keep", u"CoMmAnD.cOm /k true", "true"},
      {"blanks around", u"  COMMAND.COM  /C   true", "  true"},
      {"nothing after the switch", u"COMMAND.COM /C", ""},
      {"unknown switch", u"COMMAND.COM /X true", std::nullopt},
      {"switch run together", u"COMMAND.COM /Ctrue", std::nullopt},
      {"longer name", u"COMMAND.COMX /C true", std::nullopt},
      {"no switch", u"COMMAND.COM true", std::nullopt},
  };
  for (const Case& c : cases) {
    std::filesystem::path terminalRecord = NewRecordPath("terminal");
    StartResult result;
    {
      // The fake terminal notes its own arguments under this variable; the recorder uses a
      // different one, so the two records do not mix.
      ScopedEnv env("VELMORA_TERMINAL_RECORD", terminalRecord.string());
      result = starter_.StartProgram(c.line, SW_SHOWNORMAL);
    }
    if (!c.rest) {
      // Only the start of the message is compared, so one text also fits the longer name
      // COMMAND.COMX.
      EXPECT_TRUE(ToUtf8(result.error).starts_with("No such program: COMMAND.COM")) << c.name;
      continue;
    }
    ASSERT_TRUE(result.ok()) << c.name << ": " << ToUtf8(result.error);
    ASSERT_TRUE(WaitForFile(terminalRecord)) << c.name;
    Strings argv = ReadArgv(terminalRecord);
    ASSERT_GE(argv.size(), 5u) << c.name << ": " << Show(argv);
    // The rest is the last argument the terminal gets, and it is there as an empty argument when
    // nothing follows the switch.
    EXPECT_EQ(argv.back(), *c.rest) << c.name << ": " << Show(argv);
    EXPECT_TRUE(WaitUntilReaped(result.processId)) << c.name;
  }
}

// With /K an interactive shell must follow the command, even one that sh cannot parse; with /C
// nothing may follow. As SHELL names the recorder, the shell that stays writes down its arguments
// and ends, so the test need not close it.
TEST_F(StarterProcessTest, KeepOptionLeavesAShellAndCloseOptionDoesNot) {
  starter_.SetTerminalCandidates({terminal_});
  ScopedEnv shell("SHELL", recorder_);  // the shell that stays records that it started
  struct Case {
    const char* name;
    std::u16string prefix;
    std::string command;  // "" when rest is a syntax error: the shell must come all the same
    bool shellStays;
  };
  const Case cases[] = {
      {"close", u"COMMAND.COM /C ", "hello", false},
      {"keep", u"COMMAND.COM /K ", "hello", true},
      {"keep after a syntax error", u"COMMAND.COM /K ", "", true},
  };
  for (const Case& c : cases) {
    std::filesystem::path commandRecord = NewRecordPath("command");
    std::filesystem::path shellRecord = NewRecordPath("shell");
    std::filesystem::path terminalRecord = NewRecordPath("terminal");
    // The command sets VELMORA_RECORD for itself alone, so it writes to commandRecord, while the
    // shell that stays inherits the outer value and writes to shellRecord. The text if then fi is
    // a syntax error on purpose, and it writes no record.
    std::string rest = c.command.empty()
                           ? std::string("if then fi")
                           : "VELMORA_RECORD=" + ToUtf8(QuoteShellArgument(U(commandRecord))) +
                                 " " + ToUtf8(ShellRecorder()) + " " + c.command;
    StartResult result;
    {
      ScopedEnv record("VELMORA_RECORD", shellRecord.string());
      ScopedEnv terminal("VELMORA_TERMINAL_RECORD", terminalRecord.string());
      result = starter_.StartProgram(c.prefix + U(rest), SW_SHOWNORMAL);
    }
    ASSERT_TRUE(result.ok()) << c.name << ": " << ToUtf8(result.error);
    if (!c.command.empty()) {
      ASSERT_TRUE(WaitForFile(commandRecord)) << c.name;
      EXPECT_EQ(ReadArgv(commandRecord), (Strings{recorder_, c.command})) << c.name;
    }
    // Whether a shell stayed is only settled when the process is gone; an earlier look could miss
    // a shell that was still to come.
    ASSERT_TRUE(WaitUntilReaped(result.processId)) << c.name;
    EXPECT_EQ(std::filesystem::exists(shellRecord), c.shellStays) << c.name;
    if (c.shellStays) {
      EXPECT_EQ(ReadArgv(shellRecord), (Strings{recorder_, "-i"})) << c.name;
    }

    // The terminal runs /bin/sh -c with rest as an argument of its own, never spliced in.
    Strings argv = ReadArgv(terminalRecord);
    ASSERT_GE(argv.size(), 5u) << c.name << ": " << Show(argv);
    EXPECT_EQ(Strings(argv.begin(), argv.begin() + 4), (Strings{terminal_, "-e", "/bin/sh", "-c"}))
        << c.name;
    EXPECT_EQ(argv.back(), rest) << c.name;
    // With /C there are five entries, so the rest is itself the code for sh -c. With /K there are
    // seven: two more stand between -c and the rest, which sh gets as a separate argument. A
    // syntax error in it therefore cannot break the code that starts the shell.
    EXPECT_EQ(argv.size(), c.shellStays ? 7u : 5u) << c.name << ": " << Show(argv);
  }
}

// The first candidate does not exist, the second is found but cannot be executed, and the third
// works. Neither failure may end the search.
TEST_F(StarterProcessTest, TerminalsAreTriedInOrder) {
  std::filesystem::path unusable = dir_ / "unusable-terminal";
  test::WriteFileBytes(unusable, "not a program");
  ::chmod(unusable.c_str(), 0755);  // executable, but exec fails
  starter_.SetTerminalCandidates({"velmora-no-such-terminal", unusable.string(), terminal_});
  std::filesystem::path terminalRecord = NewRecordPath("terminal");
  Run run;
  {
    ScopedEnv env("VELMORA_TERMINAL_RECORD", terminalRecord.string());
    // /K needs a terminal, so this start can only succeed through the last candidate.
    run = StartAndRecord(u"COMMAND.COM /K " + ShellRecorder() + u" x");
  }
  ASSERT_TRUE(run.result.ok()) << ToUtf8(run.result.error);
  ASSERT_TRUE(WaitForFile(terminalRecord));
  // The first recorded argument is the name under which the terminal was started, which tells
  // which candidate was used.
  EXPECT_EQ(ReadArgv(terminalRecord).front(), terminal_);

  // An empty list and a list of missing terminals give the same error. /C would still run without
  // a terminal, so /K is used.
  const std::vector<std::string> noTerminals[] = {{}, {"velmora-no-such-terminal"}};
  for (const std::vector<std::string>& terminals : noTerminals) {
    starter_.SetTerminalCandidates(terminals);
    StartResult kept = starter_.StartProgram(u"COMMAND.COM /K true", SW_SHOWNORMAL);
    EXPECT_EQ(ToUtf8(kept.error), "No terminal emulator found") << terminals.size();
  }
}

TEST_F(StarterProcessTest, CommandStringForTerminalsThatSplitAgain) {
  // lxterminal takes the command as one string; sh must read it back into the same words.
  starter_.SetTerminalCandidates({});
  // Each word breaks under a different slip: a blank splits, a quote opens, $(x) would run, a
  // backslash escapes, an empty word vanishes, and the last tests text outside ASCII.
  Strings words{recorder_, "a b", "it's", "$(x)", "\\\"", "", "日本"};
  // The last argument is the single string that holds the whole command.
  std::string text = TerminalArgv("lxterminal", words).back();
  // Without a terminal the text goes to sh directly, which plays the part of the terminal's second
  // split. The recorder is the first word, so it is what sh runs, and the recorded arguments must
  // equal the whole list.
  Run run = StartAndRecord(u"COMMAND.COM /C " + U(text));
  ASSERT_TRUE(run.recorded) << text;
  EXPECT_EQ(run.argv, words) << text << " arrived as " << Show(run.argv);
}

}  // namespace
}  // namespace velmora::platform::posix
