// Starting a program from a command line with a show-window code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Types.h"

namespace velmora::platform {

// Show-window codes the launcher passes.
inline constexpr int32_t kSwShowNormal = 1;
inline constexpr int32_t kSwShowMaximized = 3;
inline constexpr int32_t kSwMinimize = 6;

struct StartResult {
  DWORD processId = 0;   // valid when error is empty
  std::u16string error;  // why the start failed, for the user (the dialog adds its headline)
  bool ok() const { return error.empty(); }
};

// Whether the command runs through the command interpreter, and whether that stays open.
enum class Interpreter {
  kNone,
  kCloseAtEnd,  // "COMMAND.COM /C "
  kKeepOpen,    // "COMMAND.COM /K "
};

// One start as the launcher asks for it. The template and the file text stay apart, so that the
// starter can put the file text where "%1" stands without any splitter or shell reading it.
struct LaunchRequest {
  std::u16string programText;   // the command template, untrimmed; "%1" marks the file's place
  std::u16string fileText;      // what the program receives there: the file text, or its short name
  std::u16string fileArgument;  // the same as the launcher composes it (quoted or short)
  Interpreter interpreter = Interpreter::kNone;
  int32_t showWindow = kSwShowNormal;
};

class ProgramStarter {
 public:
  virtual ~ProgramStarter() = default;

  // Starts the request; nothing waits for the program. The file text reaches the program as
  // exactly the text, inside the argument where "%1" stands (or as one more argument after the
  // template when it holds none), and nothing of it is ever run or expanded.
  virtual StartResult Start(const LaunchRequest& request) = 0;
};

}  // namespace velmora::platform
