// A preload library that makes a local folder follow the rules a network file system's client
// imposes, for the store's tests:
// - an exclusive flock through a descriptor open only for reading fails with EBADF (NFS emulates
//   flock by a POSIX lock, which needs a descriptor open for writing);
// - after another process replaced a file by a rename, what this process still holds open on
//   the old file fails with ESTALE (read, pread, fstat, fcntl, flock, copy_file_range), the next
//   lookup of the name gives the old file's attributes once (a stale attribute cache) and the
//   next open of it fails once with ENOENT (the name looked up in the moment of the rename);
// - a rename fails while this process holds the file renamed (EBUSY) or the file replaced
//   (EEXIST) open, as a share refuses it.
// What this process removes or replaces itself stays readable, as a client's own removals do.
// Files are told apart by their last name; the tests give each a name of its own.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace {

using Inode = std::pair<dev_t, ino_t>;

struct Seen {
  struct stat st {};
  bool changed = false;      // another process replaced the file since st was seen
  bool staleServed = false;  // the old attributes were given once
  bool missingServed = false;
};

std::mutex& Mutex() {
  static std::mutex mutex;
  return mutex;
}
std::set<Inode>& OwnRemovals() {
  static std::set<Inode> removed;
  return removed;
}
std::map<std::string, Seen>& Names() {
  static std::map<std::string, Seen> names;
  return names;
}

// Real calls, past this library (raw system calls where glibc's own could call back in here).
int RealFstat(int fd, struct stat* st) {
  return static_cast<int>(::syscall(SYS_fstat, fd, st));
}
int RealFstatat(int dir, const char* name, struct stat* st, int flags) {
  return static_cast<int>(::syscall(SYS_newfstatat, dir, name, st, flags));
}

std::string LastName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash == nullptr ? path : slash + 1;
}

// Whether fd is on a file that another process removed: its handle went stale.
bool Stale(int fd) {
  struct stat st;
  if (RealFstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 0) return false;
  std::lock_guard guard(Mutex());
  return OwnRemovals().count({st.st_dev, st.st_ino}) == 0;
}

// Compares what is at name now with what this process saw there last.
void Look(const std::string& name, const struct stat& now) {
  auto& names = Names();
  auto it = names.find(name);
  if (it == names.end()) {
    names[name].st = now;
    return;
  }
  Seen& seen = it->second;
  if (seen.changed) return;
  if (seen.st.st_ino != now.st_ino || seen.st.st_dev != now.st_dev) {
    if (OwnRemovals().count({seen.st.st_dev, seen.st.st_ino}) != 0) {
      seen = Seen{now};
    } else {
      seen.changed = true;
    }
  } else {
    seen.st = now;
  }
}

void Settle(const std::string& name, const struct stat& now) {
  Names()[name] = Seen{now};
}

// Whether an open file of this process is the file st.
bool HeldOpen(const struct stat& st) {
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return false;
  bool held = false;
  while (const struct dirent* entry = ::readdir(dir)) {
    const int fd = std::atoi(entry->d_name);
    if (entry->d_name[0] == '.' || fd == ::dirfd(dir)) continue;
    struct stat other;
    if (RealFstat(fd, &other) == 0 && other.st_dev == st.st_dev && other.st_ino == st.st_ino) {
      held = true;
    }
  }
  ::closedir(dir);
  return held;
}

template <typename F>
F Next(const char* symbol) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, symbol));
}

