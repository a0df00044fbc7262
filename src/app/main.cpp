// The velmora program: the Linux platform services, the Qt view, file dialogs and shell, and the
// launcher dialog, wired together.
#include <unistd.h>

#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <cstdlib>
#include <iostream>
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
#if VELMORA_WITH_WAYLAND
#include <QComboBox>

#include "WaylandFocus.h"
#include "launcher/Texts.h"
#include "platform/wayland/ToplevelWatch.h"
#endif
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

void Print(const std::u16string& text, std::FILE* stream = stdout) {
  const std::string bytes = velmora::text::ToUtf8(text);
  std::fwrite(bytes.data(), 1, bytes.size(), stream);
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
  if (options.action == velmora::StartupOptions::Action::kError) {
    Print(velmora::UnknownOptionText(options, JapaneseMessages()), stderr);
    return velmora::kUsageExitCode;
  }
  if (options.action == velmora::StartupOptions::Action::kVersion) {
    Print(u"velmora " + velmora::text::FromUtf8(VELMORA_VERSION) + u"\n");
    return 0;
  }

  // The whole command line is the program text: Qt sees none of it, so no argument of the user's
  // template is taken as a Qt option.
  int qtArgc = argc > 0 ? 1 : 0;
  char* qtArgv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
  // Until Qt's accessibility bridge has looked for the session bus: made before any thread.
  qt::NoSessionBusAutolaunch noAutolaunch;
  qt::StartupPrefetch prefetch;  // while QApplication starts
  QApplication app(qtArgc, qtArgv);
  const bool accessibilitySwitchIsOurs = qt::TakeUpAccessibilityBus();
  noAutolaunch.End();
  QApplication::setDesktopFileName(QStringLiteral("velmora"));
  QApplication::setFont(qt::DialogFont(u"MS UI Gothic", 9, 128));
  qt::InstallJapaneseTranslations(app);
  qt::ChooseFileDialogs();

  // The dialog and everything of ours end inside; the settings are stored by then, and the
  // program started. Nothing after that may keep the process alive: Qt's own clean-up (a
  // Wayland connection waits for its event thread) is left to the end of the process.
  const int code = [&] {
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
    qt::KeepFixedSize(*view.window());
#if VELMORA_WITH_WAYLAND
    velmora::app::PassFocusToStartedPrograms(*view.window());
#endif
    // Rendering the icon at every size waits until the dialog is on the screen.
    view.AfterFirstPaint(
        [] { QApplication::setWindowIcon(QIcon(QStringLiteral(":/velmora/velmora.svg"))); });
    view.AfterFirstPaint([&view] { qt::WarmUpKeyboard(*view.window()); });
#if VELMORA_WITH_WAYLAND
    // Where the compositor lets no other program change a window's state, the user hears once,
    // on choosing 最小化 or 最大化, that it applies to X11 programs only.
    auto* sizes = qobject_cast<QComboBox*>(view.WidgetOf(dialog.cmbWindouSize));
    if (sizes && QGuiApplication::platformName().startsWith(QLatin1String("wayland")) &&
        !velmora::platform::wayland::CompositorOffersToplevelState()) {
      qt::TellOnceOnChoosingBeyondFirst(*sizes, [&shell] {
        shell.MsgBox(velmora::texts::kWindowStateX11Only,
                     velmora::platform::kMbOk | velmora::platform::kMbIconInformation,
                     std::nullopt);
      });
    }
#endif
    // Where the settings go, and a settings file that could not be read, when the user is to
    // hear of it: once the dialog (and its icon) is there to own the message.
    std::u16string notice = posix.posixShell().SettingsNotice();
    if (!dialog.StartupNotice().empty()) {
      notice += (notice.empty() ? u"" : u"\n") + dialog.StartupNotice();
    }
    if (!notice.empty()) {
      view.AfterFirstPaint([&shell, notice] {
        shell.MsgBox(notice, velmora::platform::kMbOk | velmora::platform::kMbIconWarning,
                     std::nullopt);
      });
    }
    return QApplication::exec();
  }();
  std::fflush(nullptr);
  std::cout.flush();
  std::cerr.flush();
  ::_exit(code);
}
