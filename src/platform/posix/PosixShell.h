// Process services on Linux without a user interface: folders, command line, fixed metrics.
// The Qt view swaps in a shell of its own for the message box, colours and metrics.
#pragma once

#include <string>
#include <vector>

#include "platform/Shell.h"

namespace velmora::platform::posix {

// The folder that holds VLM.INI: the executable's folder when the file is there or the folder
// is writable (a portable install, the build tree); otherwise the XDG configuration folder
// ($XDG_CONFIG_HOME/velmora, default ~/.config/velmora), created when it is chosen.
std::string ApplicationFolder(const std::string& executableFolder);

// The per-user configuration folder of Velmora; not created.
std::string ConfigFolder();

// The argument part of a command line: one argument as it stands; several joined with single
// blanks, each one that holds a blank or a tab wrapped in double quotes.
std::u16string JoinArguments(const std::vector<std::u16string>& arguments);

class PosixShell : public Shell {
 public:
  PosixShell();

  std::u16string AppPath() override;
  std::u16string CommandLine() override;
  float TwipsPerPixelX() override { return 15.0f; }
  std::u16string CurrentDirectory() override;
  uint32_t GetSysColor(uint32_t index) override;
  // Without a user interface the message goes to standard error.
  int32_t MsgBox(std::u16string_view prompt, int32_t buttons,
                 std::optional<std::u16string_view> title) override;
  void End() override;

 private:
  std::vector<std::u16string> arguments_;
  std::string executableFolder_;
};

}  // namespace velmora::platform::posix
