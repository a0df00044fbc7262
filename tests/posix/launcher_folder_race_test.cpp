// A race an attacker runs against the launcher: the victim's configuration folder lies in a folder
// that everybody may write, and another user swaps it, as fast as it can, for a symlink to its own
// settings or for its own folder, while the victim's launcher runs OK after OK for a minute
// (VELMORA_FLIP_SECONDS). Only the victim's own file is ever read or written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "posix/LauncherWorld.h"

namespace velmora::platform::posix {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test_support::IsRoot;
using test_support::kEvil;
using test_support::kMine;
using test_support::kNewFile;
using test_support::Seen;
using test_support::World;

// The attacker's process (folder_flipper as another user); stopped, and waited for, at the end.
struct Flipper {
  pid_t pid = -1;
  bool ready = false;
  Flipper(const std::vector<std::string>& args) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    char line[8] = {};
    ready = pid > 0 && ::read(out[0], line, sizeof line) > 0;
    ::close(out[0]);
  }
  ~Flipper() { Stop(); }
  Flipper(const Flipper&) = delete;
  Flipper& operator=(const Flipper&) = delete;
  // Stops it; false when it had already ended (it found the folder gone: it lost a race).
  bool Stop() {
    if (pid <= 0) return false;
    const bool alive = ::kill(pid, SIGTERM) == 0;
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
    return alive && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
};

std::chrono::seconds FlipDuration() {
  const char* seconds = std::getenv("VELMORA_FLIP_SECONDS");
  return std::chrono::seconds(seconds != nullptr ? std::atoi(seconds) : 60);
}

TEST(LauncherFolder, AFolderFlippedDuringOKNeverLeadsToAnotherUsersFile) {
  if (!IsRoot()) GTEST_SKIP() << "needs root to act as two users";
  // The victim's configuration folder in a folder that everybody may write (no sticky bit): the
  // attacker swaps it, as fast as it can, for a symlink to its own settings or for its own folder.
  World w;
  const fs::path shared = w.dir / "shared";
  const uid_t attacker = test_support::kOtherUser;
  w.Folder(shared, 0, 0777);
  w.Folder(shared / "velmora", w.user, 0700);
  w.File(shared / "velmora/VLM.INI", kMine, w.user, 0600);
  w.Folder(shared / "evil", attacker, 0777);
  w.File(shared / "evil/VLM.INI", kEvil, attacker, 0666);
  w.env = {"XDG_CONFIG_HOME=" + shared.string()};

  std::vector<std::string> args = test_support::AsUser(attacker);
  args.insert(args.end(), {test::HelperPath("folder_flipper").string(), shared.string(), "velmora",
                           (shared / "evil").string()});
  Flipper flipper(args);
  ASSERT_TRUE(flipper.ready) << "the attacker did not start";
  const auto end = std::chrono::steady_clock::now() + FlipDuration();
  int runs = 0, own = 0;
  while (std::chrono::steady_clock::now() < end) {
    const Seen s = w.Run();
    ++runs;
    ASSERT_TRUE(s.finished) << "run " << runs << " hung";
    ASSERT_TRUE(s.Started()) << s.output;
    for (const std::string& entry : s.history) {
      ASSERT_EQ(entry.find("attacker"), std::string::npos) << "run " << runs << " read " << entry;
    }
    if (!s.history.empty()) ++own;
  }
  EXPECT_TRUE(flipper.Stop()) << "the attacker's loop broke off";
  std::cout << runs << " runs, " << own << " with the user's own folder, the rest refused\n";
  EXPECT_GT(runs, 0);
  EXPECT_EQ(ReadFileBytes(shared / "evil/VLM.INI"), kEvil) << "the attacker's file was written";
  EXPECT_EQ(std::distance(fs::directory_iterator(shared / "evil"), fs::directory_iterator()), 1)
      << "something was made in the attacker's folder";
  const std::string mine = ReadFileBytes(shared / "velmora/VLM.INI");
  EXPECT_EQ(mine.find("attacker"), std::string::npos) << mine;
  EXPECT_NE(mine.find("FileNames0=" + kNewFile + "\r\n"), std::string::npos) << mine;
}

}  // namespace
}  // namespace velmora::platform::posix
