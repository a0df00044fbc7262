// Spawning the window-state watcher detached from the launcher.
#include "platform/x11/WindowStateWatcher.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <vector>

extern char** environ;

namespace velmora::platform::x11 {

namespace {

constexpr const char* kWatcherName = "velmora-winstate";

// Only these codes change a window; 1 (normal) and anything else leave it as the program opens it.
bool NeedsWatcher(int32_t showWindow) {
  return showWindow == 3 || showWindow == 6;
}

bool IsExecutable(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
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

std::string WindowStateWatcherPath() {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    std::filesystem::path beside = self.parent_path() / kWatcherName;
    if (IsExecutable(beside)) return beside.string();
  }
#ifdef VELMORA_WINSTATE_BUILD_PATH
  if (IsExecutable(VELMORA_WINSTATE_BUILD_PATH)) return VELMORA_WINSTATE_BUILD_PATH;
#endif
  return {};
}

pid_t SpawnWindowStateWatcher(const std::string& executable, pid_t pid,
                              const std::string& startupId, int32_t showWindow, int32_t timeoutMs) {
  if (!NeedsWatcher(showWindow) || pid <= 0 || executable.empty()) return 0;
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') return 0;

  std::vector<std::string> arguments = {executable,
                                        "--pid",
                                        std::to_string(pid),
                                        "--startup-id",
                                        startupId,
                                        "--show",
                                        std::to_string(showWindow),
                                        "--timeout-ms",
                                        std::to_string(timeoutMs)};
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  SpawnSetup setup;
  for (int fd = 0; fd <= 2; ++fd) {
    posix_spawn_file_actions_addopen(&setup.actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY,
                                     0);
  }
  // Descriptors the launcher holds without close-on-exec (settings files, the display) stay
  // behind.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
  posix_spawnattr_setflags(&setup.attributes,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  sigset_t signals;
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&setup.attributes, &signals);
  sigfillset(&signals);
  posix_spawnattr_setsigdefault(&setup.attributes, &signals);

  pid_t watcher = 0;
  if (posix_spawn(&watcher, executable.c_str(), &setup.actions, &setup.attributes, argv.data(),
                  environ) != 0) {
    return 0;
  }
  return watcher;
}

void LaunchWindowStateWatcher(pid_t pid, const std::string& startupId, int32_t showWindow) {
  if (!NeedsWatcher(showWindow)) return;
  SpawnWindowStateWatcher(WindowStateWatcherPath(), pid, startupId, showWindow,
                          kWindowWatchTimeoutMs);
}

}  // namespace velmora::platform::x11
