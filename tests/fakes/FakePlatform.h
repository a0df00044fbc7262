// Every platform service as a fake, wired into one Platform. Tests replace single services
// (the real posix store over a temporary folder, say) by pointing the Platform elsewhere.
#pragma once

#include "fakes/FakeCodePage.h"
#include "fakes/FakeFileDialogs.h"
#include "fakes/FakeRecentFiles.h"
#include "fakes/FakeShell.h"
#include "fakes/FakeShortPaths.h"
#include "fakes/FakeUserSettings.h"
#include "fakes/RecordingStarter.h"
#include "platform/Platform.h"

namespace velmora::fakes {

struct FakePlatform {
  FakeCodePage codePage;
  FakeShell shell;
  FakeShortPaths shortPaths;
  FakeUserSettings userSettings;
  FakeFileDialogs fileDialogs;
  RecordingStarter starter;
  FakeRecentFiles recentFiles;
  platform::Platform platform{nullptr,  &codePage,     &shortPaths, &fileDialogs,
                              &starter, &userSettings, &shell,      &recentFiles};
};

}  // namespace velmora::fakes
