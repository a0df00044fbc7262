// Terminal emulators for the interpreter prefixes: which ones to try and how each runs a command.
#pragma once

#include <string>
#include <vector>

namespace velmora::platform::posix {

// terminalVariable ($TERMINAL, the user's choice) when set, then x-terminal-emulator (the
// system's), then common emulators; each name once. One that cannot be started is passed over.
std::vector<std::string> DefaultTerminalCandidates(const char* terminalVariable);

// The argv that makes the terminal run command (argv[0] first) by the terminal's own
// convention, known by the terminal's file name; an unknown terminal gets xterm's "-e".
std::vector<std::string> TerminalArgv(const std::string& terminal,
                                      const std::vector<std::string>& command);

}  // namespace velmora::platform::posix
