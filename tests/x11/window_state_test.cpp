// Window-state tests against a real X server (Xvfb) with a real window manager (openbox): the
// watcher finds the started program's window and only that one, and ends by itself.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "X11Session.h"
#include "platform/x11/WindowStateWatcher.h"
#include "platform/x11/WindowWatch.h"

namespace velmora::platform::x11 {
namespace {

constexpr const char* kWatcher = VELMORA_TEST_WINSTATE;
constexpr const char* kTestWindow = VELMORA_TEST_WINDOW;
constexpr uint32_t kNormalState = 1;
constexpr uint32_t kIconicState = 3;
// Guards against a hung child or window manager; the real work takes milliseconds.
constexpr int kGuardMs = 15000;

// A run of the test window program; ended and reaped when the test is done with it.
class TestWindow {
 public:
  TestWindow(std::vector<std::string> options, const std::string& startupId) {
    std::vector<std::string> argv = {kTestWindow};
    argv.insert(argv.end(), options.begin(), options.end());
    std::vector<std::string> environment = {startupId.empty() ? "DESKTOP_STARTUP_ID"
                                                              : "DESKTOP_STARTUP_ID=" + startupId};
    pid_ = test::SpawnProcess(argv, environment, &output_);
  }
  ~TestWindow() {
    test::KillAndReap(pid_);
    if (output_ >= 0) ::close(output_);
  }
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  pid_t pid() const { return pid_; }
  // The window id that the program prints once its window is mapped; 0 when none came.
  xcb_window_t Window() {
    if (window_ == 0 && output_ >= 0) {
      if (std::optional<std::string> line = test::ReadLine(output_, kGuardMs)) {
        window_ = static_cast<xcb_window_t>(std::strtoul(line->c_str(), nullptr, 10));
      }
    }
    return window_;
  }
  bool Running() {
    int status = 0;
    return ::waitpid(pid_, &status, WNOHANG) == 0;
  }

 private:
  pid_t pid_ = 0;
  int output_ = -1;
  xcb_window_t window_ = 0;
};

class WindowStateTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    skipReason_ = test::X11Session::MissingTools();
    if (!skipReason_.empty()) {
      skipReason_ = "not installed: " + skipReason_ + " (Debian packages xvfb, openbox)";
      return;
    }
    session_ = new test::X11Session;
    if (!session_->Start(&startError_)) return;
    reader_ = new test::WindowReader(session_->display());
  }
  static void TearDownTestSuite() {
    delete reader_;
    reader_ = nullptr;
    delete session_;
    session_ = nullptr;
  }
  void SetUp() override {
    if (!skipReason_.empty()) GTEST_SKIP() << skipReason_;
    ASSERT_TRUE(startError_.empty()) << startError_;
    ASSERT_TRUE(reader_->connected());
  }

  static std::string NewStartupId() {
    static int counter = 0;
    return "velmora-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) +
           "_TIME0";
  }

  // Runs the watcher for a program to its end; returns its exit code.
  static int RunWatcher(pid_t pid, const std::string& startupId, int32_t showWindow,
                        int32_t timeoutMs = kWindowWatchTimeoutMs) {
    pid_t watcher = SpawnWindowStateWatcher(kWatcher, pid, startupId, showWindow, timeoutMs);
    if (watcher == 0) return -2;
    std::optional<int> status = test::WaitForExit(watcher, kGuardMs);
    if (!status) test::KillAndReap(watcher);
    return test::ExitCode(status);
  }

  // The window has reached the state that the watcher asked for.
  static bool Reached(xcb_window_t window, int32_t showWindow) {
    return showWindow == 3 ? reader_->Maximized(window) : reader_->WmState(window) == kIconicState;
  }

  // Neither maximized nor iconified, and managed by the window manager.
  static bool Untouched(xcb_window_t window) {
    return !reader_->AnyMaximized(window) && reader_->WmState(window) == kNormalState;
  }

  // Maximizes a window of its own through the watcher and waits for it. The window manager
  // handles requests in the order the server received them, so whatever an earlier watcher sent
  // has been handled by then.
  static void Settle() {
    TestWindow marker({}, NewStartupId());
    xcb_window_t window = marker.Window();
    ASSERT_NE(window, 0u);
    ASSERT_EQ(RunWatcher(marker.pid(), "", 3), 0);
    ASSERT_TRUE(test::WaitUntil([&] { return reader_->Maximized(window); }, kGuardMs));
  }

