// The velmora program: the Linux platform services, the Qt view, file dialogs and shell, and the
// launcher dialog, wired together.
#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/frmMain.h"
#include "platform/common/Utf8.h"
#include "platform/posix/PosixPlatform.h"
#include "platform/posix/PosixShell.h"
#include "platform/qt/QtFileDialogs.h"
#include "platform/qt/QtFormView.h"
#include "platform/qt/QtShell.h"
#include "platform/qt/QtStartup.h"
#include "platform/qt/QtSupport.h"
#if VELMORA_WITH_X11
#include "platform/posix/start/PosixProgramStarter.h"
#include "platform/x11/WindowStateWatcher.h"
#endif

namespace {

// Whether the user reads Japanese: the locale that messages follow.
bool JapaneseMessages() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return std::string_view(value).starts_with("ja");
  }
  return false;
}

void Print(const std::u16string& text) {
  const std::string bytes = velmora::text::ToUtf8(text);
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

}  // namespace

int main(int argc, char** argv) {
  namespace qt = velmora::platform::qt;
  std::vector<std::u16string> args;
  for (int i = 1; i < argc; ++i) args.push_back(velmora::text::FromUtf8(argv[i]));
  const velmora::StartupOptions options = velmora::ParseStartupOptions(args, [&args](size_t first) {
    return velmora::platform::posix::JoinArguments({args.begin() + first, args.end()});
  });
  if (options.action == velmora::StartupOptions::Action::kUsage) {
    Print(velmora::UsageText(JapaneseMessages()));
    return 0;
  }
  if (options.action == velmora::StartupOptions::Action::kVersion) {
    Print(u"velmora " + velmora::text::FromUtf8(VELMORA_VERSION) + u"\n");
    return 0;
  }

  // The whole command line is the program text: Qt sees none of it, so no argument of the user's
  // template is taken as a Qt option.
  int qtArgc = argc > 0 ? 1 : 0;
  char* qtArgv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
  qt::StartupPrefetch prefetch;  // while QApplication starts
  QApplication app(qtArgc, qtArgv);
  const bool accessibilitySwitchIsOurs = qt::TakeUpAccessibilityBus();
  QApplication::setDesktopFileName(QStringLiteral("velmora"));
  QApplication::setFont(qt::DialogFont(u"MS UI Gothic", 9, 128));
  qt::InstallJapaneseTranslations(app);

  velmora::platform::posix::PosixPlatform posix;
  velmora::platform::Platform& platform = posix.platform();
  qt::QtShell shell(*platform.shell);
  qt::QtFileDialogs fileDialogs(*platform.codePage);
  posix.SetShell(&shell);
  posix.SetFileDialogs(&fileDialogs);
  if (accessibilitySwitchIsOurs) {
    posix.programStarter().SetEnvironmentLeftOut({qt::kAccessibilitySwitch});
  }
#if VELMORA_WITH_X11
  posix.programStarter().SetWindowStateHook(&velmora::platform::x11::LaunchWindowStateWatcher);
#endif

  velmora::frmMain dialog(platform);
  dialog.SetStartupOptions(options);
  dialog.Form_Load();
  if (shell.Ended()) return 0;
  // The view is made once the load has filled the lists: it takes a list of thousands of
  // programs in one piece, where a view made before would follow it entry by entry.
  qt::FormView view(dialog.form(), [&dialog] { dialog.Form_Unload(); });
  view.Show();
  // Rendering the icon at every size waits until the dialog is on the screen.
  view.AfterFirstPaint(
      [] { QApplication::setWindowIcon(QIcon(QStringLiteral(":/velmora/velmora.svg"))); });
  view.AfterFirstPaint([&view] { qt::WarmUpKeyboard(*view.window()); });
  // Where the settings go, when the user is to hear of it: once the dialog (and its icon) is
  // there to own the message.
  const std::u16string notice = posix.posixShell().SettingsNotice();
  if (!notice.empty()) {
    view.AfterFirstPaint([&shell, notice] {
      shell.MsgBox(notice, velmora::platform::kMbOk | velmora::platform::kMbIconWarning,
                   std::nullopt);
    });
  }
  return QApplication::exec();
}
