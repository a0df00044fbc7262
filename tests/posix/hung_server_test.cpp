// The real velmora with its settings folder on a file system whose server stops answering: a
// FUSE file system of the tests' own (hang_fs) serves a folder and, on a signal, leaves every
// request unanswered. Under a private Xvfb, the dialog must show within start-up's deadline
// (plus a margin) with a notice, and OK must start the program and tell the user within the
// commit's deadline; once the server answers again, the file must be as it was. The checks are
// that nothing waited past its (generous) deadline, not speed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "posix/ProgramRun.h"
#include "support/TempDir.h"

extern char** environ;

namespace velmora::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using platform::posix::test_support::RunProgram;

// velmora's own deadlines (the README's "Settings on a networked home"), and what is allowed
// beyond them on a loaded machine.
constexpr auto kReadDeadline = 10s;
constexpr auto kCommitDeadline = 15s;
constexpr auto kMargin = 10s;

std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path == nullptr ? "/usr/bin:/bin" : path);
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::string candidate = folder + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// Starts a program with its output appended to log; -1 when it could not be started.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::string& log) {
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int error = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(),
                                  env.empty() ? environ : envp.data());
  ::posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
}

// Whether the child ended within most (it is reaped then).
bool Ended(pid_t pid, std::chrono::milliseconds most) {
  const auto until = Clock::now() + most;
  do {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(50ms);
  } while (Clock::now() < until);
  return false;
}

// Ends a child of this test by its pid: asked first, then killed.
void Stop(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  if (!Ended(pid, 5s)) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  pid = -1;
}

template <typename Ready>
bool WaitUntil(Clock::duration most, Ready&& ready) {
  const auto until = Clock::now() + most;
  do {
    if (ready()) return true;
    std::this_thread::sleep_for(100ms);
  } while (Clock::now() < until);
  return ready();
}

// Runs a tool found on PATH and gives its output.
std::string Tool(std::vector<std::string> args) {
  args[0] = FindProgram(args[0]);
  return RunProgram(args, 10s).output;
}

bool MountedAt(const fs::path& mountPoint) {
  std::ifstream info("/proc/self/mountinfo");
  const std::string needle = " " + mountPoint.string() + " ";
  for (std::string line; std::getline(info, line);) {
    if (line.find(needle) != std::string::npos && line.find("hang_fs") != std::string::npos) {
      return true;
    }
  }
  return false;
}

class HungServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string missing = Missing();
    if (!missing.empty()) {
      std::printf("left out, the hung-server test: %s\n", missing.c_str());
      GTEST_SKIP() << missing;
    }
    ASSERT_TRUE(StartDisplay()) << "Xvfb did not start";
    for (const fs::path& folder : {served_, config_, mountPoint_, runtime_, home_, bin_}) {
      fs::create_directories(folder);
      ::chmod(folder.c_str(), 0700);
    }
    test::WriteFileBytes(served_ / "VLM.INI", Ini());
    ::chmod((served_ / "VLM.INI").c_str(), 0600);
    // A copy of the program in a folder of another user's: not a portable copy, so its
    // settings go to XDG_CONFIG_HOME/velmora, the served folder.
    fs::copy_file(VELMORA_PROGRAM, bin_ / "velmora");
    ::chmod(bin_.c_str(), 0755);
    ASSERT_EQ(::chown(bin_.c_str(), 65534, 65534), 0);
    fs_ = Spawn({VELMORA_HANG_FS, served_.string(), mountPoint_.string()}, {}, Log());
    ASSERT_GT(fs_, 0);
    ASSERT_TRUE(WaitUntil(10s, [&] { return MountedAt(mountPoint_); })) << "hang_fs did not mount";
  }

  void TearDown() override {
    if (HasFailure() && fs::exists(Log())) std::printf("%s", test::ReadFileBytes(Log()).c_str());
    if (fs_ > 0) ::kill(fs_, SIGUSR2);  // answering again, so that every request ends
    Stop(velmora_);
    Stop(fs_);
    if (MountedAt(mountPoint_)) Tool({"fusermount3", "-u", "-z", mountPoint_.string()});
    Stop(xvfb_);
  }

  // What this machine lacks for the test; empty when nothing.
  static std::string Missing() {
    if (std::string(VELMORA_HANG_FS).empty()) return "hang_fs was not built (libfuse3-dev)";
    if (std::string(VELMORA_PROGRAM).empty()) return "velmora was not built (Qt)";
    if (::access("/dev/fuse", R_OK | W_OK) != 0) return "no /dev/fuse";
    for (const char* tool : {"fusermount3", "Xvfb", "xdotool", "xprop"}) {
      if (FindProgram(tool).empty()) return std::string("not installed: ") + tool;
    }
    if (::geteuid() != 0) return "not root (hang_fs mounts for root, velmora's folder is chowned)";
    return "";
  }

  // A private Xvfb on a display it chooses itself (so that tests run at once never share one):
  // it names the display on a pipe once it takes connections.
  bool StartDisplay() {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 1, Log().c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                       0600);
    ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
    ::posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
    const std::string xvfb = FindProgram("Xvfb");
    const char* argv[] = {xvfb.c_str(),   "-displayfd", "3",   "-screen", "0",
                          "1280x1024x24", "-nolisten",  "tcp", nullptr};
    const int error =
        ::posix_spawn(&xvfb_, xvfb.c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(ready[1]);
    if (error != 0) {
      xvfb_ = -1;
      ::close(ready[0]);
      return false;
    }
    std::string number;
    struct pollfd wait = {ready[0], POLLIN, 0};
    char chunk[16];
    while (number.find('\n') == std::string::npos && ::poll(&wait, 1, 10000) > 0) {
      const ssize_t n = ::read(ready[0], chunk, sizeof chunk);
      if (n <= 0) break;
      number.append(chunk, static_cast<size_t>(n));
    }
    ::close(ready[0]);
    if (number.find('\n') == std::string::npos) return false;
    display_ = ":" + number.substr(0, number.find('\n'));
    ::setenv("DISPLAY", display_.c_str(), 1);  // for xdotool and xprop
    return true;
  }

  std::string Log() const { return (dir_ / "log.txt").string(); }
  std::string Recorder() const { return test::HelperPath("record_args").string(); }
  std::string Ini() const {
    return "[" + Recorder() + "]\r\nCommandLine=" + Recorder() +
           " %1\r\nFileNames0=/docs/old.txt\r\nMaxRecentFiles=5\r\n";
  }

  void StartVelmora() {
    const char* path = std::getenv("PATH");
    velmora_ = Spawn({(bin_ / "velmora").string(), Recorder() + " %1"},
                     {"PATH=" + std::string(path == nullptr ? "/usr/bin:/bin" : path),
                      "DISPLAY=" + display_, "QT_QPA_PLATFORM=xcb", "LANG=C.UTF-8",
                      "HOME=" + home_.string(), "XDG_CONFIG_HOME=" + config_.string(),
                      "XDG_RUNTIME_DIR=" + runtime_.string(), "VELMORA_RECORD=" + argv_.string()},
                     Log());
    ASSERT_GT(velmora_, 0);
  }

  // The visible windows of velmora: the dialog, and the message box (modal) when one is open.
  struct Windows {
    std::string dialog, box;
  };
  Windows Shown() const {
    Windows shown;
    std::stringstream ids(Tool({"xdotool", "search", "--onlyvisible", "--name", "^Velmora$"}));
    for (std::string id; std::getline(ids, id);) {
      if (id.empty()) continue;
      const std::string state = Tool({"xprop", "-id", id, "_NET_WM_STATE"});
      (state.find("_NET_WM_STATE_MODAL") != std::string::npos ? shown.box : shown.dialog) = id;
    }
    return shown;
  }

  void Keys(const std::string& window, const std::vector<std::string>& keys) {
    Tool({"xdotool", "windowfocus", "--sync", window});
    std::this_thread::sleep_for(300ms);
    for (const std::string& key : keys) Tool({"xdotool", "key", "--clearmodifiers", key});
  }

  // Types the file and presses Enter, which is OK.
  void TypeFileAndPressOk(const std::string& dialog) {
    Keys(dialog, {"alt+f"});
    Tool({"xdotool", "type", "--delay", "20", "/docs/new.txt"});
    Tool({"xdotool", "key", "--clearmodifiers", "Return"});
  }

  // Once the server answers again: the program ends, and the served folder is as it was.
  void AnswerAndExpectTheFileAsItWas() {
    ::kill(fs_, SIGUSR2);
    EXPECT_TRUE(Ended(velmora_, std::chrono::duration_cast<std::chrono::milliseconds>(kMargin)))
        << "velmora did not end once the server answered again";
    velmora_ = -1;
    EXPECT_EQ(test::ReadFileBytes(served_ / "VLM.INI"), Ini()) << "the file was written over";
    for (const auto& entry : fs::directory_iterator(served_)) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "VLM.INI" || name == "VLM.INI.lock") << "left behind: " << name;
    }
  }

  bool Started() const {
    return fs::exists(argv_) &&
           test::ReadFileBytes(argv_) == Recorder() + '\0' + "/docs/new.txt" + '\0';
  }

  test::TempDir dir_;
  fs::path served_ = dir_ / "served";
  fs::path config_ = dir_ / "config";
  fs::path mountPoint_ = config_ / "velmora";
  fs::path runtime_ = dir_ / "runtime";
  fs::path home_ = dir_ / "home";
  fs::path bin_ = dir_ / "bin";
  fs::path argv_ = dir_ / "argv";
  std::string display_;
  pid_t xvfb_ = -1, fs_ = -1, velmora_ = -1;
};

