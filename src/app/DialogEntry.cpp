// The dialog module's entry: the Qt application and one showing of the launcher dialog
// (DialogRun), or the resident server (ResidentServe), for the command line the velmora command
// has read and could not hand to a resident velmora.
#include "DialogEntry.h"

#include <unistd.h>

#include <QApplication>
#include <cstdio>

#include "CommandLine.h"
#include "DialogRun.h"
#include "ResidentServe.h"
#include "platform/qt/QtShell.h"
#include "platform/qt/QtStartup.h"
#include "platform/qt/QtSupport.h"

extern "C" __attribute__((visibility("default"))) int velmora_dialog_main(int argc,
                                                                          char** argv) noexcept {
  const velmora::StartupOptions options = velmora::app::ParseCommandLine(argc, argv);
  if (options.action == velmora::StartupOptions::Action::kServer) {
    std::fflush(nullptr);
    ::_exit(velmora::app::RunServer(argv[0]));
  }
  if (options.action != velmora::StartupOptions::Action::kDialog) return 1;

  const velmora::app::DialogApplication application(argc > 0 ? argv[0] : nullptr);

  // The dialog and everything of ours end inside; the settings are stored by then, and the
  // program started. Nothing after that may keep the process alive: Qt's own clean-up (a
  // Wayland connection waits for its event thread) is left to the end of the process.
  const int code = velmora::app::RunDialog(options, application.AccessibilitySwitchIsOurs());
  std::fflush(nullptr);
  ::_exit(code);
}
