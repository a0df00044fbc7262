// Starting programs with CreateProcessW, and the command interpreter where the launcher asks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ProgramStarter.h"

namespace velmora::platform::win32 {

// The arguments behind the program name, split as the C runtime splits them (since VC 2008:
// in quotes, "" is one literal quote). The program name itself is not part of the input.
std::vector<std::u16string> SplitArguments(std::u16string_view arguments);

// One argument quoted so that SplitArguments gives it back unchanged.
std::u16string QuoteArgument(std::u16string_view value);

// One argument for a command line that cmd.exe reads before the program does: always in double
// quotes, so & | < > ^ ( ) and blanks are literal for cmd, quotes inside doubled (cmd stays in
// quoted mode over ""), backslashes before a quote doubled for the C runtime. cmd expands
// %NAME% of a defined variable even inside quotes; no quoting prevents that.
std::u16string QuoteInterpreterArgument(std::u16string_view value);

// Whether cmd.exe would treat a character of the text as anything but a literal, outside quotes.
bool HasInterpreterSpecials(std::u16string_view text);

class Win32ProgramStarter : public ProgramStarter {
 public:
  // Uses COMMAND.COM where the search path has one, else %COMSPEC% (else cmd.exe).
  Win32ProgramStarter();

  // "COMMAND.COM /C rest" and "/K rest" become "<interpreter> /V:OFF /S /C "rest"" (or /K) when
  // the interpreter is cmd.exe: /S makes cmd take rest exactly as it stands between the outer
  // quotes, /V:OFF keeps "!" literal. The show-window code reaches the program's (or the
  // interpreter's console) window through STARTF_USESHOWWINDOW.
  StartResult StartProgram(std::u16string_view commandLine, int32_t showWindow) override;
  std::u16string FileArgument(std::u16string_view value, std::u16string_view usualForm,
                              bool throughInterpreter) override;

  // The command line that StartProgram hands to CreateProcessW for a launcher command line.
  std::u16string NativeCommandLine(std::u16string_view commandLine) const;

  // The interpreter's path, and whether it is the real COMMAND.COM (whose argument rules are
  // its own: arguments for it keep the launcher's usual form).
  const std::u16string& Interpreter() const { return interpreter_; }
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
