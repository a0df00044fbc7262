// The settings file on disk, as the store uses it: opened without following a symlink and used
// only when it is a regular file (found out before any call that could block), locks taken with
// a deadline, durable replacement through a temporary file of a unique name, writing in place
// where the folder takes no new file, and errno told as a Win32 error code.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Types.h"
#include "platform/posix/store/IniSource.h"

namespace velmora::platform::posix {

// What follows the settings file's name in its temporary files' names: <file>.tmp~ (earlier
// versions) and <file>.tmp~XXXXXX.
inline constexpr std::string_view kTempMarker = ".tmp~";

// Closes a descriptor at the end of its scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept;
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void Reset();
  // Gives the descriptor up to the caller, who closes it.
  int Release() { return std::exchange(fd_, -1); }
  // Closes now and reports whether the close succeeded (a late write error shows here).
  bool Close();

 private:
  int fd_;
};

// What identifies one version of a file: a replacement always gives another inode, and every
// write of ours gives a modification time later than the one before.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t mtimeNs = 0;
  bool operator==(const FileId&) const = default;
};
FileId IdOf(const struct stat& st);

// The Win32 code for an errno value of a file operation.
DWORD ErrorOf(int error);

// An open settings file, or lock file, known to be a regular file.
struct OpenFile {
  Fd fd;
  struct stat st {};
  DWORD error = 0;  // kErrorFileNotFound when there is none
  int cause = 0;    // the errno behind error
};

// Whether an errno value of an open, a lock, a read or an fstat says that another machine
// replaced the file meanwhile (a network file system's stale handle): open it anew.
inline bool ReplacedMeanwhile(int error) {
  return error == ESTALE;
}

// Whether an errno value is a share's answer for a moment of trouble: smbnetfs answers EIO to
// every call, for up to a few seconds, while its client to the server is busy. A step that
// changes nothing (an open, a lock, a read) is tried again there until the deadline.
inline bool Transient(int error, bool network) {
  return network && error == EIO;
}

// Every file below is named by a folder's descriptor and a name relative to it: the folder that
// the store was handed, already checked, and the settings file's name in it; or AT_FDCWD and a
// path.

// Opens name (O_RDONLY or O_RDWR) without following a symlink and without blocking, and checks
// that it is a regular file.
OpenFile OpenRegular(int dir, const std::string& name, int access);
// The lock file beside the settings file: created 0600 when missing, the same checks.
OpenFile OpenLockFile(int dir, const std::string& lockName);
// An exclusive lock of the whole file, through a descriptor open for writing, tried until the
// deadline; kErrorTimeout past it. The lock belongs to the open file (an open-file-description
// lock, which network file systems pass on to the server), so that any descriptor of another
// open of the file, in this process too, is excluded. withFlock takes the flock of earlier
// versions as well (on a local file system only: a network one may make it a second lock of
// its own, or a mandatory one). cause gets the errno of a failure.
DWORD LockUntil(int fd, std::chrono::steady_clock::time_point deadline, bool withFlock, int& cause);

// A short wait before an operation is tried again, growing from one call to the next, never
// past the deadline. False when the deadline has passed.
class Backoff {
 public:
  explicit Backoff(std::chrono::steady_clock::time_point deadline) : deadline_(deadline) {}
  bool Wait();

 private:
  std::chrono::steady_clock::time_point deadline_;
  std::chrono::microseconds pause_{500};
};

// What a write must keep of the file it replaces.
struct OldFile {
  bool exists = false;
  FileId id;
  mode_t mode = 0;
  uid_t uid = 0;
  gid_t gid = 0;
};
OldFile OldFileOf(const struct stat& st);

// Whether the file may be written: a write bit in its mode (root ignores the bits, Windows'
// read-only attribute does not) and, for other users than root, the right to write it.
bool Writable(int dir, const std::string& name, const OldFile& old);

// Replaces name by the pieces (ranges of source copied file to file, the rest from memory): a
// new temporary file of a unique name in the same folder (mode 0600, or the old file's mode and
// owner), flushed and closed, renamed over path, the folder flushed. Nothing is open on either
// file across the rename (some network file systems refuse to rename an open file or to replace
// one): closeOthers, called once the temporary file is written and before the rename, closes
// what the caller holds open on the old file. A failed rename removes the temporary file. Sets
// folderRefused when the folder takes no new file, so that the caller can write in place.
DWORD ReplaceFile(int dir, const std::string& name, const std::vector<IniPiece>& pieces,
                  const IniSource& source, const OldFile& old, FileId& written, bool& folderRefused,
                  const std::function<void()>& closeOthers);

// Renames the written temporary file over target, both in folder (ReplaceRename.cpp). A share
// that refuses because another machine has the file open (EEXIST, EBUSY) or answers EIO for a
// moment is asked again for a while, and past that kErrorTimeout (refused) or the error is
// returned. A rename answered with an error is looked up in the folder: done, it succeeded;
// where an old file was replaced (replacing), the old file gone without the new one in its place
// (an SMB client replaces by removing first), it is tried on, and should it still fail,
// tempKept says that the temporary file, now the only copy of the settings, was left where it
// is.
DWORD RenameIntoPlace(int folder, const std::string& temp, const std::string& target,
                      bool replacing, bool& tempKept);

// Reads the open file from its start to its end (not trusting its size, which another machine
// may change meanwhile). cause gets the errno of a failure.
bool ReadToEnd(int fd, FileBytes& bytes, int& cause);

// Writes the pieces (all in memory) over the open file itself: room reserved first, the new
// content from the start, then the file cut behind it, flushed. Not crash-safe: a crash can
// leave a mix of old and new.
DWORD WriteInPlace(int fd, const std::vector<IniPiece>& pieces, const OldFile& old,
                   FileId& written);

// Removes what killed writers left in the folder: the fixed temporary name of earlier versions
// and the unique ones of this, regular files only. Never fails.
void RemoveLeftovers(int dir, const std::string& name);

// A folder that the store reaches only through a descriptor its caller opened and checked
// (never again by its path, which someone could have pointed elsewhere since), and the folders
// still to be made below it, in order, before the first file is written there.
struct FolderAnchor {
  Fd folder;
  std::vector<std::string> missing;
};

// Makes the anchor's missing folders, each 0700, and opens each without following a symlink;
// each must then be a folder of this user that no one else can write. The anchor then holds the
// last one.
DWORD CompleteAnchor(FolderAnchor& anchor);

}  // namespace velmora::platform::posix
