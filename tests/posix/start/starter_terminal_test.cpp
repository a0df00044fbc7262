// Terminals that end before they run the command: the starter passes them over, never runs the
// command twice, and never takes a quick command's failure for the terminal's.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/common/Utf8.h"
#include "platform/posix/start/PosixProgramStarter.h"
#include "platform/posix/start/StarterSpawn.h"
#include "platform/posix/start/StarterTerminalStart.h"
#include "posix/start/StarterProcessSupport.h"
#include "support/Print.h"
#include "support/TempDir.h"

namespace velmora::platform::posix {
namespace {

using namespace starter_test;

class TerminalStartTest : public StarterProcessFixture {
 protected:
  // The fake terminal under a name that sets how it behaves (see fake_terminal.cpp).
  std::string Terminal(const std::string& name) {
    std::filesystem::path link = dir_ / name;
    if (!std::filesystem::exists(link)) std::filesystem::create_symlink(terminal_, link);
    return link.string();
  }
};

TEST_F(TerminalStartTest, ATerminalThatEndsBeforeTheCommandIsPassedOver) {
  const std::string exit1 = Terminal("exit1-term");
  const std::string killed = Terminal("signal-term");
  const std::u16string ended1 = U(exit1) + u": コマンドを実行する前に終了しました (終了状態 1)";
  const std::u16string endedBySignal =
      U(killed) + u": コマンドを実行する前にシグナル SIGTERM で終了しました";
  const std::u16string none = u"端末エミュレーターでコマンドを実行できません。試した端末:";
  struct Case {
    const char* name;
    std::vector<std::string> terminals;
    const char* ranBy;  // the terminal that runs the command; null: none does
    std::u16string error;
    // From the start on, the time after which no terminal of the case runs anything more.
    std::chrono::milliseconds settled;
  };
  const Case cases[] = {
      {"opens its window", {Terminal("plain-term"), exit1}, "plain-term", {}, 300ms},
      {"ends with 1 at once", {exit1, Terminal("plain-term")}, "plain-term", {}, 300ms},
      {"killed at once", {killed, Terminal("plain-term")}, "plain-term", {}, 300ms},
      {"hands it to a server",
       {Terminal("server-term"), Terminal("plain-term")},
       "server-term",
       {},
       800ms},
      {"a slow server",
       {Terminal("slowserver-term"), Terminal("plain-term")},
       "slowserver-term",
       {},
       3600ms},
      {"slow to open", {Terminal("late-term"), Terminal("plain-term")}, "late-term", {}, 3600ms},
      {"none runs it",
       {exit1, killed},
       nullptr,
       none + u"\n" + ended1 + u"\n" + endedBySignal,
       300ms},
      {"missing, then ends at once",
       {"velmora-no-such-terminal", exit1},
       nullptr,
       none + u"\n" + ended1,
       300ms},
  };
  struct Command {
    const char* name;
    const char* end;  // what the command does after it noted that it ran
  };
  const Command commands[] = {{"succeeds", "true"}, {"fails at once", "false"}};
  // The markers' folders, which every start leaves as it found them, also a slow one.
  const std::filesystem::path runtime = dir_ / "run";
  std::filesystem::create_directory(runtime);
  ::chmod(runtime.c_str(), 0700);
  ScopedEnv runtimeVariable("XDG_RUNTIME_DIR", runtime.string());
  for (const Case& c : cases) {
    starter_.SetTerminalCandidates(c.terminals);
    for (const Command& command : commands) {
      const std::string shown = std::string(c.name) + ", the command " + command.name;
      const std::filesystem::path log = NewRecordPath("ran");
      const std::string script = "printf '%s\\n' \"$VELMORA_RAN_BY\" >>" +
                                 text::ToUtf8(QuoteShellArgument(U(log))) + "; " + command.end;
      const auto begun = std::chrono::steady_clock::now();
      StartResult result = starter_.Start(Request(U(script), u"", Interpreter::kCloseAtEnd));
      if (c.ranBy == nullptr) {
        EXPECT_FALSE(result.ok()) << shown;
        EXPECT_EQ(result.processId, 0u) << shown;
        EXPECT_EQ(text::ToUtf8(result.error), text::ToUtf8(c.error)) << shown;
      } else {
        EXPECT_TRUE(result.ok()) << shown << ": " << text::ToUtf8(result.error);
        EXPECT_TRUE(WaitForFile(log)) << shown;
      }
      std::this_thread::sleep_until(begun + c.settled);
      const std::string ran = std::filesystem::exists(log) ? test::ReadFileBytes(log) : "";
      EXPECT_EQ(ran, c.ranBy != nullptr ? std::string(c.ranBy) + "\n" : "") << shown;
      EXPECT_TRUE(std::filesystem::is_empty(runtime / "velmora")) << shown << ": left in it";
    }
  }
}

// The marker of a start lies in a private folder of the runtime folder, when that is the
// user's alone, else under /tmp; nothing of the file name is in its path, and once the start is
// seen it is gone.
TEST_F(TerminalStartTest, TheMarkerIsPrivateAndNamesNothingOfTheFile) {
  starter_.SetTerminalCandidates({terminal_});
  const std::filesystem::path ownRuntime = dir_ / "run-own";
  const std::filesystem::path openRuntime = dir_ / "run-open";
  std::filesystem::create_directory(ownRuntime);
  std::filesystem::create_directory(openRuntime);
  ::chmod(ownRuntime.c_str(), 0700);
  ::chmod(openRuntime.c_str(), 0777);
  struct Case {
    std::filesystem::path runtime;
    std::string folderStart;  // where the marker's folder is made
  };
  const Case cases[] = {
      {ownRuntime, (ownRuntime / "velmora" / "start-").string()},
      {openRuntime, "/tmp/velmora-start-"},
  };
  const std::u16string file = u"started 'x' $(touch canary)";
  for (const Case& c : cases) {
    const std::filesystem::path terminalRecord = NewRecordPath("terminal");
    StartResult result;
    {
      ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime.string());
      ScopedEnv record("VELMORA_TERMINAL_RECORD", terminalRecord.string());
      result = starter_.Start(Request(u"true", file, Interpreter::kCloseAtEnd));
    }
    ASSERT_TRUE(result.ok()) << c.folderStart << ": " << text::ToUtf8(result.error);
    const Strings argv = ReadArgv(terminalRecord);
    ASSERT_GE(argv.size(), 5u) << Show(argv);
    const std::string& code = argv[4];  // the code of our own that sh -c runs
    const size_t at = code.find(c.folderStart);
    ASSERT_NE(at, std::string::npos) << code;
    const size_t end = code.find('\'', at);
    ASSERT_NE(end, std::string::npos) << code;
    const std::filesystem::path marker = code.substr(at, end - at);
    EXPECT_EQ(marker.filename(), "started") << marker;
    EXPECT_EQ(code.find("canary"), std::string::npos) << "the file name is in " << code;
    EXPECT_FALSE(std::filesystem::exists(marker.parent_path())) << marker << " is left";
    if (c.runtime == ownRuntime) {
      struct stat info {};
      ASSERT_EQ(::stat((ownRuntime / "velmora").c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 077, 0u);
      EXPECT_TRUE(std::filesystem::is_empty(ownRuntime / "velmora"));
    } else {
      EXPECT_FALSE(std::filesystem::exists(openRuntime / "velmora"));
    }
  }
}

// The wait itself, with the terminal's end and the marker given in a set order: a marker made
// before the end wins over a failure status, an end with 0 is no verdict, silence runs out.
TEST(WatchTerminalStart, MarkerAndEndInEveryOrder) {
  constexpr int kExit0 = 0;
  constexpr int kExit1 = 1 << 8;  // wait status of exit(1)
  struct Case {
    const char* name;
    bool markedBefore;               // the marker is there before the wait
    std::optional<int> endedBefore;  // the terminal has ended before the wait, so
    bool markedLater;                // the marker comes 30 ms into the wait
    TerminalStart::Outcome outcome;
  };
  const Case cases[] = {
      {"marked, then ended with 1", true, kExit1, false, TerminalStart::kMarked},
      {"marked, still running", true, std::nullopt, false, TerminalStart::kMarked},
      {"ended with 1, no marker", false, kExit1, false, TerminalStart::kFailed},
      {"killed, no marker", false, SIGKILL, false, TerminalStart::kFailed},
      {"ended with 0, marker later", false, kExit0, true, TerminalStart::kMarked},
      {"ended with 0, no marker", false, kExit0, false, TerminalStart::kTimedOut},
      {"running, marker later", false, std::nullopt, true, TerminalStart::kMarked},
      {"running, no marker", false, std::nullopt, false, TerminalStart::kTimedOut},
  };
  for (const Case& c : cases) {
    TerminalStartMarker marker;
    ASSERT_TRUE(marker.Ok()) << c.name;
    const std::string make = marker.ShellCommand() + "exit 0";
    ChildExit exit;
    if (c.endedBefore) exit.Set(*c.endedBefore);
    if (c.markedBefore) {
      ASSERT_EQ(std::system(make.c_str()), 0) << c.name;
    }
    std::thread later;
    if (c.markedLater) {
      later = std::thread([&] {
        std::this_thread::sleep_for(30ms);
        ASSERT_EQ(std::system(make.c_str()), 0);
      });
    }
    const TerminalStart watched = WatchTerminalStart(marker, &exit, 500ms);
    if (later.joinable()) later.join();
    EXPECT_EQ(watched.outcome, c.outcome) << c.name;
    if (c.outcome == TerminalStart::kFailed) {
      EXPECT_EQ(watched.status, *c.endedBefore) << c.name;
    }
  }
  EXPECT_EQ(TerminalEndText(kExit1), u"コマンドを実行する前に終了しました (終了状態 1)");
  EXPECT_EQ(TerminalEndText(SIGKILL), u"コマンドを実行する前にシグナル SIGKILL で終了しました");
}

}  // namespace
}  // namespace velmora::platform::posix
