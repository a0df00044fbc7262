// The set of platform services that the core classes are handed.
#pragma once

#include "platform/CodePage.h"
#include "platform/FileDialogs.h"
#include "platform/ProfileStore.h"
#include "platform/ProgramStarter.h"
#include "platform/RecentFiles.h"
#include "platform/Shell.h"
#include "platform/ShortPaths.h"
#include "platform/UserSettings.h"

namespace velmora::platform {

// Non-owning. The core reads a service at the moment it uses it, so a service swapped in after
// a class was constructed is the one that class calls.
struct Platform {
  ProfileStore* profile = nullptr;
  CodePage* codePage = nullptr;
  ShortPaths* shortPaths = nullptr;
  FileDialogs* fileDialogs = nullptr;
  ProgramStarter* starter = nullptr;
  UserSettings* userSettings = nullptr;
  Shell* shell = nullptr;
  RecentFiles* recentFiles = nullptr;  // none: nothing is shared with the desktop
};

}  // namespace velmora::platform