  static inline std::string skipReason_;
  static inline std::string startError_;
  static inline test::X11Session* session_ = nullptr;
  static inline test::WindowReader* reader_ = nullptr;
};

// Ways in which a program's window is known to be its own.
struct MatchCase {
  const char* name;
  std::vector<std::string> windowOptions;
  bool withStartupId;
  bool windowBeforeWatcher;  // the window is open before the watcher starts
};

const MatchCase kMatchCases[] = {
    {"window already open", {}, true, true},
    {"window opens later", {"--delay-ms", "400"}, true, false},
    {"pid only", {"--delay-ms", "200"}, false, false},
    {"startup id only", {"--no-pid", "--delay-ms", "200"}, true, false},
    {"opened by a grandchild", {"--fork", "2", "--delay-ms", "200"}, false, false},
    // Neither _NET_WM_PID nor a startup id: the X server's record of the window's client.
    {"neither pid nor startup id", {"--no-pid", "--delay-ms", "200"}, false, false},
    {"neither, opened by a grandchild",
     {"--no-pid", "--fork", "2", "--delay-ms", "200"},
     false,
     false},
};

TEST_F(WindowStateTest, AppliesTheCodeToTheProgramsWindow) {
  for (int32_t showWindow : {3, 6}) {
    for (const MatchCase& c : kMatchCases) {
      SCOPED_TRACE(std::string(c.name) + ", code " + std::to_string(showWindow));
      const std::string startupId = c.withStartupId ? NewStartupId() : "";
      TestWindow program(c.windowOptions, startupId);
      ASSERT_GT(program.pid(), 0);
      xcb_window_t window = c.windowBeforeWatcher ? program.Window() : 0;
      pid_t watcher = SpawnWindowStateWatcher(kWatcher, program.pid(), startupId, showWindow,
                                              kWindowWatchTimeoutMs);
      ASSERT_GT(watcher, 0);
      if (window == 0) window = program.Window();
      ASSERT_NE(window, 0u);
      std::optional<int> status = test::WaitForExit(watcher, kGuardMs);
      if (!status) test::KillAndReap(watcher);
      EXPECT_EQ(test::ExitCode(status), static_cast<int>(WatchOutcome::kApplied));
      EXPECT_TRUE(test::WaitUntil([&] { return Reached(window, showWindow); }, kGuardMs));
      if (showWindow == 3) {
        EXPECT_EQ(reader_->WmState(window), kNormalState);
      } else {
        EXPECT_FALSE(reader_->AnyMaximized(window));
      }
    }
  }
}

TEST_F(WindowStateTest, LeavesAnotherProgramsWindowAlone) {
  struct Case {
    const char* name;
    std::vector<std::string> options;  // of both programs' windows
    bool withStartupIds;
  };
  const Case cases[] = {
      {"told by startup id and pid", {}, true},
      {"told by neither", {"--no-pid"}, false},
  };
  for (const Case& c : cases) {
    for (int32_t showWindow : {3, 6}) {
      SCOPED_TRACE(std::string(c.name) + ", code " + std::to_string(showWindow));
      // Both open at the same time; the other one even opens first.
      TestWindow other(c.options, c.withStartupIds ? NewStartupId() : "");
      const std::string startupId = c.withStartupIds ? NewStartupId() : "";
      std::vector<std::string> delayed = c.options;
      delayed.insert(delayed.end(), {"--delay-ms", "300"});
      TestWindow program(delayed, startupId);
      xcb_window_t otherWindow = other.Window();
      ASSERT_NE(otherWindow, 0u);
      ASSERT_EQ(RunWatcher(program.pid(), startupId, showWindow), 0);
      xcb_window_t window = program.Window();
      ASSERT_NE(window, 0u);
      ASSERT_TRUE(test::WaitUntil([&] { return Reached(window, showWindow); }, kGuardMs));
      // One request for one window: once it has been handled, the other window's state is final.
      EXPECT_TRUE(Untouched(otherWindow));
    }
  }
}

