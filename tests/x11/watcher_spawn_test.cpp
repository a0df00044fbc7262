// Tests of starting the watcher (detached, nothing inherited) and of the watcher executable's
// behaviour when there is nothing to do or no X server; none of these needs a display.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "X11Session.h"
#include "platform/x11/WindowStateWatcher.h"
#include "platform/x11/WindowWatch.h"

namespace velmora::platform::x11 {
namespace {

// Both programs come from macros set outside this file. The probe takes the watcher's place where
// a test must see what was handed over; the real watcher runs only in the last test.
constexpr const char* kWatcher = VELMORA_TEST_WINSTATE;
constexpr const char* kProbe = VELMORA_TEST_PROBE;

// Sets or removes an environment variable for one test and puts the old value back.
class ScopedVariable {
 public:
  // Keeps the name as a bare pointer, so the string must outlive the object; the literals used
  // here do. A null value removes the variable, while "" sets it to empty.
  ScopedVariable(const char* name, const char* value) : name_(name) {
    // Copied before the change below, because setenv or unsetenv may invalidate the pointer that
    // getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedVariable() {
    // An empty old_ means the variable was not set before, so it is removed again rather than left
    // as an empty string.
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  // A copy would put the old value back a second time, possibly after a later change.
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(SpawnWindowStateWatcher, StartsNothingWhenThereIsNothingToApply) {
  // With a display set, a result of 0 below cannot come from a missing one.
  ScopedVariable display("DISPLAY", ":0");
  struct Case {
    const char* name;
    std::string executable;
    pid_t pid;
    int32_t showWindow;
  };
  // The first four rows have a usable program and pid, so only the show code can stop them. The
  // last three use 3 or 6, codes that do start a watcher in the tests below, so there the pid or
  // the path must be the reason.
  const Case cases[] = {
      {"normal", kProbe, 1234, 1},
      {"code 0", kProbe, 1234, 0},
      {"code 2", kProbe, 1234, 2},
      {"code 7", kProbe, 1234, 7},
      {"no process", kProbe, 0, 3},
      {"no executable", "", 1234, 3},
      {"executable missing", "/nonexistent/velmora-winstate", 1234, 6},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SpawnWindowStateWatcher(c.executable, c.pid, "id", c.showWindow, 100), 0) << c.name;
    EXPECT_EQ(SpawnOrphanedWindowStateWatcher(c.executable, c.pid, "id", c.showWindow, 100), 0)
        << c.name << ", orphaned";
  }
}

TEST(SpawnWindowStateWatcher, StartsNothingWithoutADisplay) {
  // The orphaned variant also starts a watcher when only WAYLAND_DISPLAY is set, so this test
  // would fail inside a Wayland session if the variable stayed.
  ScopedVariable wayland("WAYLAND_DISPLAY", nullptr);
  // The cast gives both list elements one type; a bare nullptr beside "" would not compile here.
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    ScopedVariable display("DISPLAY", value);
    EXPECT_EQ(SpawnWindowStateWatcher(kProbe, 1234, "id", 3, 100), 0)
        << (value ? "empty DISPLAY" : "no DISPLAY");
    EXPECT_EQ(SpawnOrphanedWindowStateWatcher(kProbe, 1234, "id", 3, 100), 0)
        << (value ? "empty DISPLAY" : "no DISPLAY") << ", orphaned";
  }
}

// A Wayland session without X11 still gets its watcher, and the launcher never becomes the
// watcher's parent: nothing is left for it to reap when it ends at once.
TEST(SpawnWindowStateWatcher, TheLaunchersWatcherIsNeverItsChild) {
  // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
  // pointer to a literal.
  char folderPattern[] = "/tmp/velmora-probe-XXXXXX";
  ASSERT_NE(::mkdtemp(folderPattern), nullptr);
  const std::filesystem::path folder = folderPattern;
  const std::filesystem::path report = folder / "report";
  ScopedVariable display("DISPLAY", nullptr);
  ScopedVariable wayland("WAYLAND_DISPLAY", "wayland-0");
  ScopedVariable out("VELMORA_PROBE_OUT", report.c_str());

  const pid_t watcher = SpawnOrphanedWindowStateWatcher(kProbe, 4321, "velmora-7", 3, 250);
  ASSERT_GT(watcher, 0);
  int status = 0;
  // Cleared so that the ECHILD checked below can only come from the waitpid call.
  errno = 0;
  // With WNOHANG a child still running would give 0 and an ended one its pid; only a process that
  // is not our child gives -1.
  EXPECT_EQ(::waitpid(watcher, &status, WNOHANG), -1) << "the watcher is this process's child";
  EXPECT_EQ(errno, ECHILD);
  // Asks for any child at all, so a go-between left unreaped shows up too. This relies on earlier
  // tests in the same process having reaped theirs.
  EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1) << "a child is left to reap";

