// Where velmora starts the watcher from: beside itself, or where the install puts it; never from
// a path of the build tree, and never a file that someone else could have put there. The
// locator helper stands in for velmora, copied into the layouts of the tests.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "X11Session.h"
#include "platform/x11/WindowStateWatcher.h"
#include "platform/x11/WindowWatch.h"

namespace velmora::platform::x11 {
namespace {

namespace fs = std::filesystem;

constexpr const char* kWatcher = VELMORA_TEST_WINSTATE;
constexpr const char* kLocator = VELMORA_TEST_LOCATOR;
constexpr const char* kBuildTree = VELMORA_TEST_BUILD_TREE;
constexpr const char* kOldWatcherPath = VELMORA_TEST_OLD_WATCHER_PATH;
// The real watcher, started without an X server, ends with this status.
const std::string kRealWatcherRan =
    "started " + std::to_string(static_cast<int>(WatchOutcome::kNoDisplay));

class WatcherLocationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/velmora-locate-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = fs::canonical(pattern);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // Copies a program to a place under the test's folder, making the folders on the way (0755).
  fs::path Place(const fs::path& from, const fs::path& to, fs::perms mode = fs::perms(0755)) {
    const fs::path target = root_ / to;
    fs::create_directories(target.parent_path());
    for (fs::path folder = target.parent_path(); folder != root_; folder = folder.parent_path()) {
      fs::permissions(folder, fs::perms(0755));
    }
    fs::copy_file(from, target, fs::copy_options::overwrite_existing);
    fs::permissions(target, mode);
    return target;
  }

  // Runs the locator at program with DISPLAY on a server that does not exist, so that a real
  // watcher ends at once; returns its output lines.
  static std::vector<std::string> RunLocator(const fs::path& program, bool launch) {
    std::vector<std::string> argv = {program.string()};
    if (launch) argv.insert(argv.end(), {"--launch", "6"});
    int output = -1;
    pid_t pid = test::SpawnProcess(argv, {"DISPLAY=:64999"}, &output);
    std::vector<std::string> lines;
    if (pid <= 0) return lines;
    while (std::optional<std::string> line = test::ReadLine(output, 15000)) lines.push_back(*line);
    ::close(output);
    if (!test::WaitForExit(pid, 15000)) test::KillAndReap(pid);
    return lines;
  }

