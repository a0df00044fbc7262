// Xvfb and openbox for the window-state tests, child processes, and window state read-back.
#include "X11Session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include "platform/x11/ProcessFamily.h"

// Gives tests an X display of their own with a window manager on it, and reads window state back
// over a separate xcb connection. X11Session::Start spawns Xvfb, learns the display number through
// a pipe, exports DISPLAY, spawns openbox and then uses a WindowReader to wait until new windows
// are really managed. The destructor ends both processes through KillAndReap. The free functions
// for spawning, waiting and reading lines share one pattern: a steady-clock deadline with short
// polls, so a stuck child costs a test time but does not hang it.
extern char** environ;

namespace velmora::test {

namespace {

using Clock = std::chrono::steady_clock;

// xcb hands out replies from malloc, so a unique_ptr holding one must release it with free, not
// delete.
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

// Copies this process's environment and applies the changes in order: "NAME=value" replaces or
// adds, a bare "NAME" removes. With {"A=1", "B"} the result holds A=1 and no B.
std::vector<std::string> ChangedEnvironment(const std::vector<std::string>& changes) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry != nullptr; ++entry) result.emplace_back(*entry);
  for (const std::string& change : changes) {
    std::string name = change.substr(0, change.find('='));
    // The "=" is part of the comparison, so a change to PATH leaves a variable such as PATH_EXTRA
    // alone.
    std::erase_if(result, [&](const std::string& entry) {
      return entry.compare(0, name.size() + 1, name + "=") == 0;
    });
    if (change.find('=') != std::string::npos) result.push_back(change);
  }
  return result;
}

// The pointers borrow from texts, which must stay alive and unchanged while they are used; the
// closing null ends the list for posix_spawn.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (std::string& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

}  // namespace

// Returns the first executable match in PATH order, or an empty string. Empty entries, as in
// "/a::/b", are skipped, and the last folder is handled by treating the end of the text as a
// colon.
std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string candidate = folders.substr(start, end - start) + "/" + name;
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

// Returns the child's pid, or 0 when the spawn failed. argv must not be empty, and argv[0] must be
// a path, since posix_spawn does not search PATH. With stdoutFd set, the caller owns the read end
// it receives, which is -1 if no pipe could be made.
pid_t SpawnProcess(const std::vector<std::string>& argv,
                   const std::vector<std::string>& environment, int* stdoutFd) {
  std::vector<std::string> arguments = argv;
  std::vector<std::string> variables = ChangedEnvironment(environment);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  int pipeFds[2] = {-1, -1};
  // Both pipe ends close on exec; only the copy made on descriptor 1 stays open in the child.
  if (stdoutFd != nullptr && ::pipe2(pipeFds, O_CLOEXEC) == 0) {
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  // A process group of its own, so that KillAndReap also ends what the child forked.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = 0;
  int failed = posix_spawn(&pid, arguments[0].c_str(), &actions, &attributes,
                           Pointers(arguments).data(), Pointers(variables).data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write end, or a reader would never see end of file after the child
  // exits.
  if (pipeFds[1] >= 0) ::close(pipeFds[1]);
  if (stdoutFd != nullptr) *stdoutFd = pipeFds[0];
  return failed == 0 ? pid : 0;
}

// Reaps the child and returns its raw wait status, for ExitCode to decode. Empty means either that
// time ran out or that waitpid failed, for example because pid is not a child; a timeout of 0
// still checks once.
std::optional<int> WaitForExit(pid_t pid, int timeoutMs) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    int status = 0;
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return status;
    if (done < 0) return std::nullopt;
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Follows the shell's convention: a child ended by SIGKILL (9) gives 137, a normal exit its own
// code, and no status gives -1.
int ExitCode(std::optional<int> status) {
  if (!status) return -1;
  return WIFSIGNALED(*status) ? 128 + WTERMSIG(*status) : WEXITSTATUS(*status);
}

void KillAndReap(pid_t pid) {
  // A pid of 0 means nothing was spawned; kill would take it as this process's own group.
  if (pid <= 0) return;
  auto signal = [pid](int number) {
    // The group is tried first. Start spawns Xvfb without a group of its own, so for such a child
    // the signal goes to the process alone.
    if (::kill(-pid, number) != 0) ::kill(pid, number);
  };
  signal(SIGTERM);
  if (!WaitForExit(pid, 5000)) {
    signal(SIGKILL);
    WaitForExit(pid, 5000);
  }
}

// Returns the line without its newline. Reading one byte at a time leaves whatever follows in the
// pipe for the next call. A line cut off by end of file or by the deadline is dropped and gives
// nothing.
std::optional<std::string> ReadLine(int fd, int timeoutMs) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string line;
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd waiter{fd, POLLIN, 0};
    // A timeout or an interrupted poll goes back to the top, where the time left is worked out
    // again.
    if (::poll(&waiter, 1, static_cast<int>(left.count())) <= 0) continue;
    char c = 0;
    if (::read(fd, &c, 1) != 1) return std::nullopt;
    if (c == '\n') return line;
    line += c;
  }
}

