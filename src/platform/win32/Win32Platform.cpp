// The real Win32 services in one object; each can be swapped for another implementation.
#include "platform/win32/Win32Platform.h"

#include "platform/win32/Win32CodePage.h"
#include "platform/win32/Win32FileDialogs.h"
#include "platform/win32/Win32ProfileStore.h"
#include "platform/win32/Win32ProgramStarter.h"
#include "platform/win32/Win32Shell.h"
#include "platform/win32/Win32ShortPaths.h"
#include "platform/win32/Win32UserSettings.h"

namespace velmora::platform::win32 {

Win32Platform::Win32Platform()
    : store_(std::make_unique<Win32ProfileStore>()),
      codePage_(std::make_unique<Win32CodePage>()),
      shortPaths_(std::make_unique<Win32ShortPaths>()),
      fileDialogs_(std::make_unique<Win32FileDialogs>()),
      starter_(std::make_unique<Win32ProgramStarter>()),
      userSettings_(std::make_unique<Win32UserSettings>()),
      shell_(std::make_unique<Win32Shell>()) {
  platform_.profile = store_.get();
  platform_.codePage = codePage_.get();
  platform_.shortPaths = shortPaths_.get();
  platform_.fileDialogs = fileDialogs_.get();
  platform_.starter = starter_.get();
  platform_.userSettings = userSettings_.get();
  platform_.shell = shell_.get();
}

Win32Platform::~Win32Platform() = default;

}  // namespace velmora::platform::win32
