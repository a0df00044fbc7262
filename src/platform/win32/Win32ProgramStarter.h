// Starting programs with CreateProcessW, and the command interpreter where the launcher asks.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/ProgramStarter.h"

namespace velmora::platform::win32 {

class Win32ProgramStarter : public ProgramStarter {
 public:
  // Uses COMMAND.COM where the search path has one, else %COMSPEC% (else cmd.exe).
  Win32ProgramStarter();

  // The show-window code reaches the program's (or the interpreter's console) window through
  // STARTF_USESHOWWINDOW. Failures come back as the system's message and the command line.
  StartResult Start(const LaunchRequest& request) override;

  // The command line handed to CreateProcessW: the template with the file text in the form the
  // program's C runtime reads back as exactly that text where "%1" stands. Through cmd.exe it is
  // "<interpreter> /V:OFF /S /C "rest"" (or /K): /S makes cmd take rest exactly as it stands
  // between the outer quotes, /V:OFF keeps "!" literal, and the file text is quoted wherever cmd
  // would read a character of it as syntax. The real COMMAND.COM gets the launcher's composed
  // command line, its argument rules being its own. nullopt when no form is safe.
  std::optional<std::u16string> NativeCommandLine(const LaunchRequest& request) const;

  // The interpreter's path, and whether it is the real COMMAND.COM.
  const std::u16string& InterpreterPath() const { return interpreter_; }
  bool InterpreterIsCommandCom() const { return interpreterIsCommandCom_; }
  void SetInterpreter(std::u16string path, bool isCommandCom) {
    interpreter_ = std::move(path);
    interpreterIsCommandCom_ = isCommandCom;
  }

 private:
  std::u16string interpreter_;
  bool interpreterIsCommandCom_ = false;
};

}  // namespace velmora::platform::win32
