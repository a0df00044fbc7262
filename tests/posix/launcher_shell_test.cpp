// One OK of the launcher with the real starter through the interpreter: a template that the
// starter refuses before the start shows the reason, keeps the dialog and stores nothing; one it
// takes starts and is stored.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "fakes/FakePlatform.h"
#include "launcher/frmMain.h"
#include "platform/common/Utf8.h"
#include "platform/posix/codepage/IconvCodePage.h"
#include "platform/posix/start/PosixProgramStarter.h"
#include "platform/posix/start/ShellTemplate.h"
#include "platform/posix/store/PosixProfileStore.h"
#include "support/TempDir.h"

namespace velmora::platform::posix {
namespace {

TEST(LauncherThroughInterpreter, RefusedTemplateStoresNothingAndKeepsTheDialog) {
  const std::u16string recorder =
      QuoteShellArgument(text::FromUtf8(test::HelperPath("record_args").string()));
  struct Case {
    const char* name;
    std::u16string commandTemplate;
    std::u16string fileText;
    std::u16string reason;  // the second line of the message; empty: it starts
  };
  const Case cases[] = {
      {"unbalanced quote", recorder + u" \"%1", u"a b.txt",
       u"テンプレートをシェル (/bin/sh) が読めません"},
      {"file in a comment", recorder + u" #%1", u"a b.txt", u"ファイル名の位置 (%1、"},
      {"too long for the system", recorder + u" %1", std::u16string(140000, u'n'),
       u"引数が長すぎて起動できません"},
      {"readable", recorder + u" %1", u"a b.txt", u""},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    const std::filesystem::path ini = dir / "VLM.INI";
    const std::string record = (dir / "record").string();
    ::setenv("VELMORA_RECORD", record.c_str(), 1);
    IconvCodePage codePage(65001);
    PosixProfileStore store(codePage);
    PosixProgramStarter starter;
    starter.SetTerminalCandidates({});
    fakes::FakePlatform fake;
    fake.platform.profile = &store;
    fake.platform.codePage = &codePage;
    fake.platform.starter = &starter;
    fake.shell.appPath = text::FromUtf8(dir.path().string() + "/");

    frmMain frm(fake.platform);
    frm.Form_Load();
    frm.cmbProgram.UserType(c.commandTemplate);
    frm.cmbOpenFile.UserType(c.fileText);
    frm.chkUseCommand.SetValue(forms::CheckBox::vbChecked);
    frm.chkAutoClose.SetValue(forms::CheckBox::vbChecked);
    frm.cmdOK.UserClick();
    ::unsetenv("VELMORA_RECORD");
    // The recorder, when it was started, has written its record before it ends.
    if (c.reason.empty()) {
      for (int i = 0; i < 500 && !std::filesystem::exists(record); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }

    const bool started = c.reason.empty();
    EXPECT_EQ(frm.Ended(), started) << c.name;
    EXPECT_EQ(std::filesystem::exists(ini), started) << c.name;
    EXPECT_EQ(std::filesystem::exists(record), started) << c.name;
    if (started) {
      EXPECT_TRUE(fake.shell.messageBoxes.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(fake.shell.messageBoxes.size(), 1u) << c.name;
    EXPECT_TRUE(fake.shell.messageBoxes[0].prompt.starts_with(
        u"プログラムを起動できませんでした。\n" + c.reason))
        << c.name << ": " << text::ToUtf8(fake.shell.messageBoxes[0].prompt);
  }
}

}  // namespace
}  // namespace velmora::platform::posix