  fs::path root_;
};

TEST_F(WatcherLocationTest, FindsTheWatcherBesideTheProgramOrWhereTheInstallPutsIt) {
  struct Case {
    const char* name;
    const char* program;                // where the stand-in for velmora lies
    std::vector<const char*> watchers;  // where copies of the real watcher lie
    const char* found;                  // the one started; nullptr: none
    fs::perms watcherMode = fs::perms(0755);
    const char* chmodFolder = nullptr;  // a folder made writable by everyone
  };
  const Case cases[] = {
      {"beside the program", "a/velmora", {"a/velmora-winstate"}, "a/velmora-winstate"},
      {"installed layout",
       "p/bin/velmora",
       {"p/libexec/velmora-winstate"},
       "p/libexec/velmora-winstate"},
      {"beside comes first",
       "p/bin/velmora",
       {"p/libexec/velmora-winstate", "p/bin/velmora-winstate"},
       "p/bin/velmora-winstate"},
      {"nowhere", "a/velmora", {"b/velmora-winstate", "a/libexec/velmora-winstate"}, nullptr},
      {"not executable", "a/velmora", {"a/velmora-winstate"}, nullptr, fs::perms(0644)},
      {"writable by others", "a/velmora", {"a/velmora-winstate"}, nullptr, fs::perms(0757)},
      {"writable by the group", "a/velmora", {"a/velmora-winstate"}, nullptr, fs::perms(0775)},
      {"in a folder everyone can write",
       "p/bin/velmora",
       {"p/libexec/velmora-winstate"},
       nullptr,
       fs::perms(0755),
       "p/libexec"},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path base = std::to_string(++index);  // a layout of its own for each case
    const fs::path program = Place(kLocator, base / c.program);
    for (const char* watcher : c.watchers) Place(kWatcher, base / watcher, c.watcherMode);
    if (c.chmodFolder) fs::permissions(root_ / base / c.chmodFolder, fs::perms(0777));
    const std::vector<std::string> lines = RunLocator(program, true);
    ASSERT_FALSE(lines.empty());
    if (c.found) {
      EXPECT_EQ(lines[0], "path " + (root_ / base / c.found).string());
      EXPECT_EQ(lines, (std::vector<std::string>{lines[0], kRealWatcherRan}));
    } else {
      EXPECT_EQ(lines, std::vector<std::string>{"path "}) << "nothing is started";
    }
  }
}

TEST_F(WatcherLocationTest, FollowsALinkToAGuardedWatcher) {
  const fs::path real = Place(kWatcher, "opt/velmora-winstate");
  const fs::path program = Place(kLocator, "a/velmora");
  fs::create_symlink(real, root_ / "a/velmora-winstate");
  EXPECT_EQ(RunLocator(program, true),
            (std::vector<std::string>{"path " + real.string(), kRealWatcherRan}));
}

TEST_F(WatcherLocationTest, AWatcherOfAnotherUserIsNotStarted) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  const fs::path program = Place(kLocator, "a/velmora");
  const fs::path watcher = Place(kWatcher, "a/velmora-winstate");
  ASSERT_EQ(::chown(watcher.c_str(), 65534, 65534), 0);
  EXPECT_EQ(RunLocator(program, true), std::vector<std::string>{"path "});
  // The same file given back is started: only its owner made the difference.
  ASSERT_EQ(::chown(watcher.c_str(), 0, 0), 0);
  EXPECT_EQ(RunLocator(program, true),
            (std::vector<std::string>{"path " + watcher.string(), kRealWatcherRan}));
}

TEST_F(WatcherLocationTest, FindsTheWatcherInTheInstalledLibexecFolder) {
  const fs::path libexec = root_ / "usr/libexec";
  const std::vector<std::string> candidates =
      WindowStateWatcherCandidates((root_ / "elsewhere/velmora").string(), libexec.string());
  EXPECT_EQ(FindWindowStateWatcher(candidates), "") << "not installed yet";
  const fs::path watcher = Place(kWatcher, "usr/libexec/velmora-winstate");
  EXPECT_EQ(FindWindowStateWatcher(candidates), watcher.string());
  // A relative or empty install folder names no place.
  EXPECT_EQ(WindowStateWatcherCandidates("", "libexec"), std::vector<std::string>{});
}

TEST_F(WatcherLocationTest, APlantedWatcherAtTheOldBuildTreePathIsNeverRun) {
  // The path older builds compiled into the program: anyone who can recreate it (a build tree
  // under /tmp) would get their program run as the user.
  const fs::path planted = kOldWatcherPath;
  const fs::path canary = root_ / "canary";
  ASSERT_TRUE(fs::is_directory(planted.parent_path()));
  {
    std::ofstream script(planted, std::ios::trunc);
    script << "#!/bin/sh\ntouch '" << canary.string() << "'\n";
  }
  fs::permissions(planted, fs::perms(0755));
  // Planted right: run by hand, it leaves the canary.
  pid_t check = test::SpawnProcess({planted.string()});
  ASSERT_EQ(test::ExitCode(test::WaitForExit(check, 15000)), 0);
  ASSERT_TRUE(fs::exists(canary));
  fs::remove(canary);

  // velmora in an install without the watcher, and velmora at the top of the build tree with
  // the watcher removed from beside it.
  const fs::path installed = Place(kLocator, "usr/bin/velmora");
  const std::vector<std::string> lines = RunLocator(installed, true);
  fs::remove(planted);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0], "path " + planted.string());
  EXPECT_FALSE(fs::exists(canary)) << "the planted program ran";
  for (const std::string& candidate :
       WindowStateWatcherCandidates((fs::path(kBuildTree) / "velmora").string(), "")) {
    EXPECT_NE(candidate, planted.string());
  }
}

}  // namespace
}  // namespace velmora::platform::x11
