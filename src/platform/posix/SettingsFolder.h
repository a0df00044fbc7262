// Where VLM.INI lives on Linux: beside the executable only for a portable copy, otherwise in the
// user's configuration folder; never in a folder or file that another user can write. The folder
// is opened once, and the store uses it through that descriptor.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/posix/store/ProfileFiles.h"

namespace velmora::platform::posix {

struct SettingsFolder {
  std::string folder;     // the folder of VLM.INI, as its path was given
  std::u16string notice;  // what the user is to be told about the choice; empty: nothing
  // The folder opened and checked, or its deepest existing parent and the folders still to be
  // made (0700, on the first save); no descriptor when nothing could be opened.
  FolderAnchor anchor;
  bool temporary = false;  // a folder of this session only: RemoveSessionFolder at the end
};

// Whether the path lies under /usr, /usr/local, /opt, /bin or /sbin (an installed program).
bool IsUnderSystemPrefix(std::string_view path);

// The executable's folder when it is a portable copy: the folder is the user's own, no other
// user can write it, and it is not under a system prefix; or a VLM.INI of the user's, that no
// other user can write, lies in such a folder not under a system prefix. Otherwise configFolder
// ($XDG_CONFIG_HOME/velmora; empty when there is no absolute HOME), made 0700 when something is
// first stored. A folder or VLM.INI of the user's that others can write is made private (and the
// user told), unless the folder is shared on purpose (sticky or setgid) or reached through a
// symlink at its own name: such a one, one owned by another user, and a symlink that another
// user could have planted on the way are not used: the settings then go to a folder that lasts
// for this session only, and the notice says so. Files and folders of root count as safe, as
// root can write everything anyway.
//
// With changes false nothing is made, made private or created: where the choice would change
// something, the notice is not empty (its text is then not for the user) and no session folder
// is made (temporary, no folder). For asking whether an earlier choice still holds.
SettingsFolder ChooseSettingsFolder(const std::string& executableFolder,
                                    const std::string& configFolder, uid_t user,
                                    bool changes = true);

// Removes a session folder (SettingsFolder::temporary) and the files in it; folder is a
// descriptor of it, so that only the folder created is removed.
void RemoveSessionFolder(const std::string& path, int folder);

}  // namespace velmora::platform::posix
