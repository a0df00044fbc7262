// Keys that close a popup (a combo box's drop-down, the matches' popup) end there: the window
// under the popup never sees them.
#pragma once

class QWidget;

namespace velmora::platform::qt {

// Watches popup, a widget inside a popup window. A key that closes popups (Return, Enter, Esc,
// F4, Alt+Up/Down) that the popup takes, as a shortcut override or as a press, does not reach
// the window below once the popup has closed: some platforms
// (Wayland) deliver the press to the focus window after the popup has closed on the override,
// where a dialog would press its default button. The key's presses are held back until it is
// released; a new press of it goes through. Watching the same popup again does nothing.
void KeepPopupKeysInPopup(QWidget* popup);

// Lets the key now being held back reach the dialog: for a popup that, having closed, hands its
// key on on purpose.
void LetPopupKeyThrough();

}  // namespace velmora::platform::qt