  std::string text;
  // A process that is not our child cannot be waited for, so the report file is polled. Its last
  // line, usr2-default, marks it as complete.
  ASSERT_TRUE(test::WaitUntil(
      [&] {
        // Opened afresh on each poll: until the probe renames its report into place the open fails
        // and text stays empty.
        std::ifstream in(report);
        std::stringstream read;
        read << in.rdbuf();
        text = read.str();
        return text.find("usr2-default") != std::string::npos;
      },
      10000));
  EXPECT_EQ(text,
            "arg --pid\narg 4321\narg --startup-id\narg velmora-7\narg --show\narg 3\n"
            "arg --timeout-ms\narg 250\nown-session 1\n"
            "fd 0 /dev/null\nfd 1 /dev/null\nfd 2 /dev/null\n"
            "usr1-blocked 0\nusr2-default 1\n");
  std::filesystem::remove_all(folder);
}

TEST(SpawnWindowStateWatcher, DetachesAndInheritsOnlyNullStreams) {
  char folderPattern[] = "/tmp/velmora-probe-XXXXXX";
  ASSERT_NE(::mkdtemp(folderPattern), nullptr);
  const std::filesystem::path folder = folderPattern;
  const std::filesystem::path report = folder / "report";
  ScopedVariable display("DISPLAY", ":0");
  ScopedVariable out("VELMORA_PROBE_OUT", report.c_str());

  // What a launcher may hold when it starts the watcher: a descriptor without close-on-exec, a
  // blocked signal and an ignored one.
  const std::filesystem::path heldFile = folder / "held";
  // Opened without O_CLOEXEC, so it would survive an exec and add a fourth fd line to the report
  // unless the spawn closes it.
  int held = ::open(heldFile.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(held, 0);
  sigset_t usr1, previousMask;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  // A blocked signal stays blocked across fork and exec, so the probe would report usr1-blocked 1
  // if the spawn left the mask alone.
  pthread_sigmask(SIG_BLOCK, &usr1, &previousMask);
  struct sigaction ignore = {}, previousAction = {};
  // An ignored signal stays ignored across exec, whereas a handler would be reset to the default;
  // only SIG_IGN can show that the spawn resets it.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGUSR2, &ignore, &previousAction);

  pid_t watcher = SpawnWindowStateWatcher(kProbe, 4321, "velmora-42", 6, 250);

  // Mask and action are put back before the first assertion that could leave the test, so a
  // failure does not carry them into later tests.
  pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
  sigaction(SIGUSR2, &previousAction, nullptr);
  ::close(held);
  ASSERT_GT(watcher, 0);
  // This variant's watcher is our child, so its exit can be awaited. The probe renames the report
  // before it returns, so one read is enough afterwards.
  EXPECT_EQ(test::ExitCode(test::WaitForExit(watcher, 10000)), 0);

  std::ifstream in(report);
  std::stringstream text;
  text << in.rdbuf();
  // Compared as a whole, so an extra argument or descriptor fails the test as surely as a missing
  // one.
  const std::string expected =
      "arg --pid\narg 4321\narg --startup-id\narg velmora-42\narg --show\narg 6\n"
      "arg --timeout-ms\narg 250\nown-session 1\n"
      "fd 0 /dev/null\nfd 1 /dev/null\nfd 2 /dev/null\n"
      "usr1-blocked 0\nusr2-default 1\n";
  EXPECT_EQ(text.str(), expected);
  std::filesystem::remove_all(folder);
}

TEST(WatcherExecutable, EndsQuietlyWithoutWorkOrServer) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string display;  // "NAME" alone removes it
    int exitCode;
  };
  const int noDisplay = static_cast<int>(WatchOutcome::kNoDisplay);
  const int nothing = static_cast<int>(WatchOutcome::kNothingToDo);
  // Rows expecting kNothingToDo or 2 mostly run without DISPLAY, which shows that arguments and
  // show code are judged before the display is tried. "12x" checks that leading digits alone do
  // not pass as a pid.
  const Case cases[] = {
      {"no DISPLAY", {"--pid", "1", "--startup-id", "", "--show", "3"}, "DISPLAY", noDisplay},
      {"no server there",
       {"--pid", "1", "--startup-id", "x", "--show", "6", "--timeout-ms", "5000"},
       "DISPLAY=:64999",
       noDisplay},
      {"normal needs nothing", {"--pid", "1", "--show", "1"}, "DISPLAY", nothing},
      {"unknown code", {"--pid", "1", "--show", "2"}, "DISPLAY=:64999", nothing},
      {"no pid", {"--show", "3"}, "DISPLAY", 2},
      {"pid not a number", {"--pid", "12x", "--show", "3"}, "DISPLAY", 2},
      {"negative time", {"--pid", "1", "--show", "3", "--timeout-ms", "-1"}, "DISPLAY", 2},
      {"value missing", {"--pid", "1", "--show"}, "DISPLAY", 2},
      {"unknown option", {"--pid", "1", "--colour", "3"}, "DISPLAY", 2},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {kWatcher};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    pid_t pid = test::SpawnProcess(argv, {c.display});
    ASSERT_GT(pid, 0) << c.name;
    std::optional<int> status = test::WaitForExit(pid, 10000);
    // The status stays empty after the kill, so ExitCode gives -1, which matches no row: a hung
    // watcher fails its own case and the loop goes on.
    if (!status) test::KillAndReap(pid);
    EXPECT_EQ(test::ExitCode(status), c.exitCode) << c.name;
  }
}

}  // namespace
}  // namespace velmora::platform::x11
