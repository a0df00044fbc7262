// The velmora command: its options, the visit to a resident velmora, and else the dialog
// module (DialogEntry.h), which holds everything of Qt. The command links no Qt, so a command
// line handed to a resident velmora costs no more than a small program's start.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "CommandLine.h"
#include "DialogModule.h"
#include "ResidentServe.h"
#include "launcher/StartupOptions.h"
#include "platform/common/Utf8.h"

namespace {

void Print(const std::u16string& text, std::FILE* stream = stdout) {
  const std::string bytes = velmora::text::ToUtf8(text);
  std::fwrite(bytes.data(), 1, bytes.size(), stream);
}

}  // namespace

int main(int argc, char** argv) {
  using velmora::app::JapaneseMessages;
  const velmora::StartupOptions options = velmora::app::ParseCommandLine(argc, argv);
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
  // A resident velmora of this user shows the dialog in a fraction of the time a start takes;
  // when none answers, or it cannot serve this session, this process does it all itself.
  if (options.action != velmora::StartupOptions::Action::kServer) {
    if (int code = 0; velmora::app::TryResident(argc, argv, &code)) {
      std::fflush(nullptr);
      ::_exit(code);
    }
  }
  // The server, or the dialog in this process: the module ends the process itself.
  return velmora::app::RunDialogModule(argc, argv);
}
