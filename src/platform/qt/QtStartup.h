// Start-up work that the dialog needs later but that needs nothing of the dialog, begun on a
// thread of its own so that it runs while Qt connects to the display.
#pragma once

#include <functional>
#include <thread>

class QComboBox;
class QString;
class QWidget;

namespace velmora::platform::qt {

// Begins, on a thread of its own, start-up work that the dialog needs soon and that needs
// nothing of it: loads the X11 platform plugin (and the libraries it needs) that QApplication is
// about to load, and reads the font configuration (fontconfig's configuration files and font
// caches: most of what Qt's first font lookup costs). Make it before the QApplication; the
// thread is joined when it goes.
class StartupPrefetch {
 public:
  StartupPrefetch();
  // The same with other work (tests): the environment stays unwritten while it runs.
  explicit StartupPrefetch(std::function<void()> work);
  ~StartupPrefetch();
  StartupPrefetch(const StartupPrefetch&) = delete;
  StartupPrefetch& operator=(const StartupPrefetch&) = delete;

 private:
  std::thread thread_;
};

// While it lives, no session bus is started for this program. With no DBUS_SESSION_BUS_ADDRESS
// and no bus at $XDG_RUNTIME_DIR/bus, libdbus "autolaunches" one when Qt's accessibility bridge
// first connects: it forks and looks for dbus-launch along PATH (a few milliseconds of every
// start; where dbus-launch is installed, a bus the session never asked for). Here the variable
// names the place where this user's bus would be, so that the connection fails at once. A
// variable of the user's, or a bus that is there, is left as it is. End() (or the destructor)
// takes the variable away again, so that programs started from the dialog never inherit it.
// libdbus keeps the address it first read for the whole process: a later session connection
// (QDBusConnection::connectToBus under a name of its own; sessionBus() keeps its first answer)
// looks in the same place, so a bus that comes there later is found, still without a fork.
// Make it before any thread that reads the environment; end it once Qt has looked for the bus.
class NoSessionBusAutolaunch {
 public:
  NoSessionBusAutolaunch();
  ~NoSessionBusAutolaunch();
  NoSessionBusAutolaunch(const NoSessionBusAutolaunch&) = delete;
  NoSessionBusAutolaunch& operator=(const NoSessionBusAutolaunch&) = delete;
  void End();

 private:
  bool set_ = false;
};

// Readies the first key press while the user has not made one: once the window is on the screen
// and has the focus, it is sent a key that types nothing, so that Qt's compose input context
// reads the compose table then and not on the user's first key. Only under X11 and with Qt's
// own compose input context (no input method named in QT_IM_MODULE), before any key of the
// user's; input methods, dead keys and compose sequences work as before (the key, when it comes
// late, after the user's first key, is dropped before Qt sees it). Once per window.
void WarmUpKeyboard(QWidget& window);

// Whether 参照 must open Qt's own file dialog on this platform: under Wayland the desktop's
// choosers (GTK's, the portal's) cannot be given the dialog as their parent in this Qt, so
// they open as windows of their own (a tiling compositor puts them beside the dialog) and the
// portal's drops the programs filter and the start folder. Qt's own opens over the dialog.
bool UsesOwnFileDialogs(const QString& platformName);

// Makes the application use Qt's own file dialogs where UsesOwnFileDialogs says so. Call it
// once the QApplication is there.
void ChooseFileDialogs();

// Runs tell once, the first time the user chooses an entry of box other than its first (a
// choice whose limits the user is to hear of when making it).
void TellOnceOnChoosingBeyondFirst(QComboBox& box, std::function<void()> tell);

// Lets a dialog of fixed size take the maximized and full-screen states without dying: a title
// bar that Qt draws itself (Wayland compositors without server-side decorations) has a maximize
// button on every window, and a compositor that then configures the window to the screen's size
// ends a client whose window keeps its own size. The window takes the size while in that state
// and is of its fixed size again once back in the normal state.
void KeepFixedSize(QWidget& window);

}  // namespace velmora::platform::qt
