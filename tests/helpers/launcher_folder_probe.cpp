// Runs the launcher as velmora does, over the real Linux platform: the settings folder chosen
// from the environment and the executable's folder, the real store and code page; only the
// starter records and the message boxes are printed.
//   launcher_folder_probe [--codepage N] [--exe FOLDER] [--cancel | --fail-start] PROGRAM FILE
// Prints "folder=PATH", "notice=TEXT", "history=ENTRY" for each file of PROGRAM's history as
// loaded, "started=N", "ended=0|1" and "message=TEXT" for each message box (line breaks as \n).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fakes/FakeShell.h"
#include "fakes/RecordingStarter.h"
#include "launcher/frmMain.h"
#include "platform/common/Utf8.h"
#include "platform/posix/PosixPlatform.h"
#include "platform/posix/PosixShell.h"
#include "platform/posix/store/PosixProfileStore.h"

namespace {

void PrintLine(const char* key, const std::u16string& value) {
  std::string text = velmora::text::ToUtf8(value);
  for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2) {
    text.replace(at, 1, "\\n");
  }
  std::printf("%s=%s\n", key, text.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  namespace posix = velmora::platform::posix;
  using velmora::text::FromUtf8;
  int codePage = 0;
  const char* exe = nullptr;
  bool cancel = false, failStart = false;
  int at = 1;
  for (; at < argc && std::string_view(argv[at]).starts_with("--"); ++at) {
    const std::string_view option = argv[at];
    if (option == "--codepage" && at + 1 < argc) {
      codePage = std::atoi(argv[++at]);
    } else if (option == "--exe" && at + 1 < argc) {
      exe = argv[++at];
    } else if (option == "--cancel") {
      cancel = true;
    } else if (option == "--fail-start") {
      failStart = true;
    } else {
      return 2;
    }
  }
  if (argc - at != 2) return 2;

  posix::PosixPlatform platform;
  if (codePage != 0) platform.SetAnsiCodePage(static_cast<velmora::platform::UINT>(codePage));
  platform.profileStore().SetLockTimeout(std::chrono::milliseconds(300));
  if (exe != nullptr) platform.posixShell().SetExecutableFolder(exe);
  velmora::fakes::FakeShell shell;
  velmora::fakes::RecordingStarter starter;
  if (failStart) starter.failWith = u"起動できませんでした";
  shell.appPath = platform.posixShell().AppPath();
  platform.SetShell(&shell);
  platform.SetProgramStarter(&starter);
  PrintLine("folder", shell.appPath);
  PrintLine("notice", platform.posixShell().SettingsNotice());

  velmora::frmMain frm(platform.platform());
  frm.Form_Load();
  frm.cmbProgram.UserType(FromUtf8(argv[at]));
  for (int16_t i = 0; i < frm.cmbOpenFile.ListCount(); ++i) {
    PrintLine("history", frm.cmbOpenFile.List(i));
  }
  if (!cancel) {
    frm.cmbOpenFile.UserType(FromUtf8(argv[at + 1]));
    frm.cmdOK.UserClick();
  }
  if (cancel || failStart) frm.cmdCancel.UserClick();

  std::printf("started=%zu\nended=%d\n", starter.calls.size(), frm.Ended() ? 1 : 0);
  for (const auto& box : shell.messageBoxes) PrintLine("message", box.prompt);
  std::fflush(stdout);
  return 0;
}
