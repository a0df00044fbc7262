// Starting programs with CreateProcessW, and the command interpreter where the launcher asks.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ProgramStarter.h"

namespace velmora::platform::win32 {

// What CreateProcessW is given for one start, or why nothing is started.
struct NativeStart {
  std::u16string application;  // lpApplicationName: the interpreter's full path, or empty
  std::u16string commandLine;  // lpCommandLine
  std::u16string error;        // for the user, in Japanese; nothing is started when set
  // Through the interpreter, the values of the file text's variables in its environment.
  std::vector<std::u16string> fileVariables;
};

class Win32ProgramStarter : public ProgramStarter {
 public:
  // CreateProcessW's limit for lpCommandLine, its terminating NUL aside.
  static constexpr size_t kMaxCommandLine = 32766;
  // cmd.exe's limit for the command line it reads.
  static constexpr size_t kMaxInterpreterLine = 8191;

  // The interpreter is the system folder's cmd.exe, by its full path: never one found through a
  // search, the PATH or the working folder.
  Win32ProgramStarter();

  // The show-window code reaches the program's (or the interpreter's console) window through
  // STARTF_USESHOWWINDOW. Failures come back as the system's message and the command line;
  // a command line that cannot be written safely, or is too long, starts nothing.
  StartResult Start(const LaunchRequest& request) override;

  // The template with the file text in the form the program's C runtime reads back as exactly
  // that text where "%1" stands, the program first. Through the interpreter it is
  // "<cmd.exe's full path>" /D /V:OFF /S /C "rest" (or /K), with that path as lpApplicationName:
  // /D leaves out the AutoRun commands of the registry, /V:OFF keeps "!" plain, /S makes cmd take
  // rest exactly as it stands between the outer quotes, and rest is written so that cmd reads
  // the template as its code while the file text reaches it only as the value of a variable
  // referenced inside quotes (FillCommandTemplateFor), set in cmd's environment at the start.
  NativeStart Prepare(const LaunchRequest& request) const;

  // Prepare's command line; nullopt when it refuses.
  std::optional<std::u16string> NativeCommandLine(const LaunchRequest& request) const;

  // The interpreter's full path. Tests may name another one.
  const std::u16string& InterpreterPath() const { return interpreter_; }
  void SetInterpreter(std::u16string fullPath) { interpreter_ = std::move(fullPath); }

 private:
  std::u16string interpreter_;
};

}  // namespace velmora::platform::win32
