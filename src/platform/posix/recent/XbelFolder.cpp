// Reading and replacing recently-used.xbel through its folder's descriptor.
#include "platform/posix/recent/XbelFolder.h"

#include <fcntl.h>
#include <glib.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <random>

namespace velmora::platform::posix {

namespace {

// write may take only part of the bytes, so the loop goes on from where it stopped. A return of 0
// counts as failure, since repeating it could loop forever.
bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string XbelFolderPath() {
  const char* data = std::getenv("XDG_DATA_HOME");
  // A relative value is ignored, as is a relative HOME below; the user database is asked only when
  // HOME gives nothing usable.
  if (data != nullptr && data[0] == '/') return data;
  const char* home = std::getenv("HOME");
  std::string base = home != nullptr && home[0] == '/' ? home : "";
  if (base.empty()) {
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
      base = entry->pw_dir;
    }
  }
  if (base.empty()) return {};
  return base + "/.local/share";
}

XbelFolder::XbelFolder(const std::string& path, bool create) {
  if (path.empty() || path[0] != '/') return;
  if (create && g_mkdir_with_parents(path.c_str(), 0700) != 0) return;
  // Later calls work relative to this descriptor, so they stay in the same folder even if its path
  // is renamed meanwhile. A failed open stores -1, which Read answers with kRefused and Replace
  // with false.
  fd_ = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

XbelFolder::~XbelFolder() {
  if (fd_ >= 0) close(fd_);
}

XbelRead XbelFolder::Read(size_t maxBytes, const XbelRead* known) const {
  XbelRead result;
  if (fd_ < 0) {
    result.state = XbelRead::State::kRefused;
    return result;
  }
  // O_NOFOLLOW: a link at the name is refused, never read through; O_NONBLOCK: a FIFO planted
  // there does not hang the dialog.
  const int fd = openat(fd_, kXbelName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // Only a name that does not exist counts as missing; a link or a denied open is refused.
    result.state = errno == ENOENT ? XbelRead::State::kMissing : XbelRead::State::kRefused;
    return result;
  }
  // Refused until proven otherwise: a failed fstat, a file that is not regular, one too large or a
  // read error all leave this state.
  result.state = XbelRead::State::kRefused;
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
      static_cast<unsigned long long>(info.st_size) <= maxBytes) {
    result.mode = info.st_mode & 07777;
    result.device = info.st_dev;
    result.inode = info.st_ino;
    result.size = info.st_size;
    result.modifiedNs =
        static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
    // A match returns without bytes, so the caller must still hold what it parsed from the known
    // file.
    if (known != nullptr && known->state == XbelRead::State::kRead && result.SameFileAs(*known)) {
      result.unchanged = true;
      result.state = XbelRead::State::kRead;
      close(fd);
      return result;
    }
    // Read at most one byte past the bound: a file that grew meanwhile is refused too.
    std::string bytes(static_cast<size_t>(info.st_size) + 1, '\0');
    size_t done = 0;
    bool failed = false;
    while (done < bytes.size()) {
      const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) failed = true;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    // With a limit of 100, a file of 100 bytes gets a buffer of 101; if that fills, done is 101
    // and the file is refused.
    if (!failed && done <= maxBytes) {
      bytes.resize(done);
      result.bytes = std::move(bytes);
      result.state = XbelRead::State::kRead;
    }
  }
  close(fd);
  return result;
}

// The bytes go to a temporary file in the same folder, which then takes the name in one step, so a
// reader finds the old content or the new. A mode of 0644 becomes 0640, and 0400 becomes 0600.
bool XbelFolder::Replace(const std::string& bytes, mode_t mode) const {
  if (fd_ < 0) return false;
  std::random_device random;
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temporary = std::string(".") + kXbelName + "." + std::to_string(random()) + ".tmp";
    fd = openat(fd_, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // O_EXCL makes a taken name fail with EEXIST, and just that is retried with a new number.
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  // The old file's mode, but never more than its owner and group could read.
  const bool written =
      WriteAll(fd, bytes) && fchmod(fd, (mode & 0660) | 0600) == 0 && fsync(fd) == 0;
  // Closed even after a failed write, so the descriptor does not leak; close itself can report a
  // late write error.
  const bool closed = close(fd) == 0;
  if (!written || !closed || renameat(fd_, temporary.c_str(), fd_, kXbelName) != 0) {
    unlinkat(fd_, temporary.c_str(), 0);
    return false;
  }
  // Makes the rename itself durable. Its result is not checked, as the new file is already in
  // place.
  fsync(fd_);
  return true;
}

}  // namespace velmora::platform::posix