// A program of the X toolkit that sets neither _NET_WM_PID nor a startup id.
TEST_F(WindowStateTest, AppliesTheCodeToAnXmessageWindow) {
  const std::string xmessage = test::FindOnPath("xmessage");
  if (xmessage.empty()) GTEST_SKIP() << "not installed: xmessage (Debian package x11-utils)";
  for (int32_t showWindow : {3, 6}) {
    SCOPED_TRACE("code " + std::to_string(showWindow));
    const std::string title =
        "velmora xmessage " + std::to_string(::getpid()) + "-" + std::to_string(showWindow);
    // The C locale spares the test's output xmessage's warnings about missing font sets.
    pid_t program = test::SpawnProcess({xmessage, "-title", title, "-timeout", "60", "A message"},
                                       {"DESKTOP_STARTUP_ID", "LC_ALL=C"});
    ASSERT_GT(program, 0);
    std::unique_ptr<pid_t, void (*)(pid_t*)> endProgram(
        &program, [](pid_t* pid) { test::KillAndReap(*pid); });
    pid_t watcher =
        SpawnWindowStateWatcher(kWatcher, program, "", showWindow, kWindowWatchTimeoutMs);
    ASSERT_GT(watcher, 0);
    xcb_window_t window = 0;
    EXPECT_TRUE(
        test::WaitUntil([&] { return (window = reader_->FindClient(title)) != 0; }, kGuardMs));
    std::optional<int> status = test::WaitForExit(watcher, kGuardMs);
    if (!status) test::KillAndReap(watcher);
    EXPECT_EQ(test::ExitCode(status), static_cast<int>(WatchOutcome::kApplied));
    ASSERT_NE(window, 0u);
    EXPECT_FALSE(reader_->HasProperty(window, "_NET_WM_PID"));
    EXPECT_FALSE(reader_->HasProperty(window, "_NET_STARTUP_ID"));
    EXPECT_TRUE(test::WaitUntil([&] { return Reached(window, showWindow); }, kGuardMs));
  }
}

TEST_F(WindowStateTest, NormalChangesNothing) {
  const std::string startupId = NewStartupId();
  TestWindow program({}, startupId);
  xcb_window_t window = program.Window();
  ASSERT_NE(window, 0u);
  EXPECT_EQ(SpawnWindowStateWatcher(kWatcher, program.pid(), startupId, 1, 1000), 0);
  // The executable itself, if it is started with code 1 all the same.
  pid_t watcher = test::SpawnProcess(
      {kWatcher, "--pid", std::to_string(program.pid()), "--startup-id", startupId, "--show", "1"});
  EXPECT_EQ(test::ExitCode(test::WaitForExit(watcher, kGuardMs)),
            static_cast<int>(WatchOutcome::kNothingToDo));
  LaunchWindowStateWatcher(program.pid(), startupId, 1);
  Settle();
  EXPECT_TRUE(Untouched(window));
}

TEST_F(WindowStateTest, EndsAtTheTimeLimitWhenNoWindowComes) {
  const std::string startupId = NewStartupId();
  TestWindow program({"--no-window", "--lifetime-ms", "20000"}, startupId);
  TestWindow bystander({}, NewStartupId());
  xcb_window_t bystanderWindow = bystander.Window();
  ASSERT_NE(bystanderWindow, 0u);
  EXPECT_EQ(RunWatcher(program.pid(), startupId, 3, 300),
            static_cast<int>(WatchOutcome::kTimedOut));
  EXPECT_TRUE(program.Running()) << "the watcher must not touch the program itself";
  Settle();
  EXPECT_TRUE(Untouched(bystanderWindow));
}

TEST_F(WindowStateTest, LaunchFindsTheWatcherAndLeavesNothingBehind) {
  const std::string startupId = NewStartupId();
  TestWindow program({"--delay-ms", "200"}, startupId);
  // The watcher is never the launcher's child; as the subreaper here, this process gets it
  // back once its go-between has ended, and sees it end by itself with its work done.
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  LaunchWindowStateWatcher(program.pid(), startupId, 3);
  xcb_window_t window = program.Window();
  ASSERT_NE(window, 0u);
  EXPECT_TRUE(test::WaitUntil([&] { return reader_->Maximized(window); }, kGuardMs));

  std::vector<pid_t> watchers = test::ChildrenNamed("velmora-winstate");
  ASSERT_EQ(watchers.size(), 1u);
  EXPECT_EQ(test::ExitCode(test::WaitForExit(watchers[0], kGuardMs)),
            static_cast<int>(WatchOutcome::kApplied));
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

}  // namespace
}  // namespace velmora::platform::x11
