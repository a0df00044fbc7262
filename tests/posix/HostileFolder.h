// A settings folder to put into hostile states: its paths, another process holding a lock, a
// tiny full tmpfs, a read-only bind mount, another user to act as. What a case started or
// mounted is undone when the folder goes.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/TempDir.h"

extern char** environ;

namespace velmora::platform::posix::test_support {

constexpr uid_t kOtherUser = 65534;

inline bool IsRoot() {
  return ::geteuid() == 0;
}

// The command that runs what follows it as user (and its group, no other groups); none for 0.
inline std::vector<std::string> AsUser(uid_t user) {
  if (user == 0) return {};
  return {"/usr/bin/setpriv", "--reuid=" + std::to_string(user), "--regid=" + std::to_string(user),
          "--clear-groups"};
}

struct HostileFolder {
  test::TempDir dir;
  std::filesystem::path folder = dir / "cfg";
  std::string file = (folder / "VLM.INI").string();
  std::string lock = file + ".lock";
  uid_t user = 0;  // the user the case acts as; 0: this process's
  std::vector<pid_t> holders;
  std::vector<std::string> mounts;

  HostileFolder() {
    std::filesystem::create_directory(folder);
    ::chmod(dir.path().c_str(), 0755);  // other users reach the folder
  }
  ~HostileFolder() {
    for (pid_t pid : holders) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    for (auto it = mounts.rbegin(); it != mounts.rend(); ++it) ::umount2(it->c_str(), MNT_DETACH);
  }
  HostileFolder(const HostileFolder&) = delete;
  HostileFolder& operator=(const HostileFolder&) = delete;

  // A process of its own holding path's lock until the case ends; false when it did not start.
  bool Hold(const std::string& path) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::string helper = test::HelperPath("store_lock_holder").string();
    std::string seconds = "30";
    std::string target = path;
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

  // The folder becomes a 64 KB tmpfs holding the file's old bytes and a filler that takes the
  // rest. Returns why it cannot be done here, or "".
  std::string FillUp(const std::string& old) {
    if (!IsRoot()) return "needs root to mount a small tmpfs";
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0) {
      return "mount failed";
    }
    mounts.push_back(folder.string());
    test::WriteFileBytes(file, old);
    const int fd = ::open((folder / "filler").c_str(), O_WRONLY | O_CREAT, 0644);
    const std::string block(4096, 'f');
    while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
    return "";
  }

  // The folder, as it stands, becomes a read-only bind mount of itself. Returns why it cannot be
  // done here, or "".
  std::string MakeReadOnly() {
    if (!IsRoot()) return "needs root to mount";
    if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      return "bind mount failed";
    }
    mounts.push_back(folder.string());
    if (::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
      return "read-only remount failed";
    }
    return "";
  }
};

}  // namespace velmora::platform::posix::test_support
