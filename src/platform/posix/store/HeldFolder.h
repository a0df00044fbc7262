// Where a file system's byte-range locks stay on this machine (sshfs, smbnetfs, NFS mounted
// nolock), writers on different machines exclude each other by a folder only one of them can
// make: <file>.held beside the lock file, made once the lock file's own lock (which excludes
// this machine's other writers) is held, and removed at the end of the write.
#pragma once

#include <fcntl.h>

#include <chrono>
#include <string>

#include "platform/ProfileStore.h"

namespace velmora::platform::posix {

class HeldFolder {
 public:
  // A folder older than this by the file system's clock was left by a writer that died on
  // another machine: it is taken over. A write holds it for well under a second.
  static constexpr std::chrono::seconds kAbandonedAfter{15};

  HeldFolder() = default;
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;
  HeldFolder(HeldFolder&& other) noexcept { *this = std::move(other); }
  HeldFolder& operator=(HeldFolder&& other) noexcept;
  ~HeldFolder() { Release(); }

  // Makes the folder for the file name in dir before the deadline. lockFd, the lock file
  // opened for writing, gives the file system's time. A folder whose maker ran on this machine
  // and is gone is taken over at once.
  DWORD Take(int dir, const std::string& name, int lockFd,
             std::chrono::steady_clock::time_point deadline);
  void Release();
  bool Held() const { return held_; }

 private:
  int dir_ = AT_FDCWD;
  std::string path_;
  bool held_ = false;
};

}  // namespace velmora::platform::posix
