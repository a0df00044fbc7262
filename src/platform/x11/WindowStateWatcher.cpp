// Spawning the window-state watcher detached from the launcher.
#include "platform/x11/WindowStateWatcher.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <vector>

extern char** environ;

namespace velmora::platform::x11 {

namespace {

constexpr const char* kWatcherName = "velmora-winstate";

// The install folders, set by the build from GNUInstallDirs: the absolute libexec folder, and the
// way from the folder of the installed velmora to it.
#ifdef VELMORA_INSTALL_LIBEXECDIR
constexpr const char* kInstalledLibexec = VELMORA_INSTALL_LIBEXECDIR;
#else
constexpr const char* kInstalledLibexec = "";
#endif
#ifdef VELMORA_BINDIR_TO_LIBEXECDIR
constexpr const char* kBinToLibexec = VELMORA_BINDIR_TO_LIBEXECDIR;
#else
constexpr const char* kBinToLibexec = "../libexec";
#endif

// Only these codes change a window; 1 (normal) and anything else leave it as the program opens it.
bool NeedsWatcher(int32_t showWindow) {
  return showWindow == 3 || showWindow == 6;
}

// Owned by root or this user, and writable by no one else: nobody but the owner can put another
// program in its place.
bool Guarded(const struct stat& status) {
  return (status.st_uid == 0 || status.st_uid == ::geteuid()) &&
         (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The file a candidate names, with links resolved, when it and its folder are guarded; empty
// otherwise.
std::string SafeExecutable(const std::string& candidate) {
  std::error_code ec;
  const std::filesystem::path file = std::filesystem::canonical(candidate, ec);
  if (ec) return {};
  struct stat fileStatus {};
  struct stat folderStatus {};
  if (::stat(file.c_str(), &fileStatus) != 0 || !S_ISREG(fileStatus.st_mode) ||
      ::stat(file.parent_path().c_str(), &folderStatus) != 0) {
    return {};
  }
  if (!Guarded(fileStatus) || !Guarded(folderStatus) || ::access(file.c_str(), X_OK) != 0) {
    return {};
  }
  return file.string();
}

// Closes the spawn's resources on every way out.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

std::vector<std::string> WindowStateWatcherCandidates(const std::string& self,
                                                      const std::string& installedLibexec) {
  std::vector<std::string> candidates;
  auto add = [&candidates](const std::filesystem::path& path) {
    const std::string text = path.lexically_normal().string();
    if (std::find(candidates.begin(), candidates.end(), text) == candidates.end()) {
      candidates.push_back(text);
    }
  };
  const std::filesystem::path program(self);
  if (program.is_absolute() && program.has_parent_path()) {
    const std::filesystem::path folder = program.parent_path();
    add(folder / kWatcherName);
    if (*kBinToLibexec != '\0') add(folder / kBinToLibexec / kWatcherName);
  }
  const std::filesystem::path libexec(installedLibexec);
  if (libexec.is_absolute()) add(libexec / kWatcherName);
  return candidates;
}

std::string FindWindowStateWatcher(const std::vector<std::string>& candidates) {
  for (const std::string& candidate : candidates) {
    std::string file = SafeExecutable(candidate);
    if (!file.empty()) return file;
  }
  return {};
}

std::string WindowStateWatcherPath() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return FindWindowStateWatcher(
      WindowStateWatcherCandidates(ec ? std::string() : self.string(), kInstalledLibexec));
}

namespace {

// The watcher's command line and spawn settings, made before any fork.
class WatcherSpawn {
 public:
  WatcherSpawn(const std::string& executable, pid_t pid, const std::string& startupId,
               int32_t showWindow, int32_t timeoutMs)
      : arguments_{executable,
                   "--pid",
                   std::to_string(pid),
                   "--startup-id",
                   startupId,
                   "--show",
                   std::to_string(showWindow),
                   "--timeout-ms",
                   std::to_string(timeoutMs)} {
    for (std::string& argument : arguments_) argv_.push_back(argument.data());
    argv_.push_back(nullptr);
    for (int fd = 0; fd <= 2; ++fd) {
      posix_spawn_file_actions_addopen(&setup_.actions, fd, "/dev/null",
                                       fd == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    // Descriptors the launcher holds without close-on-exec (settings files, the display) stay
    // behind.
    posix_spawn_file_actions_addclosefrom_np(&setup_.actions, 3);
    posix_spawnattr_setflags(&setup_.attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&setup_.attributes, &signals);
    sigfillset(&signals);
    posix_spawnattr_setsigdefault(&setup_.attributes, &signals);
  }

  // The watcher's process id, or 0 when it could not be started.
  pid_t Spawn() {
    pid_t watcher = 0;
    if (posix_spawn(&watcher, argv_[0], &setup_.actions, &setup_.attributes, argv_.data(),
                    environ) != 0) {
      return 0;
    }
    return watcher;
  }

 private:
  std::vector<std::string> arguments_;
  std::vector<char*> argv_;
  SpawnSetup setup_;
};

// Whether there is a display server for the watcher to talk to: X11 or Wayland.
bool HaveDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

}  // namespace

pid_t SpawnWindowStateWatcher(const std::string& executable, pid_t pid,
                              const std::string& startupId, int32_t showWindow, int32_t timeoutMs) {
  if (!NeedsWatcher(showWindow) || pid <= 0 || executable.empty() || !HaveDisplay()) return 0;
  return WatcherSpawn(executable, pid, startupId, showWindow, timeoutMs).Spawn();
}

pid_t SpawnOrphanedWindowStateWatcher(const std::string& executable, pid_t pid,
                                      const std::string& startupId, int32_t showWindow,
                                      int32_t timeoutMs) {
  if (!NeedsWatcher(showWindow) || pid <= 0 || executable.empty() || !HaveDisplay()) return 0;
  WatcherSpawn spawn(executable, pid, startupId, showWindow, timeoutMs);
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return 0;
  // The go-between only spawns (everything was made before the fork), tells the id and ends.
  const pid_t middle = ::fork();
  if (middle == 0) {
    const pid_t watcher = spawn.Spawn();
    const ssize_t written = ::write(report[1], &watcher, sizeof watcher);
    ::_exit(written == sizeof watcher ? 0 : 1);
  }
  ::close(report[1]);
  pid_t watcher = 0;
  if (middle > 0) {
    ssize_t got = 0;
    do {
      got = ::read(report[0], &watcher, sizeof watcher);
    } while (got < 0 && errno == EINTR);
    if (got != sizeof watcher) watcher = 0;
    while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  ::close(report[0]);
  return watcher;
}

void LaunchWindowStateWatcher(pid_t pid, const std::string& startupId, int32_t showWindow) {
  if (!NeedsWatcher(showWindow)) return;
  SpawnOrphanedWindowStateWatcher(WindowStateWatcherPath(), pid, startupId, showWindow,
                                  kWindowWatchTimeoutMs);
}

}  // namespace velmora::platform::x11
