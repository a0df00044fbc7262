// The desktop's bookmark file (recently-used.xbel) as bytes, reached through its open folder:
// read bounded and never through a symbolic link, replaced atomically (a temporary file in the
// same folder, flushed, renamed over it), so that a reader never sees half a file.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace velmora::platform::posix {

inline constexpr char kXbelName[] = "recently-used.xbel";
// Larger than any list a desktop keeps (a few thousand entries); a larger file is not read.
inline constexpr size_t kXbelMaxBytes = 16u << 20;

// The folder the file lies in: $XDG_DATA_HOME when it is absolute, else ~/.local/share.
std::string XbelFolderPath();

struct XbelRead {
  enum class State { kRead, kMissing, kRefused };
  State state = State::kMissing;
  std::string bytes;
  mode_t mode = 0600;  // the file's, kept when it is replaced
  // The file's identity when read, so that a reader can tell the same file again.
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  long long modifiedNs = 0;
  bool unchanged = false;  // read as the same file as the one asked about: its bytes not read

  bool SameFileAs(const XbelRead& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modifiedNs == other.modifiedNs;
  }
};

class XbelFolder {
 public:
  // Opens the folder; with create, makes it (and its parents, 0700) when missing.
  XbelFolder(const std::string& path, bool create);
  ~XbelFolder();
  XbelFolder(const XbelFolder&) = delete;
  XbelFolder& operator=(const XbelFolder&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  // The file: missing, read whole, or refused (a link or other non-regular file, larger than
  // maxBytes, unreadable). When it is still the file known (by its identity), not read again.
  XbelRead Read(size_t maxBytes = kXbelMaxBytes, const XbelRead* known = nullptr) const;
  // Replaces the file with the bytes; false when any step failed (the old file then stays).
  bool Replace(const std::string& bytes, mode_t mode) const;

 private:
  int fd_ = -1;
};

}  // namespace velmora::platform::posix
