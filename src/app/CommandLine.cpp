/*
 * Turns the arguments after the command's name into UTF-16 for ParseStartupOptions, with a
 * callback that joins them from a given index on. The first non-empty locale variable alone
 * decides the message language, by its "ja" prefix.
 */
#include "CommandLine.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/common/Utf8.h"
#include "platform/posix/PosixShell.h"

namespace velmora::app {

StartupOptions ParseCommandLine(int argc, char** argv) {
  std::vector<std::u16string> args;
  for (int i = 1; i < argc; ++i) args.push_back(velmora::text::FromUtf8(argv[i]));
  return ParseStartupOptions(args, [&args](size_t first) {
    return velmora::platform::posix::JoinArguments({args.begin() + first, args.end()});
  });
}

bool JapaneseMessages() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return std::string_view(value).starts_with("ja");
  }
  return false;
}

}  // namespace velmora::app
