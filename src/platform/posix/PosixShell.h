// Process services on Linux without a user interface: folders, command line, fixed metrics.
// The Qt view swaps in a shell of its own for the message box, colours and metrics.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/Shell.h"
#include "platform/posix/store/NetworkFiles.h"
#include "platform/posix/store/ProfileFiles.h"

namespace velmora::platform::posix {

class DeadlineProfileStore;
class PosixProfileStore;

// The folder that holds VLM.INI for this user (ChooseSettingsFolder): the executable's folder for
// a portable copy, otherwise the XDG configuration folder ($XDG_CONFIG_HOME/velmora, default
// ~/.config/velmora), made 0700 only when something is stored there; the path of a session folder
// when none can be used (not kept: this only names the choice).
std::string ApplicationFolder(const std::string& executableFolder);

// The per-user configuration folder of Velmora ($XDG_CONFIG_HOME/velmora, else
// $HOME/.config/velmora); not created. Empty when neither is an absolute path: a relative one
// would put the settings under whatever folder the program was started in.
std::string ConfigFolder();

// The argument part of a command line: one argument as it stands (the whole template); several
// joined with single blanks by the C runtime's quoting, so that SplitWindowsCommandLine gives
// them back: the first by argv[0]'s rule (in quotes when it holds a blank or a tab, or is
// empty; as it stands when it holds a quote, which that rule cannot escape), the others by
// QuoteWindowsArgument.
std::u16string JoinArguments(const std::vector<std::u16string>& arguments);

// What the user is told when the settings folder lies on a network file system whose locks do
// not reach the other machines that use it (sshfs, NFS mounted nolock, ...); "" elsewhere.
std::u16string NetworkNotice(const FileSystemInfo& info);

class PosixShell : public Shell {
 public:
  // store, when given, is told the settings file's name and the folder's descriptor at AppPath,
  // so that the launcher's own file is read and written in the folder that was checked. With
  // deadlines, the settings folder is found on its thread within its read deadline: a folder
  // on a server that stopped answering holds that thread, and AppPath gives the configuration
  // folder's path, whose file the store then answers as missing.
  explicit PosixShell(PosixProfileStore* store = nullptr,
                      DeadlineProfileStore* deadlines = nullptr);
  // Removes a folder that held the settings for this session only.
  ~PosixShell() override;
  PosixShell(const PosixShell&) = delete;
  PosixShell& operator=(const PosixShell&) = delete;

  // The settings folder; the choice may come with a notice for the user (SettingsNotice).
  std::u16string AppPath() override;
  // What the user is to be told about where the settings go (in Japanese), after AppPath; empty
  // when there is nothing to tell.
  const std::u16string& SettingsNotice() const { return settingsNotice_; }
  // Whether AppPath would choose the same folder now, with nothing to tell and nothing to change
  // (asked without changing anything, on the store's thread within its deadline): false also
  // when the last choice came with a notice, was for this session only, or cannot be told.
  bool SettingsFolderUnchanged();
  std::u16string CommandLine() override;
  float TwipsPerPixelX() override { return 15.0f; }
  std::u16string CurrentDirectory() override;
  uint32_t GetSysColor(uint32_t index) override;
  // Without a user interface the message goes to standard error.
  int32_t MsgBox(std::u16string_view prompt, int32_t buttons,
                 std::optional<std::u16string_view> title) override;
  void End() override;

  // For tests: the executable's folder that AppPath starts from.
  void SetExecutableFolder(std::string folder) { executableFolder_ = std::move(folder); }

 private:
  void RemoveSessionFolder();

  PosixProfileStore* store_;
  DeadlineProfileStore* deadlines_;
  std::vector<std::u16string> arguments_;
  std::string executableFolder_;
  std::u16string settingsNotice_;
  std::string sessionFolder_;  // a folder of this session only, removed at the end
  Fd sessionFd_;
  // The last choice, when it came with nothing to tell: its path and the folder it opened.
  struct Choice {
    std::string folder;
    dev_t device = 0;
    ino_t inode = 0;
  };
  std::optional<Choice> plainChoice_;
};

}  // namespace velmora::platform::posix
