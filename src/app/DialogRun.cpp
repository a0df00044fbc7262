// The dialog's wiring: the Linux platform services, the Qt view, file dialogs and shell, and
// frmMain, made for one showing.
#include "DialogRun.h"

#include <QApplication>
#include <QIcon>
#include <cstdlib>
#include <memory>
#include <optional>

#include "launcher/Texts.h"
#include "launcher/frmMain.h"
#include "platform/posix/PosixPlatform.h"
#include "platform/posix/PosixShell.h"
#include "platform/posix/start/PosixProgramStarter.h"
#include "platform/qt/QtFileDialogs.h"
#include "platform/qt/QtFormView.h"
#include "platform/qt/QtResident.h"
#include "platform/qt/QtShell.h"
#include "platform/qt/QtStartup.h"
#include "platform/qt/QtSupport.h"
#if VELMORA_WITH_WAYLAND
#include <QComboBox>

#include "WaylandFocus.h"
#include "platform/wayland/ToplevelWatch.h"
#endif
#if VELMORA_WITH_X11
#include "platform/x11/WindowStateWatcher.h"
#endif

namespace velmora::app {

namespace {

constexpr const char* kActivationToken = "XDG_ACTIVATION_TOKEN";

// The starter of a client's dialog: the client's environment, with the focus token this
// process holds for the press that starts (the client's own was good for its own window only),
// and nothing at all once the client has gone.
class ClientStarter : public platform::ProgramStarter {
 public:
  explicit ClientStarter(platform::posix::PosixProgramStarter& starter) : starter_(starter) {}

  // The client whose world the programs start in, before the dialog shows.
  void Serve(const ClientWorld& client) {
    client_ = &client;
    starter_.SetWorkingFolder(client.folder);
  }

  platform::StartResult Start(const platform::LaunchRequest& request) override {
    if (client_->abandoned != nullptr && *client_->abandoned) {
      return {0, velmora::texts::kResidentClientGone};
    }
    std::vector<std::string> environment;
    for (const std::string& entry : *client_->environment) {
      if (!entry.starts_with(std::string(kActivationToken) + "=")) environment.push_back(entry);
    }
    if (const char* token = std::getenv(kActivationToken)) {
      environment.push_back(std::string(kActivationToken) + "=" + token);
    }
    starter_.SetEnvironment(std::move(environment));
    return starter_.Start(request);
  }

 private:
  platform::posix::PosixProgramStarter& starter_;
  const ClientWorld* client_ = nullptr;
};

}  // namespace

DialogApplication::DialogApplication(char* argv0)
    : argc_(argv0 != nullptr ? 1 : 0), argv_{argv0, nullptr}, app_(argc_, argv_) {
  namespace qt = velmora::platform::qt;
  accessibilitySwitchIsOurs_ = qt::TakeUpAccessibilityBus();
  noAutolaunch_.End();
  QApplication::setDesktopFileName(QStringLiteral("velmora"));
  QApplication::setFont(qt::DialogFont(u"MS UI Gothic", 9, 128));
  qt::InstallJapaneseTranslations(app_);
  qt::ChooseFileDialogs();
}

struct DialogShowing::Parts {
  Parts()
      : shell(*posix.platform().shell),
        fileDialogs(*posix.platform().codePage),
        clientStarter(posix.programStarter()) {}

