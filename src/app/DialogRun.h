// One showing of the launcher dialog, from the platform to the end of its event loop: what the
// velmora program does once, and the resident velmora for each command line handed to it.
#pragma once

#include <string>
#include <vector>

#include "launcher/StartupOptions.h"

namespace velmora::app {

// Whose world the dialog starts its program in: this process's (the defaults), or a client's.
struct ClientWorld {
  const std::vector<std::string>* environment = nullptr;  // "NAME=value" entries
  int folder = -1;                                        // the working folder, open
  std::string startupId;  // the client's DESKTOP_STARTUP_ID, for the dialog's window
  // Set once the client has gone: nothing is started after that.
  const bool* abandoned = nullptr;
};

// Makes the platform, the dialog and its view anew, shows it and runs the event loop until the
// dialog ends; returns the loop's code. accessibilitySwitchIsOurs: this process set Qt's
// accessibility switch for itself, so that a program started with this process's environment
// does not inherit it.
int RunDialog(const StartupOptions& options, bool accessibilitySwitchIsOurs,
              const ClientWorld& client = {});

}  // namespace velmora::app
