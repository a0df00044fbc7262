// The window-state watch of a Wayland session: through the compositor's foreign-toplevel
// protocol (zwlr_foreign_toplevel_manager_v1, wlroots compositors), find the started program's
// first new toplevel and ask for it to be maximized or minimized. The protocol names no process:
// a toplevel is the program's when its app id or title names one of the program's processes.
// Needs no X connection, so it never starts Xwayland; Xwayland windows are listed too.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::platform::wayland {

struct ToplevelRequest {
  // The names the program's processes go by now (the started one and its descendants); asked
  // again for each new toplevel, as the program may start others.
  std::function<std::vector<std::string>()> programNames;
  int32_t showWindow = 1;  // 3 maximizes, 6 minimizes
  int32_t timeoutMs = 10000;
  // How long the compositor is given to show that it took the state up.
  int32_t confirmMs = 2000;
};

enum class ToplevelOutcome {
  kApplied,     // the compositor reported the toplevel in the state asked for
  kNotTakenUp,  // asked, and the compositor left the toplevel as it was
  kTimedOut,    // no toplevel of the program appeared in time
  kNoProtocol,  // the compositor offers no foreign-toplevel protocol
  kNoDisplay,   // no Wayland compositor to talk to
};

// Connects to $WAYLAND_DISPLAY, waits and applies. Toplevels that were there before are never
// touched, nor new ones that name none of the program's processes.
ToplevelOutcome RunToplevelWatch(const ToplevelRequest& request);

// Whether the compositor of $WAYLAND_DISPLAY offers the foreign-toplevel protocol.
bool CompositorOffersToplevelState();

// Whether a toplevel of this app id and title is a program of one of these process names:
// the app id is the name, or its last dotted part (org.example.Name), letter case aside; or the
// title begins with the name as a word of its own ("less notes.txt", "xterm: ...").
bool ToplevelMatches(std::string_view appId, std::string_view title,
                     const std::vector<std::string>& names);

}  // namespace velmora::platform::wayland