  velmora::platform::posix::PosixPlatform posix;
  platform::qt::QtShell shell;
  platform::qt::QtFileDialogs fileDialogs;
  ClientStarter clientStarter;
  std::optional<velmora::frmMain> dialog;
  std::unique_ptr<platform::qt::FormView> view;
  bool readyAhead = false;
  bool ran = false;
};

DialogShowing::DialogShowing(const StartupOptions& options, bool accessibilitySwitchIsOurs,
                             bool forClient, bool readyAhead)
    : parts_(std::make_unique<Parts>()) {
  namespace qt = velmora::platform::qt;
  Parts& p = *parts_;
  p.readyAhead = readyAhead;
  p.posix.SetShell(&p.shell);
  p.posix.SetFileDialogs(&p.fileDialogs);
  if (forClient) {
    p.posix.SetProgramStarter(&p.clientStarter);
  } else if (accessibilitySwitchIsOurs) {
    p.posix.programStarter().SetEnvironmentLeftOut({qt::kAccessibilitySwitch});
  }
#if VELMORA_WITH_X11
  p.posix.programStarter().SetWindowStateHook(&velmora::platform::x11::LaunchWindowStateWatcher);
#endif

  velmora::frmMain& dialog = p.dialog.emplace(p.posix.platform());
  dialog.SetStartupOptions(options);
  if (readyAhead) dialog.MarkSettingsVersionAtLoad();
  dialog.Form_Load();
  if (p.shell.Ended()) return;
  // The view is made once the load has filled the lists: it takes a list of thousands of
  // programs in one piece, where a view made before would follow it entry by entry.
  p.view = std::make_unique<qt::FormView>(dialog.form(), [&dialog] { dialog.Form_Unload(); });
  // Made ready ahead, the style's polish of every widget is done now rather than at the show.
  if (readyAhead) p.view->window()->ensurePolished();
}

DialogShowing::~DialogShowing() = default;

bool DialogShowing::Ended() const {
  return parts_->view == nullptr;
}

bool DialogShowing::StillCurrent() {
  Parts& p = *parts_;
  if (!p.readyAhead || p.ran || !p.view || !p.dialog->StartupNotice().empty() ||
      !p.posix.posixShell().SettingsNotice().empty() || !p.dialog->LoadedSettingsVersion()) {
    return false;
  }
  // A screen of another pixel size since: the view's places were worked out for the old one.
  if (p.view->TwipsPerPixel() != velmora::platform::qt::TwipsPerPixel()) return false;
  if (!p.posix.posixShell().SettingsFolderUnchanged()) return false;
  const std::optional<std::string> now = p.dialog->CurrentSettingsVersion();
  return now && *now == *p.dialog->LoadedSettingsVersion();
}

int DialogShowing::Run(const ClientWorld& client) {
  namespace qt = velmora::platform::qt;
  Parts& p = *parts_;
  if (p.ran || !p.view) return 0;
  p.ran = true;
  if (client.environment != nullptr) p.clientStarter.Serve(client);
  velmora::frmMain& dialog = *p.dialog;
  qt::QtShell& shell = p.shell;
  qt::FormView& view = *p.view;
  // Before the window shows: the id goes with the window system's first sight of it.
  qt::UseStartupId(client.startupId);
  view.Show();
  qt::KeepFixedSize(*view.window());
#if VELMORA_WITH_WAYLAND
  velmora::app::PassFocusToStartedPrograms(*view.window());
#endif
  // The desktop's recent files change while a dialog made ahead waits: offered as they are now,
  // first thing once the frame is on the screen (they show only in the file box's lists).
  if (p.readyAhead) view.AfterFirstPaint([&dialog] { dialog.OfferRecentFiles(); });
  // Rendering the icon at every size waits until the dialog is on the screen. One icon serves
  // every dialog of the process: the sizes rendered are cached under the icon's own key, so a
  // new icon at each dialog of a resident velmora would add a set of images each time.
  view.AfterFirstPaint([] {
    static const QIcon icon(QStringLiteral(":/velmora/velmora.svg"));
    QApplication::setWindowIcon(icon);
  });
  view.AfterFirstPaint([&view] { qt::WarmUpKeyboard(*view.window()); });
#if VELMORA_WITH_WAYLAND
  // Where the compositor lets no other program change a window's state, the user hears once,
  // on choosing 最小化 or 最大化, that it applies to X11 programs only.
  auto* sizes = qobject_cast<QComboBox*>(view.WidgetOf(dialog.cmbWindouSize));
  if (sizes && QGuiApplication::platformName().startsWith(QLatin1String("wayland")) &&
      !velmora::platform::wayland::CompositorOffersToplevelState()) {
    qt::TellOnceOnChoosingBeyondFirst(*sizes, [&shell] {
      shell.MsgBox(velmora::texts::kWindowStateX11Only,
                   velmora::platform::kMbOk | velmora::platform::kMbIconInformation, std::nullopt);
    });
  }
#endif
  // Where the settings go, and a settings file that could not be read, when the user is to hear
  // of it: once the dialog (and its icon) is there to own the message.
  std::u16string notice = p.posix.posixShell().SettingsNotice();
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
}

int RunDialog(const StartupOptions& options, bool accessibilitySwitchIsOurs,
              const ClientWorld& client) {
  DialogShowing showing(options, accessibilitySwitchIsOurs, client.environment != nullptr);
  return showing.Run(client);
}

}  // namespace velmora::app