namespace {

// Plain reads: /proc files of a process that ends meanwhile fail to read.
std::string ReadProcText(const std::string& path) {
  std::string text;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[512];
  ssize_t count = 0;
  while ((count = ::read(fd, buffer, sizeof(buffer))) > 0) {
    text.append(buffer, static_cast<size_t>(count));
  }
  ::close(fd);
  return text;
}

}  // namespace

// Lists direct children of this process only, by comparing the parent in each /proc stat with
// getpid. For example, "a-very-long-program-name" is looked up as "a-very-long-pro". If /proc
// cannot be opened the list is empty.
std::vector<pid_t> ChildrenNamed(const std::string& name) {
  // The kernel keeps the first 15 bytes of the name, with a newline.
  const std::string comm = name.substr(0, 15) + "\n";
  std::vector<pid_t> result;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process that has gone reads as empty text, which never equals comm because comm holds at
    // least the newline.
    if (ReadProcText("/proc/" + pid + "/comm") != comm) continue;
    if (platform::x11::ParentFromStat(ReadProcText("/proc/" + pid + "/stat")) == ::getpid()) {
      result.push_back(static_cast<pid_t>(std::stol(pid)));
    }
  }
  return result;
}

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    // One last check at the deadline catches a condition that came true during the final sleep.
    if (Clock::now() >= deadline) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

X11Session::~X11Session() {
  // The window manager is a client of the server, so it ends first, while its display still
  // exists.
  KillAndReap(windowManager_);
  KillAndReap(server_);
}

std::string X11Session::MissingTools() {
  std::string missing;
  for (const char* tool : {"Xvfb", "openbox"}) {
    if (FindOnPath(tool).empty()) missing += std::string(missing.empty() ? "" : ", ") + tool;
  }
  return missing;
}

// On failure this returns false with the reason in *error, so error must not be null; processes
// already spawned are left to the destructor.
bool X11Session::Start(std::string* error) {
  // -displayfd: the server takes the first free display number and writes it to the pipe, so
  // that parallel test programs never collide.
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
    *error = "pipe failed";
    return false;
  }
  // The "3" names the descriptor that the dup2 action below fills with the pipe's write end. With
  // -noreset the server does not reset when its last client disconnects.
  std::vector<std::string> arguments = {FindOnPath("Xvfb"), "-displayfd", "3",   "-screen", "0",
                                        "1024x768x24",      "-nolisten",  "tcp", "-noreset"};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 3);
  int failed = posix_spawn(&server_, arguments[0].c_str(), &actions, nullptr,
                           Pointers(arguments).data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  // If the server exits early, the pipe reaches end of file and ReadLine returns at once instead
  // of waiting the full 15 seconds.
  std::optional<std::string> number = failed == 0 ? ReadLine(pipeFds[0], 15000) : std::nullopt;
  ::close(pipeFds[0]);
  if (!number || number->empty()) {
    *error = "Xvfb did not start";
    return false;
  }
  display_ = ":" + *number;
  ::setenv("DISPLAY", display_.c_str(), 1);

  // Must follow setenv: SpawnProcess copies the current environment, and that is how openbox finds
  // the display.
  windowManager_ = SpawnProcess({FindOnPath("openbox"), "--sm-disable"});
  if (windowManager_ == 0) {
    *error = "openbox did not start";
    return false;
  }
  WindowReader reader(display_);
  if (!reader.connected() || !WaitUntil([&] { return reader.SupportingWindowManager(); }, 15000)) {
    *error = "openbox did not announce itself on " + display_;
    return false;
  }
  // openbox announces itself before it takes over the root window's map requests; a window
  // mapped in between is never managed. Ready means a window of ours is managed.
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(15);
  // Each round maps a fresh window and gives it half a second, since waiting longer on one that
  // was missed would not help.
  while (!reader.ManagesNewWindow(500)) {
    if (Clock::now() >= deadline) {
      *error = "openbox does not manage windows on " + display_;
      return false;
    }
  }
  return true;
}

// ready_ becomes true only after the connection, the EWMH atoms and WM_STATE have all succeeded.
WindowReader::WindowReader(const std::string& display) {
  connection_ = xcb_connect(display.c_str(), nullptr);
  if (xcb_connection_has_error(connection_)) return;
  if (!xcb_ewmh_init_atoms_replies(&ewmh_, xcb_ewmh_init_atoms(connection_, &ewmh_), nullptr)) {
    return;
  }
  wmState_ = Intern("WM_STATE");
  ready_ = wmState_ != XCB_NONE;
}

// The 0 asks the server to create the atom if it is unknown, so XCB_NONE means the request itself
// failed.
xcb_atom_t WindowReader::Intern(const char* name) {
  std::unique_ptr<xcb_intern_atom_reply_t, FreeDeleter> atom(xcb_intern_atom_reply(
      connection_, xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name),
      nullptr));
  return atom ? atom->atom : XCB_NONE;
}

