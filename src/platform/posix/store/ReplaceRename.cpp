// The rename that puts a new settings file in place, and what is done when a share answers it
// with an error: the folder shows what happened.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "platform/ProfileStore.h"
#include "platform/posix/store/ProfileFiles.h"

namespace velmora::platform::posix {
namespace {

// How long a rename refused because another machine holds the file open is tried again (as
// long as the lock is waited for by default).
constexpr std::chrono::seconds kRenameRetry{5};
// How long it is tried while the old file is gone and the new one not yet in its place: an SMB
// client replaces a file by removing it and then renaming, and may answer an error after the
// first step. Giving up then leaves no settings file, so it is tried for as long as the save's
// whole deadline.
constexpr std::chrono::seconds kMissingRetry{15};

struct Names {
  bool read = false;  // the folder was read to its end
  bool temp = false;
  bool target = false;
};

// The folder as its server lists it now (a client's cached names are not asked).
Names Look(int folder, const std::string& temp, const std::string& target) {
  Names names;
  const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return names;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return names;
  }
  errno = 0;
  while (const struct dirent* entry = ::readdir(dir)) {
    names.temp |= temp == entry->d_name;
    names.target |= target == entry->d_name;
  }
  names.read = errno == 0;
  ::closedir(dir);
  return names;
}

}  // namespace

DWORD RenameIntoPlace(int folder, const std::string& temp, const std::string& target,
                      bool replacing, bool& tempKept) {
  tempKept = false;
  const auto start = std::chrono::steady_clock::now();
  Backoff refused(start + kRenameRetry);
  Backoff missing(start + kMissingRetry);
  for (;;) {
    if (::renameat(folder, temp.c_str(), folder, target.c_str()) == 0) return kErrorSuccess;
    const int cause = errno;
    const Names names = Look(folder, temp, target);
    // Done, its answer lost: the temporary name is gone and the file is there. No one else
    // touches this writer's temporary file while it holds the lock.
    if (names.read && !names.temp && names.target) return kErrorSuccess;
    if (replacing && (!names.read || (names.temp && !names.target))) {
      // The old file may be gone already: the new one is the only copy of the settings now,
      // and is never removed.
      if (missing.Wait()) continue;
      tempKept = true;
      return ErrorOf(cause);
    }
    // The old file is in place (or there was none): refused (a share refuses to replace a file
    // another machine has open, EEXIST or EBUSY; smbnetfs answers EIO for a moment when busy),
    // tried again.
    if (cause != EEXIST && cause != EBUSY && cause != EIO) return ErrorOf(cause);
    if (!refused.Wait()) return cause == EIO ? ErrorOf(cause) : kErrorTimeout;
  }
}

}  // namespace velmora::platform::posix
