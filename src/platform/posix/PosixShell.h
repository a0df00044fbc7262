// Process services on Linux without a user interface: folders, command line, fixed metrics.
// The Qt view swaps in a shell of its own for the message box, colours and metrics.
#pragma once

#include <string>
#include <vector>

#include "platform/Shell.h"

namespace velmora::platform::posix {

// The folder that holds VLM.INI for this user (ChooseSettingsFolder): the executable's folder for
// a portable copy, otherwise the XDG configuration folder ($XDG_CONFIG_HOME/velmora, default
// ~/.config/velmora), created 0700 when it is chosen.
std::string ApplicationFolder(const std::string& executableFolder);

// The per-user configuration folder of Velmora; not created.
std::string ConfigFolder();

// The argument part of a command line: one argument as it stands (the whole template); several
// joined with single blanks by the C runtime's quoting, so that SplitWindowsCommandLine gives
// them back: the first by argv[0]'s rule (in quotes when it holds a blank or a tab, or is
// empty; as it stands when it holds a quote, which that rule cannot escape), the others by
// QuoteWindowsArgument.
std::u16string JoinArguments(const std::vector<std::u16string>& arguments);

class PosixShell : public Shell {
 public:
  PosixShell();

  // The settings folder; the choice may come with a notice for the user (SettingsNotice).
  std::u16string AppPath() override;
  // What the user is to be told about where the settings go (in Japanese), after AppPath; empty
  // when there is nothing to tell.
  const std::u16string& SettingsNotice() const { return settingsNotice_; }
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
  std::u16string settingsNotice_;
};

}  // namespace velmora::platform::posix
