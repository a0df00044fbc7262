// The velmora program: the Linux platform services, the Qt view, file dialogs and shell, and the
// launcher dialog, wired together.
#include <QApplication>
#include <QIcon>

#include "launcher/frmMain.h"
#include "platform/posix/PosixPlatform.h"
#include "platform/qt/QtFileDialogs.h"
#include "platform/qt/QtFormView.h"
#include "platform/qt/QtShell.h"
#include "platform/qt/QtStartup.h"
#include "platform/qt/QtSupport.h"
#if VELMORA_WITH_X11
#include "platform/posix/PosixProgramStarter.h"
#include "platform/x11/WindowStateWatcher.h"
#endif

int main(int argc, char** argv) {
  namespace qt = velmora::platform::qt;
  // The whole command line is the program text: Qt sees none of it, so no argument of the user's
  // template is taken as a Qt option.
  int qtArgc = argc > 0 ? 1 : 0;
  char* qtArgv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
  qt::StartupPrefetch prefetch;  // while QApplication starts
  QApplication app(qtArgc, qtArgv);
  qt::TakeUpAccessibilityBus();
  QApplication::setDesktopFileName(QStringLiteral("velmora"));
  QApplication::setFont(qt::DialogFont(u"MS UI Gothic", 9, 128));
  qt::InstallJapaneseTranslations(app);

  velmora::platform::posix::PosixPlatform posix;
  velmora::platform::Platform& platform = posix.platform();
  qt::QtShell shell(*platform.shell);
  qt::QtFileDialogs fileDialogs(*platform.codePage);
  posix.SetShell(&shell);
  posix.SetFileDialogs(&fileDialogs);
#if VELMORA_WITH_X11
  posix.programStarter().SetWindowStateHook(&velmora::platform::x11::LaunchWindowStateWatcher);
#endif

  velmora::frmMain dialog(platform);
  qt::FormView view(dialog.form(), [&dialog] { dialog.Form_Unload(); });
  dialog.Form_Load();
  if (shell.Ended()) return 0;
  view.Show();
  // Rendering the icon at every size waits until the dialog is on the screen.
  view.AfterFirstPaint(
      [] { QApplication::setWindowIcon(QIcon(QStringLiteral(":/velmora/velmora.svg"))); });
  view.AfterFirstPaint([&view] { qt::WarmUpKeyboard(*view.window()); });
  return QApplication::exec();
}
