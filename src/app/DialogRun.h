// One showing of the launcher dialog, from the platform to the end of its event loop: what the
// velmora program does once, and the resident velmora for each command line handed to it.
#pragma once

#include <QApplication>
#include <memory>
#include <string>
#include <vector>

#include "launcher/StartupOptions.h"
#include "platform/qt/QtStartup.h"

namespace velmora::app {

// Whose world the dialog starts its program in: this process's (the defaults), or a client's.
struct ClientWorld {
  const std::vector<std::string>* environment = nullptr;  // "NAME=value" entries
  int folder = -1;                                        // the working folder, open
  std::string startupId;  // the client's DESKTOP_STARTUP_ID, for the dialog's window
  // Set once the client has gone: nothing is started after that.
  const bool* abandoned = nullptr;
};

// Qt's application as every dialog of this process wants it: made before any thread of ours with
// the session bus left alone until Qt's accessibility bridge has looked for it, fonts prefetched
// while it starts, the dialog's font, Japanese translations and file dialogs. Qt sees no argument
// but the program's name, so no argument of the user's template is taken as a Qt option.
class DialogApplication {
 public:
  explicit DialogApplication(char* argv0);
  DialogApplication(const DialogApplication&) = delete;
  DialogApplication& operator=(const DialogApplication&) = delete;

  // Whether this process set Qt's accessibility switch for itself (see RunDialog).
  bool AccessibilitySwitchIsOurs() const { return accessibilitySwitchIsOurs_; }

 private:
  int argc_;
  char* argv_[2];
  platform::qt::NoSessionBusAutolaunch noAutolaunch_;
  platform::qt::StartupPrefetch prefetch_;
  QApplication app_;
  bool accessibilitySwitchIsOurs_ = false;
};

// One dialog from its load to the end of its event loop: the platform, the dialog loaded and its
// view made at construction; Run shows it in a client's world. The resident velmora makes the
// next dialog ready this way between requests and shows it when the next command line is the
// same and the settings are still as it read them (StillCurrent).
class DialogShowing {
 public:
  // accessibilitySwitchIsOurs: this process set Qt's accessibility switch for itself, so that a
  // program started with this process's environment does not inherit it. forClient: Run is
  // given a client's world (the started program gets its environment). readyAhead: the load
  // marks the settings file's version, for StillCurrent.
  DialogShowing(const StartupOptions& options, bool accessibilitySwitchIsOurs, bool forClient,
                bool readyAhead = false);
  ~DialogShowing();
  DialogShowing(const DialogShowing&) = delete;
  DialogShowing& operator=(const DialogShowing&) = delete;

  // Whether the load ended the dialog (there is nothing to show).
  bool Ended() const;
  // Whether a dialog made ready ahead may still be shown as it is: the settings folder would be
  // chosen again with nothing to tell, the settings file is the version its load read, and the
  // load had nothing to tell either. Asked on the store's thread within its deadline.
  bool StillCurrent();
  // Shows the dialog and runs the event loop until it ends; returns the loop's code. Once only.
  int Run(const ClientWorld& client = {});

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// Makes the platform, the dialog and its view anew, shows it and runs the event loop until the
// dialog ends; returns the loop's code (DialogShowing made and run at once).
int RunDialog(const StartupOptions& options, bool accessibilitySwitchIsOurs,
              const ClientWorld& client = {});

}  // namespace velmora::app
