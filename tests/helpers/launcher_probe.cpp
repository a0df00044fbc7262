// Runs one OK of the launcher over the real settings store, as a process of its own (so that a
// test can run it as another user and with a deadline): launcher_probe FOLDER PROGRAM FILE.
// Prints what the user would have seen: "started=N", "ended=0|1", and "message=TEXT" for each
// message box (line breaks as \n).
#include <chrono>
#include <cstdio>
#include <string>

#include "fakes/FakePlatform.h"
#include "launcher/frmMain.h"
#include "platform/common/Utf8.h"
#include "platform/posix/codepage/IconvCodePage.h"
#include "platform/posix/store/PosixProfileStore.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  namespace posix = velmora::platform::posix;
  posix::IconvCodePage codePage(65001);
  posix::PosixProfileStore store(codePage);
  store.SetLockTimeout(std::chrono::milliseconds(300));
  velmora::fakes::FakePlatform fake;
  fake.platform.profile = &store;
  fake.platform.codePage = &codePage;
  fake.shell.appPath = velmora::text::FromUtf8(argv[1]);

  velmora::frmMain frm(fake.platform);
  frm.Form_Load();
  frm.cmbProgram.UserType(velmora::text::FromUtf8(argv[2]));
  frm.cmbOpenFile.UserType(velmora::text::FromUtf8(argv[3]));
  frm.cmdOK.UserClick();

  std::printf("started=%zu\nended=%d\n", fake.starter.calls.size(), frm.Ended() ? 1 : 0);
  for (const auto& box : fake.shell.messageBoxes) {
    std::string text = velmora::text::ToUtf8(box.prompt);
    for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2) {
      text.replace(at, 1, "\\n");
    }
    std::printf("message=%s\n", text.c_str());
  }
  return 0;
}
