// Applying a started program's show-window code to its first window, through a detached watcher
// process (velmora-winstate) that waits on the X server so that the launcher can end at once.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::platform::x11 {

// How long the watcher waits for the program's first window.
inline constexpr int32_t kWindowWatchTimeoutMs = 10000;

// Starts the watcher for a program that has just been started and returns at once. startupId is
// the DESKTOP_STARTUP_ID handed to the program (may be empty). Nothing is started for a code
// that needs no change (1, normal), without a display, or when the watcher cannot be found.
void LaunchWindowStateWatcher(pid_t pid, const std::string& startupId, int32_t showWindow);

// The places the watcher is started from, in order, for the program at self: beside it; where
// the install puts it relative to the program's folder (a packaged or staged install); the
// installed libexec folder, installedLibexec. Never a path of the build tree: a build-tree path
// compiled into the program could be recreated by anyone when the tree lies under /tmp.
std::vector<std::string> WindowStateWatcherCandidates(const std::string& self,
                                                      const std::string& installedLibexec);

// The first candidate that is safe to run: a regular executable file that, like its folder, is
// owned by root or by this user and writable by no one else. Empty when there is none.
std::string FindWindowStateWatcher(const std::vector<std::string>& candidates);

// The watcher for the running program and this build's install folder; empty when none is safe.
std::string WindowStateWatcherPath();

// Starts the watcher with the executable and the time limit given, as a child of this process.
// Returns the watcher's process id, or 0 when none was started: nothing for a code that needs no
// change, or without DISPLAY and WAYLAND_DISPLAY. The watcher runs in a session of its own, with
// its standard streams on /dev/null and no other descriptor inherited.
pid_t SpawnWindowStateWatcher(const std::string& executable, pid_t pid,
                              const std::string& startupId, int32_t showWindow, int32_t timeoutMs);

// What LaunchWindowStateWatcher does: as SpawnWindowStateWatcher, but the watcher is never this
// process's child. A go-between process starts it and ends at once, so the watcher belongs to
// init (or the nearest subreaper): the launcher neither waits for it nor leaves a zombie behind,
// and may end at any time. Returns the watcher's process id, or 0.
pid_t SpawnOrphanedWindowStateWatcher(const std::string& executable, pid_t pid,
                                      const std::string& startupId, int32_t showWindow,
                                      int32_t timeoutMs);

}  // namespace velmora::platform::x11
