// The velmora program: its options, the visit to a resident velmora, and else the Qt
// application and one showing of the launcher dialog (DialogRun).
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "DialogRun.h"
#include "ResidentServe.h"
#include "launcher/StartupOptions.h"
#include "platform/common/Utf8.h"
#include "platform/posix/PosixShell.h"
#include "platform/qt/QtShell.h"
#include "platform/qt/QtStartup.h"
#include "platform/qt/QtSupport.h"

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
  if (options.action == velmora::StartupOptions::Action::kServer) {
    std::fflush(nullptr);
    ::_exit(velmora::app::RunServer(argv[0]));
  }
  // A resident velmora of this user shows the dialog in a fraction of the time a start takes;
  // when none answers, or it cannot serve this session, this process does it all itself.
  if (int code = 0; velmora::app::TryResident(argc, argv, &code)) {
    std::fflush(nullptr);
    ::_exit(code);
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
  const int code = velmora::app::RunDialog(options, accessibilitySwitchIsOurs);
  std::fflush(nullptr);
  std::cout.flush();
  std::cerr.flush();
  ::_exit(code);
}