bool WindowReader::HasProperty(xcb_window_t window, const char* name) {
  // Zero length is requested because the type alone answers: it is XCB_NONE when the property is
  // absent, while an empty property still counts.
  std::unique_ptr<xcb_get_property_reply_t, FreeDeleter> reply(xcb_get_property_reply(
      connection_,
      xcb_get_property(connection_, 0, window, Intern(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 0),
      nullptr));
  return reply && reply->type != XCB_NONE;
}

// Searches the window manager's client list on screen 0, so a window that is not managed is not
// found. The whole WM_NAME must equal title; the first match wins and 0 means none.
xcb_window_t WindowReader::FindClient(const std::string& title) {
  xcb_ewmh_get_windows_reply_t clients;
  if (!xcb_ewmh_get_client_list_reply(&ewmh_, xcb_ewmh_get_client_list(&ewmh_, 0), &clients,
                                      nullptr)) {
    return 0;
  }
  xcb_window_t found = 0;
  for (uint32_t i = 0; i < clients.windows_len && found == 0; ++i) {
    // The length 256 counts 32-bit units, so up to 1024 bytes of the title are compared.
    std::unique_ptr<xcb_get_property_reply_t, FreeDeleter> name(xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, clients.windows[i], XCB_ATOM_WM_NAME,
                         XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
        nullptr));
    if (name &&
        std::string(static_cast<const char*>(xcb_get_property_value(name.get())),
                    static_cast<size_t>(xcb_get_property_value_length(name.get()))) == title) {
      found = clients.windows[i];
    }
  }
  xcb_ewmh_get_windows_reply_wipe(&clients);
  return found;
}

WindowReader::~WindowReader() {
  if (ready_) xcb_ewmh_connection_wipe(&ewmh_);
  // xcb_connect returns an object even when it fails, and that too has to be released here.
  xcb_disconnect(connection_);
}

std::vector<xcb_atom_t> WindowReader::NetWmState(xcb_window_t window) {
  std::vector<xcb_atom_t> result;
  xcb_ewmh_get_atoms_reply_t state;
  if (xcb_ewmh_get_wm_state_reply(&ewmh_, xcb_ewmh_get_wm_state(&ewmh_, window), &state, nullptr)) {
    // The atoms lie inside the reply, so they are copied out before it is wiped.
    result.assign(state.atoms, state.atoms + state.atoms_len);
    xcb_ewmh_get_atoms_reply_wipe(&state);
  }
  return result;
}

bool WindowReader::Maximized(xcb_window_t window) {
  std::vector<xcb_atom_t> state = NetWmState(window);
  auto has = [&](xcb_atom_t atom) {
    return std::find(state.begin(), state.end(), atom) != state.end();
  };
  return has(ewmh_._NET_WM_STATE_MAXIMIZED_VERT) && has(ewmh_._NET_WM_STATE_MAXIMIZED_HORZ);
}

// Also true for a window maximized in one direction only, where Maximized gives false.
bool WindowReader::AnyMaximized(xcb_window_t window) {
  std::vector<xcb_atom_t> state = NetWmState(window);
  auto has = [&](xcb_atom_t atom) {
    return std::find(state.begin(), state.end(), atom) != state.end();
  };
  return has(ewmh_._NET_WM_STATE_MAXIMIZED_VERT) || has(ewmh_._NET_WM_STATE_MAXIMIZED_HORZ);
}

// WM_STATE holds two 32-bit values, the state and an icon window; the first is returned, such as 1
// for normal or 3 for iconic. A result of 0 covers a missing property, which ManagesNewWindow
// takes as not managed.
uint32_t WindowReader::WmState(xcb_window_t window) {
  std::unique_ptr<xcb_get_property_reply_t, FreeDeleter> reply(xcb_get_property_reply(
      connection_, xcb_get_property(connection_, 0, window, wmState_, wmState_, 0, 2), nullptr));
  if (!reply || reply->type != wmState_ || xcb_get_property_value_length(reply.get()) < 4) {
    return 0;
  }
  return *static_cast<uint32_t*>(xcb_get_property_value(reply.get()));
}

// Maps a small window and waits for the window manager to put WM_STATE on it. The window is
// destroyed whatever the outcome, so none is left for later tests to meet.
bool WindowReader::ManagesNewWindow(int timeoutMs) {
  xcb_screen_t* screen = ewmh_.screens[0];
  xcb_window_t window = xcb_generate_id(connection_);
  xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 50, 50, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
  xcb_map_window(connection_, window);
  xcb_flush(connection_);
  bool managed = WaitUntil([&] { return WmState(window) != 0; }, timeoutMs);
  xcb_destroy_window(connection_, window);
  // Nothing after this waits for a reply, so without the flush the destroy request could stay in
  // xcb's buffer.
  xcb_flush(connection_);
  return managed;
}

bool WindowReader::SupportingWindowManager() {
  xcb_window_t check = XCB_NONE;
  return xcb_ewmh_get_supporting_wm_check_reply(
             &ewmh_, xcb_ewmh_get_supporting_wm_check(&ewmh_, ewmh_.screens[0]->root), &check,
             nullptr) &&
         check != XCB_NONE;
}

}  // namespace velmora::test
