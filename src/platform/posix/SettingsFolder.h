// Where VLM.INI lives on Linux: beside the executable only for a portable copy, otherwise in the
// user's configuration folder; never in a folder or file that another user can write.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace velmora::platform::posix {

struct SettingsFolder {
  std::string folder;     // the folder of VLM.INI
  std::u16string notice;  // what the user is to be told about the choice; empty: nothing
};

// Whether the path lies under /usr, /usr/local, /opt, /bin or /sbin (an installed program).
bool IsUnderSystemPrefix(std::string_view path);

// The executable's folder when it is a portable copy: the folder is the user's own, no other
// user can write it, and it is not under a system prefix; or a VLM.INI of the user's, that no
// other user can write, lies in a folder no other user can write. Otherwise configFolder
// ($XDG_CONFIG_HOME/velmora), created 0700. A folder or VLM.INI of the user's that others can
// write is made private (and the user told); one owned by another user is not used: the
// settings then go to a folder that lasts for this session only, and the notice says so. Files
// and folders of root count as safe, as root can write everything anyway.
SettingsFolder ChooseSettingsFolder(const std::string& executableFolder,
                                    const std::string& configFolder, uid_t user);

}  // namespace velmora::platform::posix
