// velmora-winstate: started detached by the launcher after a program start; gives the program's
// first window the chosen show state and ends.
//   velmora-winstate --pid N --startup-id S --show N --timeout-ms N
// Exit status: 0 applied, 10 nothing to apply, 11 no window in time, 12 no display, 2 usage.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/x11/WindowStateWatcher.h"
#include "platform/x11/WindowWatch.h"

namespace {

constexpr int kUsageError = 2;

std::optional<long> ParseNumber(const char* text) {
  if (text == nullptr || *text == '\0') return std::nullopt;
  errno = 0;
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0') return std::nullopt;
  return value;
}

std::optional<velmora::platform::x11::WatchRequest> ParseArguments(int argc, char** argv) {
  velmora::platform::x11::WatchRequest request;
  request.timeoutMs = velmora::platform::x11::kWindowWatchTimeoutMs;
  bool havePid = false;
  for (int i = 1; i < argc; i += 2) {
    std::string_view name = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (value == nullptr) return std::nullopt;
    if (name == "--startup-id") {
      request.startupId = value;
      continue;
    }
    std::optional<long> number = ParseNumber(value);
    if (!number) return std::nullopt;
    if (name == "--pid" && *number > 0 && *number <= INT32_MAX) {
      request.pid = static_cast<pid_t>(*number);
      havePid = true;
    } else if (name == "--show" && *number >= INT32_MIN && *number <= INT32_MAX) {
      request.showWindow = static_cast<int32_t>(*number);
    } else if (name == "--timeout-ms" && *number >= 0 && *number <= INT32_MAX) {
      request.timeoutMs = static_cast<int32_t>(*number);
    } else {
      return std::nullopt;
    }
  }
  if (!havePid) return std::nullopt;
  return request;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<velmora::platform::x11::WatchRequest> request = ParseArguments(argc, argv);
  if (!request) return kUsageError;
  return static_cast<int>(velmora::platform::x11::RunWindowWatch(*request));
}
