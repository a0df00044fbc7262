// The resident velmora's loop: between dialogs the warm QApplication waits for a connection;
// each request gets the dialog anew, in the client's folder and with its environment, and its
// code goes back to the client. A client that goes away closes its dialog.
#include "ResidentServe.h"

#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "DialogRun.h"
#include "launcher/StartupOptions.h"
#include "launcher/Texts.h"
#include "platform/common/Utf8.h"
#include "platform/posix/PosixShell.h"
#include "platform/posix/resident/ResidentServer.h"
#include "platform/posix/resident/ResidentSocket.h"
#include "platform/qt/QtResident.h"
#include "platform/qt/QtShell.h"
#include "platform/qt/QtStartup.h"
#include "platform/qt/QtSupport.h"

namespace velmora::app {

namespace {

namespace resident = velmora::platform::posix::resident;

constexpr int kAbandoned = -2;

void PrintError(const std::u16string& text) {
  const std::string bytes = velmora::text::ToUtf8(text) + "\n";
  std::fwrite(bytes.data(), 1, bytes.size(), stderr);
  std::fflush(stderr);
}

void Log(const std::string& line) {
  std::fprintf(stderr, "velmora --server: %s\n", line.c_str());
  std::fflush(stderr);
}

// The command line as main reads it: the whole of it the template, unless an option leads.
StartupOptions OptionsOf(const std::vector<std::string>& rawArgs) {
  std::vector<std::u16string> args;
  for (const std::string& arg : rawArgs) args.push_back(velmora::text::FromUtf8(arg));
  return ParseStartupOptions(args, [&args](size_t first) {
    return velmora::platform::posix::JoinArguments({args.begin() + first, args.end()});
  });
}

// The next dialog, loaded and its view made while the server waits: for the command line of the
// last request, which the next one most often repeats (a desktop's launcher or shortcut).
struct ReadyDialog {
  std::vector<std::string> args;
  std::unique_ptr<DialogShowing> showing;  // null: none ready
};

// Serves one accepted connection: the dialog, or a reply that sends the client its own way.
// ready is taken when it is for the same command line and still current, and dropped otherwise;
// after the dialog the next one is made ready.
void Serve(resident::Connection& connection, const resident::ServerWorld& world, int listenFd,
           bool accessibilitySwitchIsOurs, ReadyDialog& ready) {
  if (std::string why = resident::DeclineReason(world, connection.request()); !why.empty()) {
    connection.Send({resident::ReplyKind::kDeclined, 0, why});
    return;
  }
  const StartupOptions options = OptionsOf(connection.request().args);
  // Usage, version and option errors are the client's own business: they never come here.
  if (options.action != StartupOptions::Action::kDialog) {
    connection.Send({resident::ReplyKind::kDeclined, 0, "not a dialog's command line"});
    return;
  }
  if (::fchdir(connection.folder()) != 0) {
    connection.Send({resident::ReplyKind::kRefused, 0, "the working folder cannot be entered"});
    return;
  }
  if (!connection.Send({resident::ReplyKind::kAccepted, 0, {}})) {
    ::chdir("/");
    return;
  }
  bool abandoned = false;
  velmora::platform::qt::ReadableWatch hangup(connection.fd(), [&] {
    if (abandoned || !connection.PeerHasGone()) return;
    abandoned = true;
    for (QWidget* widget : QApplication::topLevelWidgets()) widget->hide();
    QCoreApplication::exit(kAbandoned);
  });
  // A second client while a dialog is shown does the job itself.
  velmora::platform::qt::ReadableWatch busy(listenFd, [listenFd] {
    std::string reason;
    resident::Connection second = resident::Accept(listenFd, &reason);
    if (second.fd() == -1) {
      Log(reason);
    } else {
      second.Send({resident::ReplyKind::kDeclined, 0, "busy with another dialog"});
    }
  });
  ClientWorld client{&connection.request().environment, connection.folder(), {}, &abandoned};
  for (const std::string& entry : connection.request().environment) {
    if (entry.starts_with("DESKTOP_STARTUP_ID=")) client.startupId = entry.substr(19);
  }
  // Shown as made ready only while nothing it read has changed: the settings folder, the
  // settings file's version (another launcher, another machine), nothing to tell.
  std::unique_ptr<DialogShowing> showing;
  if (ready.showing && ready.args == connection.request().args && ready.showing->StillCurrent()) {
    showing = std::move(ready.showing);
  }
  // One not taken goes after the dialog, as every dialog's window goes: not while the window
  // system's clients look for the new one.
  std::unique_ptr<DialogShowing> stale = std::move(ready.showing);
  ready = {};
  if (!showing) showing = std::make_unique<DialogShowing>(options, accessibilitySwitchIsOurs, true);
  const int code = showing->Run(client);
  showing.reset();
  stale.reset();
  hangup.Stop();
  busy.Stop();
  ::chdir("/");
  if (abandoned) {
    Log("the client went away; its dialog was closed");
  } else {
    connection.Send({resident::ReplyKind::kDone, code, {}});
  }
  // In the server's own folder: the load reads nothing relative to it.
  auto next = std::make_unique<DialogShowing>(options, accessibilitySwitchIsOurs, true, true);
  if (!next->Ended()) ready = {connection.request().args, std::move(next)};
  // What the dialog freed goes back to the system, and the pages of its fonts that it read
  // (the font files stay mapped for the next dialog): the server waits small between dialogs.
  ::malloc_trim(0);
  velmora::platform::qt::ReleaseFontFilePages();
}

}  // namespace

int RunServer(char* argv0) {
  namespace qt = velmora::platform::qt;
  // The socket first: a second server, or a folder that is not the user's, ends here, before
  // anything of the display.
  const resident::Listening listening = resident::Listen();
  if (listening.fd == -1) {
    PrintError(velmora::texts::kResidentCannotListen + listening.error);
    return 1;
  }
  // What a client must share with this server: read before Qt sets variables of its own.
  const resident::ServerWorld world = resident::CurrentWorld(VELMORA_VERSION);
  ::signal(SIGPIPE, SIG_IGN);
  ::chdir("/");

  const DialogApplication application(argv0);
  // Between dialogs there is no window, and that ends nothing.
  QApplication::setQuitOnLastWindowClosed(false);

  ReadyDialog ready;
  while (true) {
    if (!qt::RunUntilReadable(listening.fd)) continue;
    std::string reason;
    resident::Connection connection = resident::Accept(listening.fd, &reason);
    if (connection.fd() == -1) {
      Log(reason);
      continue;
    }
    Serve(connection, world, listening.fd, application.AccessibilitySwitchIsOurs(), ready);
  }
}

}  // namespace velmora::app
