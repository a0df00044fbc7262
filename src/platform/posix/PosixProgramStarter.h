// Starting programs on Linux from a Windows-style command line.
#pragma once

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
  PosixProgramStarter();

  // argv is converted to UTF-8. "COMMAND.COM /C rest" and "/K rest" run rest through /bin/sh -c
  // in a terminal emulator; /K leaves an interactive shell open.
  StartResult StartProgram(std::u16string_view commandLine, int32_t showWindow) override;
  std::u16string FileArgument(std::u16string_view value, std::u16string_view usualForm,
                              bool throughInterpreter) override;

  // The show-window code of the last start; applied to the window later (X11).
  int32_t LastShowWindow() const { return lastShowWindow_; }

  // Terminal emulators tried in order for the interpreter prefixes; tests set their own.
  void SetTerminalCandidates(std::vector<std::string> candidates) {
    terminals_ = std::move(candidates);
  }

 private:
  int32_t lastShowWindow_ = 0;
  std::vector<std::string> terminals_;
};

}  // namespace velmora::platform::posix
