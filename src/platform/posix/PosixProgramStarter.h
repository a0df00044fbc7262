// Starting programs on Linux from a Windows-style command line.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ProgramStarter.h"

namespace velmora::platform::posix {

// Splits a command line into argv by the Microsoft C runtime's rules (argv[0] by its own rule).
std::vector<std::u16string> SplitWindowsCommandLine(std::u16string_view commandLine);

// The C runtime's quoting of one argument, so that SplitWindowsCommandLine gives it back.
std::u16string QuoteWindowsArgument(std::u16string_view value);

// Quoting for /bin/sh: the value as one word that sh reads literally.
std::u16string QuoteShellArgument(std::u16string_view value);

class PosixProgramStarter : public ProgramStarter {
 public:
  // Called after each successful start with the started process, the DESKTOP_STARTUP_ID given
  // to it and the show-window code, so that a window watcher can apply the state to its window.
  using WindowStateHook =
      std::function<void(pid_t pid, const std::string& startupId, int32_t showWindow)>;

  PosixProgramStarter();

  // argv is converted to UTF-8. "COMMAND.COM /C rest" and "/K rest" run rest through /bin/sh -c
  // in a terminal emulator; /K leaves an interactive shell open. Started programs are reaped by
  // a detached waiter thread each, so that none stays a zombie while this process lives.
  StartResult StartProgram(std::u16string_view commandLine, int32_t showWindow) override;
  std::u16string FileArgument(std::u16string_view value, std::u16string_view usualForm,
                              bool throughInterpreter) override;

  // The show-window code of the last start; applied to the window later (X11).
  int32_t LastShowWindow() const { return lastShowWindow_; }

  // Terminal emulators tried in order for the interpreter prefixes; tests set their own. A name
  // without '/' is looked up on PATH; an empty list means that there is no terminal.
  void SetTerminalCandidates(std::vector<std::string> candidates) {
    terminals_ = std::move(candidates);
  }

  void SetWindowStateHook(WindowStateHook hook) { windowStateHook_ = std::move(hook); }

 private:
  struct Started {
    pid_t pid = 0;
    std::string startupId;
    std::string error;  // a short English reason when the start failed
  };

  // Starts argv[0], looked up on PATH when it holds no '/'.
  Started Start(const std::vector<std::string>& argv);
  // Runs rest through /bin/sh -c in the first terminal that starts; keepShell leaves an
  // interactive shell behind it.
  Started StartThroughInterpreter(const std::string& rest, bool keepShell);

  int32_t lastShowWindow_ = 0;
  std::vector<std::string> terminals_;
  WindowStateHook windowStateHook_;
  unsigned startCount_ = 0;
};

}  // namespace velmora::platform::posix
