// The watcher's work: wait on the X server for the first top-level window of a started program
// and ask the window manager to show it maximized or minimized.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace velmora::platform::x11 {

struct WatchRequest {
  pid_t pid = 0;           // the started process; its descendants count as the program too
  std::string startupId;   // DESKTOP_STARTUP_ID handed to the program; empty: match by pid only
  int32_t showWindow = 1;  // 3 maximizes, 6 minimizes, anything else changes nothing
  int32_t timeoutMs = 10000;
};

// Also the watcher's exit status.
enum class WatchOutcome : int {
  kApplied = 0,       // the program's window shows the state asked for
  kNothingToDo = 10,  // a code that changes nothing
  kTimedOut = 11,     // no window of the program appeared in time
  kNoDisplay = 12,    // no X server to talk to
  kNotTakenUp = 13,   // asked for, and the window manager left the window as it was
  // Of the watcher program in a Wayland session:
  kNotHere = 14,  // no way to apply it on this session (no protocol, no Xwayland running)
};

// Connects to $DISPLAY, waits and applies; never touches a window that is not the program's.
WatchOutcome RunWindowWatch(const WatchRequest& request);

}  // namespace velmora::platform::x11
