// Start-up work that the dialog needs later but that needs nothing of the dialog, begun on a
// thread of its own so that it runs while Qt connects to the display.
#pragma once

#include <thread>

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
// user's; input methods, dead keys and compose sequences work as before. Once per window.
void WarmUpKeyboard(QWidget& window);

}  // namespace velmora::platform::qt