int OpenAt(int dir, const char* path, int flags, mode_t mode) {
  static auto real = Next<int (*)(int, const char*, int, ...)>("openat");
  const std::string name = LastName(path);
  struct stat now;
  if (RealFstatat(dir, path, &now, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(now.st_mode)) {
    std::lock_guard guard(Mutex());
    Look(name, now);
    Seen& seen = Names()[name];
    if (seen.changed && !seen.missingServed) {
      seen.missingServed = true;
      errno = ENOENT;
      return -1;
    }
  }
  const int fd = real(dir, path, flags, mode);
  struct stat st;
  if (fd >= 0 && RealFstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    std::lock_guard guard(Mutex());
    OwnRemovals().erase({st.st_dev, st.st_ino});  // a number freed earlier, given out again
    Settle(name, st);
  }
  return fd;
}

int StatAt(int dir, const char* path, struct stat* out, int flags) {
  const int result = RealFstatat(dir, path, out, flags);
  if (result != 0 || !S_ISREG(out->st_mode)) return result;
  const std::string name = LastName(path);
  std::lock_guard guard(Mutex());
  Look(name, *out);
  Seen& seen = Names()[name];
  if (seen.changed && !seen.staleServed) {
    seen.staleServed = true;
    *out = seen.st;
  }
  return result;
}

// Before this process removes or replaces name: its file is this process's own removal.
void Removing(int dir, const char* path) {
  struct stat st;
  if (RealFstatat(dir, path, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  std::lock_guard guard(Mutex());
  OwnRemovals().insert({st.st_dev, st.st_ino});
}

int RenameAt(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  struct stat moved, replaced;
  if (RealFstatat(fromDir, from, &moved, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(moved.st_mode)) {
    if (HeldOpen(moved)) {
      errno = EBUSY;
      return -1;
    }
    if (RealFstatat(toDir, to, &replaced, AT_SYMLINK_NOFOLLOW) == 0 && HeldOpen(replaced)) {
      errno = EEXIST;
      return -1;
    }
  }
  Removing(toDir, to);
  const int result = static_cast<int>(::syscall(SYS_renameat2, fromDir, from, toDir, to, flags));
  struct stat now;
  if (result == 0 && RealFstatat(toDir, to, &now, AT_SYMLINK_NOFOLLOW) == 0) {
    std::lock_guard guard(Mutex());
    Settle(LastName(to), now);
    Names().erase(LastName(from));
  }
  return result;
}

mode_t ModeOf(int flags, va_list args) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
}

}  // namespace

extern "C" {

int flock(int fd, int operation) {
  static auto real = Next<int (*)(int, int)>("flock");
  if (Stale(fd)) {
    errno = ESTALE;
    return -1;
  }
  const int access = ::fcntl(fd, F_GETFL) & O_ACCMODE;
  if ((operation & LOCK_EX) != 0 && access == O_RDONLY) {
    errno = EBADF;
    return -1;
  }
  return real(fd, operation);
}

int fcntl(int fd, int command, ...) {
  static auto real = Next<int (*)(int, int, ...)>("fcntl");
  va_list args;
  va_start(args, command);
  void* arg = va_arg(args, void*);
  va_end(args);
  const bool lock = command == F_SETLK || command == F_SETLKW || command == F_OFD_SETLK ||
                    command == F_OFD_SETLKW || command == F_GETLK || command == F_OFD_GETLK;
  if (lock && Stale(fd)) {
    errno = ESTALE;
    return -1;
  }
  return real(fd, command, arg);
}
int fcntl64(int fd, int command, ...) {
  va_list args;
  va_start(args, command);
  void* arg = va_arg(args, void*);
  va_end(args);
  return fcntl(fd, command, arg);
}

ssize_t read(int fd, void* buffer, size_t size) {
  static auto real = Next<ssize_t (*)(int, void*, size_t)>("read");
  if (Stale(fd)) {
    errno = ESTALE;
    return -1;
  }
  return real(fd, buffer, size);
}
ssize_t pread(int fd, void* buffer, size_t size, off_t offset) {
  static auto real = Next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
  if (Stale(fd)) {
    errno = ESTALE;
    return -1;
  }
  return real(fd, buffer, size, offset);
}
ssize_t pread64(int fd, void* buffer, size_t size, off_t offset) {
  return pread(fd, buffer, size, offset);
}
ssize_t copy_file_range(int in, off_t* inOffset, int out, off_t* outOffset, size_t size,
                        unsigned flags) {
  static auto real =
      Next<ssize_t (*)(int, off_t*, int, off_t*, size_t, unsigned)>("copy_file_range");
  if (Stale(in) || Stale(out)) {
    errno = ESTALE;
    return -1;
  }
  return real(in, inOffset, out, outOffset, size, flags);
}

int fstat(int fd, struct stat* st) {
  if (Stale(fd)) {
    errno = ESTALE;
    return -1;
  }
  return RealFstat(fd, st);
}
int fstat64(int fd, struct stat64* st) {
  return fstat(fd, reinterpret_cast<struct stat*>(st));
}
int fstatat(int dir, const char* path, struct stat* st, int flags) {
  return StatAt(dir, path, st, flags);
}
int fstatat64(int dir, const char* path, struct stat64* st, int flags) {
  return StatAt(dir, path, reinterpret_cast<struct stat*>(st), flags);
}

int openat(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  return OpenAt(dir, path, flags, mode);
}
int openat64(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  return OpenAt(dir, path, flags, mode);
}
int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  return OpenAt(AT_FDCWD, path, flags, mode);
}
int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  return OpenAt(AT_FDCWD, path, flags, mode);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  return RenameAt(fromDir, from, toDir, to, flags);
}
int renameat(int fromDir, const char* from, int toDir, const char* to) {
  return RenameAt(fromDir, from, toDir, to, 0);
}
int rename(const char* from, const char* to) {
  return RenameAt(AT_FDCWD, from, AT_FDCWD, to, 0);
}
int unlinkat(int dir, const char* path, int flags) {
  Removing(dir, path);
  return static_cast<int>(::syscall(SYS_unlinkat, dir, path, flags));
}
int unlink(const char* path) {
  return unlinkat(AT_FDCWD, path, 0);
}

}  // extern "C"
