// File handling of the store: safe opening, locks with a deadline, durable replacement, writing
// in place, cleaning up after killed writers.
#include "platform/posix/store/ProfileFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>

#include "platform/ProfileStore.h"

namespace velmora::platform::posix {
namespace {

constexpr size_t kCopyBuffer = size_t{1} << 20;

std::pair<std::string, std::string> SplitPath(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// The folder that holds name (relative to dir), opened, and the name's last part.
Fd OpenParent(int dir, const std::string& name, std::string& base) {
  auto [folderPath, last] = SplitPath(name);
  base = last;
  return Fd(::openat(dir, folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

bool WriteAll(int fd, std::string_view bytes, off_t offset, int& error) {
  while (!bytes.empty()) {
    ssize_t n = offset < 0 ? ::write(fd, bytes.data(), bytes.size())
                           : ::pwrite(fd, bytes.data(), bytes.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
    if (offset >= 0) offset += n;
  }
  return true;
}

// The pieces one after the other at the descriptor's position: ranges of the source copied in
// the kernel (copy_file_range, or through a buffer where the file system has no such copy), the
// rest from memory.
bool WritePieces(int fd, const std::vector<IniPiece>& pieces, const IniSource& source, int& error) {
  std::unique_ptr<char[]> buffer;
  for (const IniPiece& piece : pieces) {
    if (piece.data != nullptr) {
      if (!WriteAll(fd, std::string_view(piece.data, piece.size), -1, error)) return false;
      continue;
    }
    off_t from = source.FileOffset(piece.offset);
    size_t left = piece.size;
    while (left > 0 && !buffer) {
      ssize_t n = ::copy_file_range(source.fd(), &from, fd, nullptr, left, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
        buffer = std::make_unique_for_overwrite<char[]>(kCopyBuffer);
        break;
      }
      if (n < 0) {
        error = errno;
        return false;
      }
      if (n == 0) {  // the source is shorter than it was
        error = EIO;
        return false;
      }
      left -= static_cast<size_t>(n);
    }
    while (left > 0) {
      const size_t chunk = std::min(left, kCopyBuffer);
      ssize_t n = ::pread(source.fd(), buffer.get(), chunk, from);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error = n < 0 ? errno : EIO;
        return false;
      }
      if (!WriteAll(fd, std::string_view(buffer.get(), static_cast<size_t>(n)), -1, error)) {
        return false;
      }
      from += n;
      left -= static_cast<size_t>(n);
    }
  }
  return true;
}

// A modification time later than the old one, to the nanosecond, tells every cache that the
// file changed even when a freed inode number comes back with the same size.
bool SetNewTime(int fd, const OldFile& old) {
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  int64_t nowNs = static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
  int64_t mtimeNs = old.exists ? std::max(nowNs, old.id.mtimeNs + 1) : nowNs;
  struct timespec times[2] = {
      now,
      {static_cast<time_t>(mtimeNs / 1'000'000'000), static_cast<long>(mtimeNs % 1'000'000'000)}};
  return ::futimens(fd, times) == 0;
}

std::string TempName(const std::string& base) {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char random[6] = {};
  if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    auto seed = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (unsigned char& c : random) c = static_cast<unsigned char>(seed >>= 7);
  }
  std::string name = base;
  name += kTempMarker;
  for (unsigned char c : random) name += kLetters[c % (sizeof kLetters - 1)];
  return name;
}

// Refuses what is not a regular file before opening it at all (a device may act on open).
DWORD CheckNotSpecial(int dir, const std::string& name) {
  struct stat st;
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return 0;  // open tells
  return S_ISREG(st.st_mode) ? 0 : kErrorCantAccessFile;
}

OpenFile Checked(int fd) {
  OpenFile file;
  if (fd < 0) {
    file.cause = errno;
    file.error = errno == ENOENT ? kErrorFileNotFound : ErrorOf(errno);
    return file;
  }
  file.fd = Fd(fd);
  if (::fstat(fd, &file.st) != 0) {
    file.cause = errno;
    file.error = ErrorOf(errno);
  } else if (!S_ISREG(file.st.st_mode)) {
    file.error = kErrorCantAccessFile;
  }
  if (file.error != 0) file.fd.Reset();
  return file;
}

}  // namespace

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    Reset();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void Fd::Reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool Fd::Close() {
  return ::close(std::exchange(fd_, -1)) == 0;
}

FileId IdOf(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size,
          static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

DWORD ErrorOf(int error) {
  switch (error) {
    case 0:
      return kErrorSuccess;
    case ENOSPC:
    case EDQUOT:
      return kErrorDiskFull;
    case EACCES:
    case EPERM:
    case ETXTBSY:
      return kErrorAccessDenied;
    case EROFS:
      return kErrorWriteProtect;
    case ELOOP:
    case EISDIR:
    case ENXIO:
    case ENODEV:
      return kErrorCantAccessFile;
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
      return kErrorPathNotFound;
    default:
      return kErrorWriteFault;  // EIO and the rest
  }
}

OpenFile OpenRegular(int dir, const std::string& name, int access) {
  if (DWORD error = CheckNotSpecial(dir, name)) return OpenFile{Fd(), {}, error};
  return Checked(
      ::openat(dir, name.c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
}

OpenFile OpenLockFile(int dir, const std::string& lockName) {
  if (DWORD error = CheckNotSpecial(dir, lockName)) return OpenFile{Fd(), {}, error};
  OpenFile file =
      Checked(::openat(dir, lockName.c_str(),
                       O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600));
  // Creating it in a missing folder says ENOENT: the folder is what is missing.
  if (file.error == kErrorFileNotFound) file.error = kErrorPathNotFound;
  return file;
}

OldFile OldFileOf(const struct stat& st) {
  return OldFile{true, IdOf(st), st.st_mode & 07777, st.st_uid, st.st_gid};
}

bool Writable(int dir, const std::string& name, const OldFile& old) {
  if (!old.exists) return true;
  if ((old.mode & 0222) == 0) return false;
  return ::geteuid() == 0 ||
         ::faccessat(dir, name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0;
}

DWORD ReplaceFile(int dir, const std::string& name, const std::vector<IniPiece>& pieces,
                  const IniSource& source, const OldFile& old, FileId& written, bool& folderRefused,
                  const std::function<void()>& closeOthers) {
  folderRefused = false;
  std::string base;
  Fd folder = OpenParent(dir, name, base);
  if (!folder) return ErrorOf(errno);
  // A unique name, created only if nothing is there and never through a symlink.
  std::string temp;
  Fd fd;
  for (int attempt = 0; attempt < 100 && !fd; ++attempt) {
    temp = TempName(base);
    fd = Fd(::openat(folder.get(), temp.c_str(),
                     O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600));
    if (!fd && errno != EEXIST) {
      folderRefused = errno == EACCES || errno == EPERM;
      return ErrorOf(errno);
    }
  }
  if (!fd) return kErrorAccessDenied;
  auto fail = [&](int error) {
    if (fd) fd.Reset();
    ::unlinkat(folder.get(), temp.c_str(), 0);
    return ErrorOf(error);
  };
  int error = 0;
  if (old.exists) {
    // Root keeps the owner of the file it replaces, so that its user can still write it.
    // (A file system without owners refuses; the file is then as any new file.)
    if (::geteuid() == 0 && ::fchown(fd.get(), old.uid, old.gid) != 0) error = errno;
    if (::fchmod(fd.get(), old.mode) != 0) return fail(errno);
  }
  if (!WritePieces(fd.get(), pieces, source, error)) return fail(error);
  if (!SetNewTime(fd.get(), old) || ::fsync(fd.get()) != 0) return fail(errno);
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return fail(errno);
  // A late write error of a network file system shows at the close.
  if (!fd.Close()) return fail(errno);
  closeOthers();
  bool tempKept = false;
  if (DWORD failed = RenameIntoPlace(folder.get(), temp, base, old.exists, tempKept)) {
    if (!tempKept) ::unlinkat(folder.get(), temp.c_str(), 0);
    return failed;
  }
  // The rename itself is durable only once the folder is flushed.
  ::fsync(folder.get());
  written = IdOf(st);
  return kErrorSuccess;
}

DWORD WriteInPlace(int fd, const std::vector<IniPiece>& pieces, const OldFile& old,
                   FileId& written) {
  off_t size = 0;
  for (const IniPiece& piece : pieces) size += static_cast<off_t>(piece.size);
  // Room first, so that a full disk shows before the old content is touched.
  if (size > old.id.size && ::fallocate(fd, 0, 0, size) != 0 && errno != EOPNOTSUPP &&
      errno != ENOSYS) {
    int error = errno;
    if (::ftruncate(fd, old.id.size) != 0) error = errno;
    return ErrorOf(error);
  }
  int error = 0;
  off_t at = 0;
  for (const IniPiece& piece : pieces) {
    if (!WriteAll(fd, std::string_view(piece.data, piece.size), at, error)) return ErrorOf(error);
    at += static_cast<off_t>(piece.size);
  }
  if (::ftruncate(fd, size) != 0 || !SetNewTime(fd, old) || ::fsync(fd) != 0) {
    return ErrorOf(errno);
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) return ErrorOf(errno);
  written = IdOf(st);
  return kErrorSuccess;
}

void RemoveLeftovers(int folderDir, const std::string& fileName) {
  std::string base;
  Fd folder = OpenParent(folderDir, fileName, base);
  DIR* dir = folder ? ::fdopendir(folder.get()) : nullptr;
  if (dir == nullptr) return;
  folder.Release();  // the stream owns it now
  const std::string prefix = base + std::string(kTempMarker);
  while (const struct dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (!name.starts_with(prefix)) continue;
    struct stat st;
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode)) {
      ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
  }
  ::closedir(dir);
}

DWORD CompleteAnchor(FolderAnchor& anchor) {
  while (!anchor.missing.empty()) {
    const std::string& name = anchor.missing.front();
    if (::mkdirat(anchor.folder.get(), name.c_str(), 0700) != 0 && errno != EEXIST) {
      return ErrorOf(errno);
    }
    Fd next(::openat(anchor.folder.get(), name.c_str(),
                     O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) return errno == ELOOP || errno == ENOTDIR ? kErrorCantAccessFile : ErrorOf(errno);
    // Someone may have made it first: then it must be as this user would have made it.
    struct stat st;
    if (::fstat(next.get(), &st) != 0) return ErrorOf(errno);
    if (st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
      return kErrorAccessDenied;
    }
    anchor.folder = std::move(next);
    anchor.missing.erase(anchor.missing.begin());
  }
  return kErrorSuccess;
}

}  // namespace velmora::platform::posix
