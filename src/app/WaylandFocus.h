// The focus of a program started from the dialog in a Wayland session: the key or click that
// starts it gets a token from the compositor, which the program inherits in XDG_ACTIVATION_TOKEN
// beside DESKTOP_STARTUP_ID.
#pragma once

class QWidget;

namespace velmora::app {

// Watches the dialog's keys and clicks that may press a button (Enter, Space on a button, a
// click on a button) and, under Qt's Wayland platform, puts a fresh token in the environment
// before the button acts; without one the variable is removed. A token Velmora itself was
// started with is removed at once: it was its own, and is good for one use.
void PassFocusToStartedPrograms(QWidget& dialog);

}  // namespace velmora::app
