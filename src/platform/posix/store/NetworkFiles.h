// Which file system holds the settings file: a local one, or a network one (NFS, SMB, a FUSE
// client), and whether its locks reach the other machines that use the file.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace velmora::platform::posix {

enum class FileSystemKind { kLocal, kNfs, kSmb, kFuse };

struct FileSystemInfo {
  FileSystemKind kind = FileSystemKind::kLocal;
  std::string type;  // as mountinfo names it: "nfs4", "cifs", "fuse.sshfs", ...
  // Whether a lock taken here excludes writers on other machines. A FUSE client is known to
  // pass locks on only for the file systems named in the code; sshfs does not.
  bool locksReachOthers = true;
  bool Network() const { return kind != FileSystemKind::kLocal; }
};

// The line of a mountinfo text that describes the mount of device, or "" (its third field is
// the device's major:minor).
std::string_view MountLineOf(std::string_view mountinfo, dev_t device);

// What statfs's type and the mount's line of mountinfo ("" when unknown) say.
FileSystemInfo ClassifyFileSystem(long statfsType, std::string_view mountLine);

// The file system of an open file (fstatfs, and /proc/self/mountinfo for a network one).
FileSystemInfo FileSystemOf(int fd);

// What one reading of a file's folder found: whether it could be read to its end, whether it
// names the file and its lock file, and the newest of the names that begin with the file's
// name and tempMarker (relative to the folder; "" when there is none).
struct FolderListing {
  bool read = false;
  bool hasFile = false;
  bool hasLock = false;
  std::string newestTemp;
};

// Reads the folder of the file name (relative to dir, or a path where dir is AT_FDCWD) to its
// end. A network client whose cached names and attributes may lag behind another machine's
// rename (GlusterFS's keep the replaced file for about a second) takes them from the server
// again. lockName is the lock file's name, relative to dir as name is.
FolderListing RefreshFolderOf(int dir, const std::string& name, const std::string& lockName,
                              std::string_view tempMarker);

// Whether the folder of the file name lies on a network file system; true also when that cannot
// be found out (a client that answers nothing but errors for a moment).
bool FolderOnNetwork(int dir, const std::string& name);

}  // namespace velmora::platform::posix
