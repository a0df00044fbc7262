// Support for the window-state tests: a private X server with a window manager, child processes
// with their own environment, and reading a window's state back from the server.
#pragma once

#include <sys/types.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora::test {

// The full path of a program found on PATH; empty when there is none.
std::string FindOnPath(const std::string& name);

// Starts argv[0] (a path) in a process group of its own, with the test's environment changed by
// environment: "NAME=value" sets, "NAME" alone removes. With stdoutFd, the child's standard
// output is a pipe read there.
pid_t SpawnProcess(const std::vector<std::string>& argv,
                   const std::vector<std::string>& environment = {}, int* stdoutFd = nullptr);

// The wait status once the process has ended, or nothing when it still runs after timeoutMs
// (a guard against a hung child, not a measurement).
std::optional<int> WaitForExit(pid_t pid, int timeoutMs);

// The exit code in a wait status; 128 + the signal for a process killed by one (as a shell shows
// it); -1 for no status (the process did not end).
int ExitCode(std::optional<int> status);

// Ends a child that may still run, and its process group, and reaps it.
void KillAndReap(pid_t pid);

// One line from a pipe, without its newline; nothing when none came within timeoutMs.
std::optional<std::string> ReadLine(int fd, int timeoutMs);

// This process's children, ended or not, whose executable has the given name.
std::vector<pid_t> ChildrenNamed(const std::string& name);

// Polls condition until it holds or timeoutMs have passed; returns its last value.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs);

// Xvfb on a display number that it picks itself, with openbox managing it.
class X11Session {
 public:
  X11Session() = default;
  ~X11Session();
  X11Session(const X11Session&) = delete;
  X11Session& operator=(const X11Session&) = delete;

  // Which of Xvfb and openbox is not installed; empty when both are.
  static std::string MissingTools();

  // Starts both and waits until the window manager has announced itself. On failure, error says
  // why.
  bool Start(std::string* error);

  const std::string& display() const { return display_; }

 private:
  pid_t server_ = 0;
  pid_t windowManager_ = 0;
  std::string display_;
};

// A connection of the test's own for reading window properties.
class WindowReader {
 public:
  explicit WindowReader(const std::string& display);
  ~WindowReader();
  WindowReader(const WindowReader&) = delete;
  WindowReader& operator=(const WindowReader&) = delete;

  bool connected() const { return ready_; }
  bool Maximized(xcb_window_t window);     // both maximized atoms in _NET_WM_STATE
  bool AnyMaximized(xcb_window_t window);  // either of them
  uint32_t WmState(xcb_window_t window);   // WM_STATE: 1 normal, 3 iconic, 0 none
  bool SupportingWindowManager();          // _NET_SUPPORTING_WM_CHECK is set
  bool HasProperty(xcb_window_t window, const char* name);
  // The managed window (in _NET_CLIENT_LIST) whose WM_NAME is title; 0 when there is none.
  xcb_window_t FindClient(const std::string& title);
  // Maps a window of its own and tells whether the window manager took it within timeoutMs.
  bool ManagesNewWindow(int timeoutMs);

 private:
  std::vector<xcb_atom_t> NetWmState(xcb_window_t window);
  xcb_atom_t Intern(const char* name);

  xcb_connection_t* connection_ = nullptr;
  xcb_ewmh_connection_t ewmh_{};
  bool ready_ = false;
  xcb_atom_t wmState_ = XCB_NONE;
};

}  // namespace velmora::test
