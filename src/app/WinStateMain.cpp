// velmora-winstate: started detached by the launcher after a program start; gives the program's
// first window the chosen show state and ends. In a Wayland session it asks the compositor
// through its foreign-toplevel protocol first; the X server is used only where that protocol is
// missing and Xwayland already runs (a connection would start an Xwayland that waits for one).
//   velmora-winstate --pid N --startup-id S --show N --timeout-ms N
// Exit status: 0 applied, 10 nothing to apply, 11 no window in time, 12 no display, 13 the
// compositor did not take the state up, 14 no way to apply it on this session, 2 usage.
#include <dirent.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/x11/ProcessFamily.h"
#include "platform/x11/WindowStateWatcher.h"
#include "platform/x11/WindowWatch.h"
#if VELMORA_WITH_WAYLAND
#include "platform/wayland/ToplevelWatch.h"
#endif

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

namespace x11 = velmora::platform::x11;
using Clock = std::chrono::steady_clock;

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// The pid of the Wayland compositor this session talks to: the peer of its socket; 0 if unknown.
pid_t CompositorPid() {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (display == nullptr || *display == '\0') return 0;
  std::string path = display;
  if (path.front() != '/') {
    if (runtime == nullptr || *runtime == '\0') return 0;
    path = std::string(runtime) + "/" + path;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return 0;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  pid_t pid = 0;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0) pid = peer.pid;
  }
  ::close(fd);
  return pid;
}

// A process's parent and owner, from /proc.
bool ParentAndOwner(const std::string& folder, pid_t& parent, uid_t& owner) {
  std::ifstream status(folder + "/status");
  bool haveParent = false;
  bool haveOwner = false;
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("PPid:", 0) == 0) haveParent = (parent = std::atoi(line.c_str() + 5), true);
    if (line.rfind("Uid:", 0) == 0) {
      owner = static_cast<uid_t>(std::strtoul(line.c_str() + 4, nullptr, 10));
      haveOwner = true;
    }
  }
  return haveParent && haveOwner;
}

// Whether this session's Xwayland runs already, by the process table: a child of the session's
// compositor (or, where the compositor is not known, one of this user's), never another
// session's or another user's.
bool XwaylandRuns(pid_t compositor) {
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return false;
  bool found = false;
  while (dirent* entry = ::readdir(proc)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    const std::string folder = std::string("/proc/") + entry->d_name;
    std::ifstream comm(folder + "/comm");
    std::string name;
    if (!std::getline(comm, name) || name != "Xwayland") continue;
    pid_t parent = 0;
    uid_t owner = 0;
    if (!ParentAndOwner(folder, parent, owner)) continue;
    if (compositor > 0 ? parent == compositor : owner == ::getuid()) {
      found = true;
      break;
    }
  }
  ::closedir(proc);
  return found;
}

// The names the started program's processes go by: each one's command name and the file name
// of its executable.
std::vector<std::string> ProgramNames(x11::ProcessFamily& family) {
  family.Refresh();
  std::vector<std::string> names;
  for (const pid_t member : family.members()) {
    const std::string folder = "/proc/" + std::to_string(member);
    std::ifstream comm(folder + "/comm");
    std::string name;
    if (std::getline(comm, name) && !name.empty()) names.push_back(name);
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink(folder + "/exe", ec);
    if (!ec && !exe.filename().empty()) names.push_back(exe.filename().string());
  }
  return names;
}

// The X11 watch in a Wayland session: only once Xwayland runs (the program may be starting it),
// within the time left.
x11::WatchOutcome WatchThroughXwayland(x11::WatchRequest request) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(request.timeoutMs);
  const pid_t compositor = CompositorPid();
  while (!XwaylandRuns(compositor)) {
    if (Clock::now() >= deadline) return x11::WatchOutcome::kNotHere;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  request.timeoutMs = static_cast<int32_t>(std::max<int64_t>(
      0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()));
  return x11::RunWindowWatch(request);
}

x11::WatchOutcome Watch(const x11::WatchRequest& request) {
  if (request.showWindow != 3 && request.showWindow != 6) return x11::WatchOutcome::kNothingToDo;
  if (!Set("WAYLAND_DISPLAY")) return x11::RunWindowWatch(request);
#if VELMORA_WITH_WAYLAND
  namespace wayland = velmora::platform::wayland;
  x11::ProcessFamily family(request.pid);
  wayland::ToplevelRequest toplevel;
  toplevel.programNames = [&family] { return ProgramNames(family); };
  toplevel.showWindow = request.showWindow;
  toplevel.timeoutMs = request.timeoutMs;
  switch (wayland::RunToplevelWatch(toplevel)) {
    case wayland::ToplevelOutcome::kApplied:
      return x11::WatchOutcome::kApplied;
    case wayland::ToplevelOutcome::kNotTakenUp:
      return x11::WatchOutcome::kNotTakenUp;
    case wayland::ToplevelOutcome::kTimedOut:
      return x11::WatchOutcome::kTimedOut;
    case wayland::ToplevelOutcome::kNoProtocol:
    case wayland::ToplevelOutcome::kNoDisplay:
      break;
  }
#endif
  if (!Set("DISPLAY")) return x11::WatchOutcome::kNotHere;
  return WatchThroughXwayland(request);
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<velmora::platform::x11::WatchRequest> request = ParseArguments(argc, argv);
  if (!request) return kUsageError;
  return static_cast<int>(Watch(*request));
}
