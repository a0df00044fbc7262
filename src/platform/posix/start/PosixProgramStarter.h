// Starting programs on Linux from a launcher's request: the template split by the Windows C
// runtime's rules, or run by /bin/sh in a terminal emulator, the file text never read as code.
//
// The starter's room (platform/posix/start/): this class, the shell script made of a template
// (ShellTemplate) and its check (StarterShellCheck), the spawn (StarterSpawn) and the terminal
// emulator (StarterTerminal). It may include the interfaces (platform/*.h) and the shared helpers
// (platform/common/, where the Windows command-line rules are) only: nothing of the store, the code
// pages or the rest of platform/posix/.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ProgramStarter.h"
#include "platform/common/WindowsCommandLine.h"
#include "platform/posix/start/ShellTemplate.h"

namespace velmora::platform::posix {

class ChildExit;

class PosixProgramStarter : public ProgramStarter {
 public:
  // Called after each successful start with the started process, the DESKTOP_STARTUP_ID given
  // to it and the show-window code, so that a window watcher can apply the state to its window.
  using WindowStateHook =
      std::function<void(pid_t pid, const std::string& startupId, int32_t showWindow)>;

  PosixProgramStarter();

  // Without the interpreter: the template is split into argv by the C runtime's rules, the file
  // text put into the arguments where "%1" stands, argv[0] looked up on PATH. With it: the
  // template runs as a /bin/sh script in a terminal emulator with the file text as "$1"
  // (ShellScriptFromTemplate); kKeepOpen leaves an interactive shell behind it, and with
  // kCloseAtEnd sh's own failure (status 2, 126, 127) keeps the terminal open until Enter.
  // Refused before anything starts: a script that /bin/sh -n cannot read, a file reference in a
  // comment, and an argument or a whole argv that the kernel would not take (also the ones that
  // the script's own command would get).
  // Started programs are reaped by a detached waiter thread each. Failures come back as a
  // Japanese reason with the program's name.
  StartResult Start(const LaunchRequest& request) override;

  // The show-window code of the last start; applied to the window later (X11).
  int32_t LastShowWindow() const { return lastShowWindow_; }

  // Terminal emulators tried in order for the interpreter; tests set their own. A name without
  // '/' is looked up on PATH; an empty list means that there is no terminal. A terminal counts
  // as started once its script has begun; one that ends before that with a failure status or a
  // signal (no display, a broken install) is passed over like one that cannot be executed.
  void SetTerminalCandidates(std::vector<std::string> candidates) {
    terminals_ = std::move(candidates);
  }

  void SetWindowStateHook(WindowStateHook hook) { windowStateHook_ = std::move(hook); }
  // Variables of this process's environment that the started programs do not inherit: those
  // it set for itself only.
  void SetEnvironmentLeftOut(std::vector<std::string> names) { leftOut_ = std::move(names); }
  // The environment ("NAME=value" entries) that the started programs get instead of this
  // process's, and the one their PATH and TERMINAL are read from: a resident launcher starts
  // with its client's. The terminal candidates follow its TERMINAL.
  void SetEnvironment(std::vector<std::string> environment);
  // The folder, open as a descriptor (not owned; -1: this process's), that the started
  // programs run in.
  void SetWorkingFolder(int folder) { folder_ = folder; }

 private:
  struct Started {
    pid_t pid = 0;
    std::string startupId;
    std::u16string error;  // the reason, when the start failed
    std::shared_ptr<ChildExit> exit;
  };

  // Starts argv[0], looked up on PATH when it holds no '/'.
  Started StartArgv(const std::vector<std::string>& argv);
  // Runs the script through /bin/sh -c, with file as $1, in the first terminal that starts.
  Started StartThroughInterpreter(const std::string& script, const std::string& file,
                                  bool keepShell);

  int32_t lastShowWindow_ = 0;
  std::vector<std::string> terminals_;
  WindowStateHook windowStateHook_;
  std::vector<std::string> leftOut_;
  std::optional<std::vector<std::string>> environment_;
  int folder_ = -1;
  unsigned startCount_ = 0;
};

// The argv that runs script through /bin/sh with file as "$1" (none without a file):
// kKeepOpen's interactive shell after it, or, without it, a wait for Enter when sh reports its
// own failure (status 2, 126, 127). first is sh code of our own that runs before the script.
std::vector<std::string> InterpreterArgv(const std::string& script, const std::string& file,
                                         bool keepShell, const std::string& first = {});

// The reason of a failed start, in Japanese: errno of the lookup or of the start, and the name.
std::u16string StartErrorText(std::u16string_view program, int error);

}  // namespace velmora::platform::posix
