// A dialog over the real INI store in a temporary folder, with a recording starter and a
// scripted shell.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fakes/FakePlatform.h"
#include "launcher/frmMain.h"
#include "platform/posix/PosixProfileStore.h"
#include "platform/posix/Utf8.h"
#include "support/TempDir.h"

namespace velmora::test {

class LauncherTest : public ::testing::Test {
 protected:
  LauncherTest() {
    fake_.shell.appPath = platform::posix::FromUtf8(dir_.path().string());
    fake_.platform.profile = &store_;
  }

  std::filesystem::path IniPath() const { return dir_ / "VLM.INI"; }
  void WriteIni(const std::string& text) { WriteFileBytes(IniPath(), text); }
  std::string ReadIni() const { return ReadFileBytes(IniPath()); }

  // Starts the dialog with the given process command line.
  frmMain& Start(const std::u16string& commandLine = u"") {
    fake_.shell.commandLine = commandLine;
    frm_ = std::make_unique<frmMain>(fake_.platform);
    frm_->Form_Load();
    return *frm_;
  }

  // Starts the dialog with the options a command line asked for.
  frmMain& StartWith(const StartupOptions& options) {
    frm_ = std::make_unique<frmMain>(fake_.platform);
    frm_->SetStartupOptions(options);
    frm_->Form_Load();
    return *frm_;
  }

  std::vector<std::u16string> FileList() const {
    std::vector<std::u16string> entries;
    for (int16_t i = 0; i < frm_->cmbOpenFile.ListCount(); ++i) {
      entries.push_back(frm_->cmbOpenFile.List(i));
    }
    return entries;
  }

  // The value of a key as the store reads it (UTF-8 file through the fake code page).
  std::string Stored(const char* section, const char* key) {
    char buffer[32767];
    store_.GetPrivateProfileStringA(section, key, "<missing>", buffer, sizeof buffer,
                                    IniPath().c_str());
    return buffer;
  }

  const std::vector<fakes::RecordingStarter::Call>& Started() const {
    return fake_.starter.calls;
  }

  TempDir dir_;
  fakes::FakePlatform fake_;
  platform::posix::PosixProfileStore store_{fake_.codePage};
  std::unique_ptr<frmMain> frm_;
};

}  // namespace velmora::test