TEST_F(HungServerTest, HungBeforeStartUpTheDialogShowsWithANoticeAndOkStartsAtOnce) {
  ::kill(fs_, SIGUSR1);
  const auto started = Clock::now();
  StartVelmora();
  Windows shown;
  ASSERT_TRUE(WaitUntil(kReadDeadline + kMargin, [&] {
    shown = Shown();
    return !shown.dialog.empty();
  })) << "no dialog within start-up's deadline and the margin";
  EXPECT_LT(Clock::now() - started, kReadDeadline + kMargin);
  // The notice that the settings could not be read, over the dialog.
  ASSERT_TRUE(WaitUntil(kMargin, [&] { return !(shown = Shown()).box.empty(); }))
      << "no notice with the dialog";
  Keys(shown.box, {"Return"});
  ASSERT_TRUE(WaitUntil(kMargin, [&] { return Shown().box.empty(); }));

  // The store gave up at start-up: OK starts the program and says at once that nothing was
  // stored, without another wait.
  const auto pressed = Clock::now();
  TypeFileAndPressOk(shown.dialog);
  EXPECT_TRUE(WaitUntil(kMargin, [&] { return Started(); })) << "the program was not started";
  ASSERT_TRUE(WaitUntil(kMargin, [&] { return !(shown = Shown()).box.empty(); }))
      << "the user was not told that the settings were not stored";
  EXPECT_LT(Clock::now() - pressed, kMargin);
  Keys(shown.box, {"Return"});
  EXPECT_TRUE(WaitUntil(kMargin, [&] { return Shown().dialog.empty(); })) << "the dialog stayed";
  AnswerAndExpectTheFileAsItWas();
}

TEST_F(HungServerTest, HungBetweenStartUpAndOkTheProgramStartsAndOkReturnsAtItsDeadline) {
  StartVelmora();
  Windows shown;
  ASSERT_TRUE(
      WaitUntil(kReadDeadline + kMargin, [&] { return !(shown = Shown()).dialog.empty(); }));
  // hang_fs is a FUSE client whose locks stay on this machine: the dialog says so once.
  if (WaitUntil(kMargin, [&] { return !(shown = Shown()).box.empty(); })) {
    Keys(shown.box, {"Return"});
    ASSERT_TRUE(WaitUntil(kMargin, [&] { return Shown().box.empty(); }));
  }

  ::kill(fs_, SIGUSR1);
  const auto pressed = Clock::now();
  TypeFileAndPressOk(shown.dialog);
  // The start comes before the commit and never waits on the file.
  EXPECT_TRUE(WaitUntil(kMargin, [&] { return Started(); }))
      << "the program was not started before the commit's deadline";
  ASSERT_TRUE(WaitUntil(kCommitDeadline + kMargin, [&] { return !(shown = Shown()).box.empty(); }))
      << "OK did not tell the user within the commit's deadline";
  EXPECT_LT(Clock::now() - pressed, kCommitDeadline + kMargin);
  EXPECT_TRUE(Started());
  Keys(shown.box, {"Return"});
  EXPECT_TRUE(WaitUntil(kMargin, [&] { return Shown().dialog.empty(); })) << "the dialog stayed";
  AnswerAndExpectTheFileAsItWas();
}

}  // namespace
}  // namespace velmora::test
