// Starting a program from a command line with a show-window code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Types.h"

namespace velmora::platform {

// Show-window codes the launcher passes.
inline constexpr int32_t SW_SHOWNORMAL = 1;
inline constexpr int32_t SW_SHOWMAXIMIZED = 3;
inline constexpr int32_t SW_MINIMIZE = 6;

struct StartResult {
  DWORD processId = 0;    // valid when error is empty
  std::u16string error;   // a text for the user when the start failed
  bool ok() const { return error.empty(); }
};

class ProgramStarter {
 public:
  virtual ~ProgramStarter() = default;

  // Starts the command line; nothing waits for the program.
  virtual StartResult StartProgram(std::u16string_view commandLine, int32_t showWindow) = 0;

  // The file argument for a command line that this starter will run: usualForm is the form the
  // launcher composes (quoted by its own rule, or a short name) for the argument value; the
  // result is a form that this starter turns back into exactly that one value. With
  // throughInterpreter the argument is read by the command interpreter, and is quoted so that
  // no value runs anything. An empty value keeps its usual form.
  virtual std::u16string FileArgument(std::u16string_view value, std::u16string_view usualForm,
                                      bool throughInterpreter) = 0;
};

}  // namespace velmora::platform
