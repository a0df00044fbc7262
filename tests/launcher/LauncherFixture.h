// A dialog over this system's INI store in a temporary folder (Linux: our own; Windows: kernel32's,
// under Wine), with a recording starter and a scripted shell. Texts are Shift-JIS in the file.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fakes/FakePlatform.h"
#include "launcher/frmMain.h"
#include "support/SystemServices.h"
#include "support/TempDir.h"

namespace velmora::test {

class LauncherTest : public ::testing::Test {
 protected:
  LauncherTest() {
    fake_.shell.appPath = dir_.path().u16string();
    fake_.platform.profile = store_.get();
    fake_.platform.codePage = codePage_.get();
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

  // A text as the platform's byte-shaped calls get it: in the store's code page.
  std::string Ansi(std::u16string_view text) const { return codePage_->WideCharToMultiByte(text); }

  // The value of a key as the store reads it, as bytes.
  std::string Stored(const char* section, const char* key) {
    char buffer[32767];
    store_->GetPrivateProfileStringA(section, key, "<missing>", buffer, sizeof buffer,
                                     IniPath().string().c_str());
    return buffer;
  }

  const std::vector<fakes::RecordingStarter::Call>& Started() const { return fake_.starter.calls; }

  TempDir dir_;
  fakes::FakePlatform fake_;
  std::unique_ptr<platform::CodePage> codePage_ = MakeStoreCodePage();
  std::unique_ptr<platform::ProfileStore> store_ = MakeSystemStore(*codePage_);
  std::unique_ptr<frmMain> frm_;
};

}  // namespace velmora::test
