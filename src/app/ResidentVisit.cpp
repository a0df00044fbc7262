// The velmora command's visit to a resident velmora: the command line, working folder and
// environment over the user's socket, and the dialog's code back. Part of the command itself,
// which links no Qt (the server's side is in ResidentServe.cpp, in the dialog module).
#include <cstdio>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "ResidentServe.h"
#include "launcher/Texts.h"
#include "platform/common/Utf8.h"
#include "platform/posix/resident/ResidentClient.h"

namespace velmora::app {

namespace {

void PrintError(const std::u16string& text) {
  const std::string bytes = velmora::text::ToUtf8(text) + "\n";
  std::fwrite(bytes.data(), 1, bytes.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

bool TryResident(int argc, char** argv, int* code) {
  namespace resident = velmora::platform::posix::resident;
  std::vector<std::string> args(argv + 1, argv + argc);
  const resident::ClientOutcome outcome = resident::RunThroughServer(VELMORA_VERSION, args);
  if (outcome.code) {
    *code = *outcome.code;
    return true;
  }
  if (!outcome.notice.empty()) {
    PrintError((JapaneseMessages() ? velmora::texts::kResidentNotUsed
                                   : velmora::texts::kResidentNotUsedEnglish) +
               velmora::text::FromUtf8(outcome.notice));
  }
  return false;
}

}  // namespace velmora::app
