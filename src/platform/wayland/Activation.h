// A focus token for a program started from the dialog (xdg-activation-v1): compositors with
// focus-stealing prevention (GNOME, KDE) bring the new program's window to the front when it
// hands the token back, found in XDG_ACTIVATION_TOKEN.
#pragma once

#include <cstdint>
#include <string>

struct wl_display;
struct wl_seat;
struct wl_surface;

namespace velmora::platform::wayland {

// Asks the compositor of display for a token tied to the user's input of this serial on seat
// and to the surface that had it, for the program with this app id. Runs on an event queue of
// its own, so the display may belong to a toolkit. Empty when the compositor offers no
// activation or does not answer within a second.
std::string RequestActivationToken(wl_display* display, wl_surface* surface, wl_seat* seat,
                                   uint32_t serial, const std::string& appId);

}  // namespace velmora::platform::wayland
