// One OK of the launcher over the real store in hostile file-system states: the program starts
// all the same, the user is told when the settings could not be saved (and why), nothing hangs,
// and the file and everything around it are as they were (or hold the new history where the
// save could be made).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "posix/ProgramRun.h"
#include "support/TempDir.h"

namespace velmora::platform::posix {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::WriteFileBytes;
using test_support::RunProgram;

constexpr uid_t kOtherUser = 65534;
const std::string kOld = "[ED]\r\nFileNames0=old.txt\r\n";
const std::string kSaveFailed = "message=設定を保存できませんでした。\\n";

struct Env {
  test::TempDir dir;
  fs::path folder = dir / "cfg";
  std::string file = (folder / "VLM.INI").string();
  std::string lock = file + ".lock";
  uid_t user = 0;
  std::vector<pid_t> holders;
  std::vector<std::string> mounts;

  Env() {
    fs::create_directory(folder);
    ::chmod(dir.path().c_str(), 0755);
  }
  ~Env() {
    for (pid_t pid : holders) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    for (auto it = mounts.rbegin(); it != mounts.rend(); ++it) ::umount2(it->c_str(), MNT_DETACH);
  }
  // Another process holding the lock of path until the case ends.
  bool Hold(const std::string& path) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::string helper = test::HelperPath("store_lock_holder").string();
    std::string seconds = "30", target = path;
    char* argv[] = {helper.data(), target.data(), seconds.data(), nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    char ready[8] = {};
    const bool locked = spawned == 0 && ::read(out[0], ready, sizeof ready) > 0;
    ::close(out[0]);
    if (spawned == 0) holders.push_back(pid);
    return locked;
  }
};

bool Root() {
  return ::geteuid() == 0;
}

struct Case {
  const char* name;
  std::function<std::string(Env&)> setup;  // why the case cannot run here, or ""
  const char* reason;                      // the second line of the message; nullptr: none
  bool saved;                              // the file then holds the new file at its top
};

std::string WriteOld(Env& e) {
  WriteFileBytes(e.file, kOld);
  return "";
}

const Case kCases[] = {
    {"a plain folder", WriteOld, nullptr, true},
    {"a symlink at the file",
     [](Env& e) {
       WriteFileBytes(e.dir / "target.ini", kOld);
       fs::create_symlink(e.dir / "target.ini", e.file);
       return std::string();
     },
     "設定ファイルかそのロック ファイルの場所に、普通のファイルでないものがあります。", false},
    {"a fifo at the file",
     [](Env& e) { return ::mkfifo(e.file.c_str(), 0644) == 0 ? "" : "mkfifo failed"; },
     "設定ファイルかそのロック ファイルの場所に、普通のファイルでないものがあります。", false},
    {"a directory at the lock",
     [](Env& e) {
       WriteOld(e);
       return fs::create_directory(e.lock) ? "" : "mkdir failed";
     },
     "設定ファイルかそのロック ファイルの場所に、普通のファイルでないものがあります。", false},
    {"/dev/zero at the lock",
     [](Env& e) {
       WriteOld(e);
       fs::create_symlink("/dev/zero", e.lock);
       return std::string();
     },
     "設定ファイルかそのロック ファイルの場所に、普通のファイルでないものがあります。", false},
    {"another process holds the lock",
     [](Env& e) {
       WriteOld(e);
       return e.Hold(e.lock) ? "" : "the lock holder did not start";
     },
     "ほかのプログラムが設定ファイルを使用中のまま、待ち時間が過ぎました。", false},
    {"another user's directory named like a temporary file",
     [](Env& e) {
       WriteOld(e);
       fs::create_directory(e.folder / "VLM.INI.tmp~");
       ::chown((e.folder / "VLM.INI.tmp~").c_str(), kOtherUser, kOtherUser);
       return std::string();
     },
     nullptr, true},
    {"a read-only file",
     [](Env& e) {
       WriteOld(e);
       ::chmod(e.file.c_str(), 0444);
       return std::string();
     },
     "設定ファイルかそのフォルダーに書き込む権限がありません。", false},
    {"another user's folder and file",
     [](Env& e) {
       if (!Root()) return std::string("needs root to act as another user");
       WriteOld(e);
       e.user = kOtherUser;
       return std::string();
     },
     "設定ファイルかそのフォルダーに書き込む権限がありません。", false},
    {"a full disk",
     [](Env& e) {
       if (!Root()) return std::string("needs root to mount a small tmpfs");
       if (::mount("tmpfs", e.folder.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0) {
         return std::string("mount failed");
       }
       e.mounts.push_back(e.folder.string());
       WriteOld(e);
       const int fd = ::open((e.folder / "filler").c_str(), O_WRONLY | O_CREAT, 0644);
       const std::string block(4096, 'f');
       while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0) {
       }
       ::close(fd);
       return std::string();
     },
     "ディスクに空きがありません。", false},
    {"a read-only file system",
     [](Env& e) {
       if (!Root()) return std::string("needs root to mount");
       WriteOld(e);
       if (::mount(e.folder.c_str(), e.folder.c_str(), nullptr, MS_BIND, nullptr) != 0) {
         return std::string("bind mount failed");
       }
       e.mounts.push_back(e.folder.string());
       if (::mount(nullptr, e.folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) !=
           0) {
         return std::string("read-only remount failed");
       }
       return std::string();
     },
     "設定ファイルのある場所は読み取り専用です。", false},
};

TEST(LauncherHostile, OKStartsTellsWhatWasNotSavedAndNeverHangs) {
  int ran = 0;
  for (const Case& c : kCases) {
    Env env;
    const std::string skip = c.setup(env);
    if (!skip.empty()) {
      std::cout << "skipped: " << c.name << ": " << skip << "\n";
      continue;
    }
    ++ran;
    const std::string before = fs::is_regular_file(fs::symlink_status(env.file)) ||
                                       fs::is_symlink(fs::symlink_status(env.file))
                                   ? ReadFileBytes(env.file)
                                   : std::string();
    const std::string newFile = "/home/u/new report.txt";
    std::vector<std::string> args;
    if (env.user != 0) {
      args = {"/usr/bin/setpriv", "--reuid=" + std::to_string(env.user),
              "--regid=" + std::to_string(env.user), "--clear-groups"};
    }
    args.insert(args.end(), {test::HelperPath("launcher_probe").string(), env.folder.string(),
                             "ED %1", newFile});
    const auto run = RunProgram(args, std::chrono::seconds(20));
    ASSERT_TRUE(run.finished) << c.name << ": OK hung";
    EXPECT_NE(run.output.find("started=1\n"), std::string::npos) << c.name << ": " << run.output;
    EXPECT_NE(run.output.find("ended=1\n"), std::string::npos) << c.name << ": " << run.output;
    if (c.reason == nullptr) {
      EXPECT_EQ(run.output.find("message="), std::string::npos) << c.name << ": " << run.output;
    } else {
      EXPECT_NE(run.output.find(kSaveFailed + c.reason + "\\n"), std::string::npos)
          << c.name << ": " << run.output;
    }
    if (c.saved) {
      EXPECT_NE(ReadFileBytes(env.file).find("FileNames0=" + newFile + "\r\n"), std::string::npos)
          << c.name;
    } else if (!before.empty()) {
      EXPECT_EQ(ReadFileBytes(env.file), before) << c.name << ": the file changed";
    }
  }
  EXPECT_GE(ran, 8);
}

}  // namespace
}  // namespace velmora::platform::posix
