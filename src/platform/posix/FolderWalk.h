// Opening a folder by its path one name at a time, without following a symlink that someone else
// could have put there, so that the folder checked is the folder used: the caller keeps the
// descriptor and never looks the path up again.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/posix/store/ProfileFiles.h"

namespace velmora::platform::posix {

// Whether a user other than user (and root) can write it: its owner, or the write permission of
// its group or of everybody.
bool OthersCanWrite(const struct stat& st, uid_t user);

struct WalkedFolder {
  Fd fd;                             // the folder, or its deepest existing parent
  struct stat st {};                 // fd's
  std::vector<std::string> missing;  // the names below fd that do not exist yet, in order
  std::string link;                  // the last symlink followed on the way, and its target
  std::string target;
  bool lastIsLink = false;  // the folder's own name was a symlink
  std::u16string refusal;   // why the path is not used (in Japanese); then fd is closed
};

// Opens the absolute path from / down. Each name is opened with O_NOFOLLOW; a symlink is followed
// only where it lies in a folder that no one but user and root can write (else it is refused,
// naming the link and its target). A missing name ends the walk: it and the rest are missing.
WalkedFolder WalkToFolder(const std::string& path, uid_t user);

// How a message names the folder: its path, and the symlink it was reached through.
std::u16string FolderName(const std::string& path, const WalkedFolder& walked);

}  // namespace velmora::platform::posix
