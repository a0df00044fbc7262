// Test helper: a FUSE file system that serves a folder as an SMB client under load answers it.
// Faults are armed by making a folder of a special name in the mount (the mkdir answers once the
// fault is armed, and makes nothing):
//   .fault-eio-N          the next N requests answer EIO, as a busy client does for a moment
//   .fault-split-rename   the next rename over an existing file removes that file first, then
//                         answers EIO without renaming (an SMB client replaces in two steps)
//   .fault-hide-renamed-N after the next rename, the next N lookups of its new name answer that
//                         there is no such file, while the folder's listing names it
// Runs in the foreground until SIGTERM. Usage: share_fs FOLDER MOUNTPOINT
#define FUSE_USE_VERSION 31
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>

namespace {

int gFolder = -1;
std::mutex gMutex;  // guards the faults below
int gEioLeft = 0;
bool gSplitRename = false;
int gHideAfterRename = 0;  // armed: how many lookups the next rename's target is hidden for
std::string gHidden;       // the name hidden now
int gHiddenLeft = 0;

// The path inside the served folder: "/" is the folder itself.
std::string Inside(const char* path) {
  return path[1] == '\0' ? std::string(".") : std::string(path + 1);
}

int Result(int value) {
  return value < 0 ? -errno : 0;
}

// Whether this request answers EIO (one of an armed burst).
bool Failing() {
  std::lock_guard guard(gMutex);
  if (gEioLeft == 0) return false;
  --gEioLeft;
  return true;
}

void* Init(fuse_conn_info*, fuse_config* config) {
  // Every request reaches this program: nothing is answered from the kernel's caches.
  config->entry_timeout = 0;
  config->attr_timeout = 0;
  config->negative_timeout = 0;
  config->hard_remove = 1;
  return nullptr;
}

int GetAttr(const char* path, struct stat* st, fuse_file_info* fi) {
  if (Failing()) return -EIO;
  if (fi != nullptr) return Result(::fstat(static_cast<int>(fi->fh), st));
  {
    std::lock_guard guard(gMutex);
    if (gHiddenLeft > 0 && gHidden == path) {
      --gHiddenLeft;
      return -ENOENT;
    }
  }
  return Result(::fstatat(gFolder, Inside(path).c_str(), st, AT_SYMLINK_NOFOLLOW));
}

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
            fuse_readdir_flags) {
  if (Failing()) return -EIO;
  int fd = ::openat(gFolder, Inside(path).c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return -errno;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return -errno;
  }
  while (dirent* entry = ::readdir(dir)) {
    fill(buffer, entry->d_name, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  }
  ::closedir(dir);
  return 0;
}

// Arms the fault a name asks for; false for any other name.
bool Arm(const std::string& name) {
  std::lock_guard guard(gMutex);
  if (name.starts_with(".fault-eio-")) {
    gEioLeft = std::atoi(name.c_str() + 11);
  } else if (name == ".fault-split-rename") {
    gSplitRename = true;
  } else if (name.starts_with(".fault-hide-renamed-")) {
    gHideAfterRename = std::atoi(name.c_str() + 20);
  } else {
    return false;
  }
  return true;
}

int MakeDir(const char* path, mode_t mode) {
  const std::string name = path + 1;
  if (name.find('/') == std::string::npos && Arm(name)) return 0;
  if (Failing()) return -EIO;
  return Result(::mkdirat(gFolder, Inside(path).c_str(), mode));
}

int Unlink(const char* path) {
  if (Failing()) return -EIO;
  return Result(::unlinkat(gFolder, Inside(path).c_str(), 0));
}

int RemoveDir(const char* path) {
  if (Failing()) return -EIO;
  return Result(::unlinkat(gFolder, Inside(path).c_str(), AT_REMOVEDIR));
}

int Rename(const char* from, const char* to, unsigned int flags) {
  if (Failing()) return -EIO;
  const std::string target = Inside(to);
  {
    std::lock_guard guard(gMutex);
    struct stat st;
    if (gSplitRename && ::fstatat(gFolder, target.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      gSplitRename = false;
      ::unlinkat(gFolder, target.c_str(), 0);
      return -EIO;
    }
  }
  const int result =
      Result(::renameat2(gFolder, Inside(from).c_str(), gFolder, target.c_str(), flags));
  std::lock_guard guard(gMutex);
  if (result == 0 && gHideAfterRename > 0) {
    gHidden = to;
    gHiddenLeft = gHideAfterRename;
    gHideAfterRename = 0;
  }
  return result;
}

int ChangeMode(const char* path, mode_t mode, fuse_file_info* fi) {
  if (Failing()) return -EIO;
  if (fi != nullptr) return Result(::fchmod(static_cast<int>(fi->fh), mode));
  return Result(::fchmodat(gFolder, Inside(path).c_str(), mode, 0));
}

int ChangeOwner(const char* path, uid_t user, gid_t group, fuse_file_info* fi) {
  if (Failing()) return -EIO;
  if (fi != nullptr) return Result(::fchown(static_cast<int>(fi->fh), user, group));
  return Result(::fchownat(gFolder, Inside(path).c_str(), user, group, AT_SYMLINK_NOFOLLOW));
}

int Truncate(const char* path, off_t size, fuse_file_info* fi) {
  if (Failing()) return -EIO;
  if (fi != nullptr) return Result(::ftruncate(static_cast<int>(fi->fh), size));
  int fd = ::openat(gFolder, Inside(path).c_str(), O_WRONLY);
  if (fd < 0) return -errno;
  int result = Result(::ftruncate(fd, size));
  ::close(fd);
  return result;
}

int Times(const char* path, const struct timespec times[2], fuse_file_info* fi) {
  if (Failing()) return -EIO;
  if (fi != nullptr) return Result(::futimens(static_cast<int>(fi->fh), times));
  return Result(::utimensat(gFolder, Inside(path).c_str(), times, AT_SYMLINK_NOFOLLOW));
}

int Open(const char* path, fuse_file_info* fi) {
  if (Failing()) return -EIO;
  int fd = ::openat(gFolder, Inside(path).c_str(), fi->flags & ~O_NOFOLLOW);
  if (fd < 0) return -errno;
  fi->fh = static_cast<uint64_t>(fd);
  return 0;
}

int Create(const char* path, mode_t mode, fuse_file_info* fi) {
  if (Failing()) return -EIO;
  int fd = ::openat(gFolder, Inside(path).c_str(), fi->flags | O_CREAT, mode);
  if (fd < 0) return -errno;
  fi->fh = static_cast<uint64_t>(fd);
  return 0;
}

int Read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
  if (Failing()) return -EIO;
  ssize_t n = ::pread(static_cast<int>(fi->fh), buffer, size, offset);
  return n < 0 ? -errno : static_cast<int>(n);
}

int Write(const char*, const char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
  if (Failing()) return -EIO;
  ssize_t n = ::pwrite(static_cast<int>(fi->fh), buffer, size, offset);
  return n < 0 ? -errno : static_cast<int>(n);
}

int StatFs(const char*, struct statvfs* st) {
  if (Failing()) return -EIO;
  return Result(::fstatvfs(gFolder, st));
}

int Flush(const char*, fuse_file_info*) {
  return Failing() ? -EIO : 0;
}

int Release(const char*, fuse_file_info* fi) {
  ::close(static_cast<int>(fi->fh));
  return 0;
}

int Sync(const char*, int dataOnly, fuse_file_info* fi) {
  if (Failing()) return -EIO;
  const int fd = static_cast<int>(fi->fh);
  return Result(dataOnly ? ::fdatasync(fd) : ::fsync(fd));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: share_fs FOLDER MOUNTPOINT\n");
    return 2;
  }
  gFolder = ::open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (gFolder < 0) {
    std::perror(argv[1]);
    return 1;
  }
  fuse_operations ops = {};
  ops.init = Init;
  ops.getattr = GetAttr;
  ops.readdir = ReadDir;
  ops.mkdir = MakeDir;
  ops.unlink = Unlink;
  ops.rmdir = RemoveDir;
  ops.rename = Rename;
  ops.chmod = ChangeMode;
  ops.chown = ChangeOwner;
  ops.truncate = Truncate;
  ops.utimens = Times;
  ops.open = Open;
  ops.create = Create;
  ops.read = Read;
  ops.write = Write;
  ops.statfs = StatFs;
  ops.flush = Flush;
  ops.release = Release;
  ops.fsync = Sync;
  char* fuseArgv[] = {argv[0],
                      const_cast<char*>("-f"),
                      const_cast<char*>("-o"),
                      const_cast<char*>("fsname=share_fs,subtype=share_fs"),
                      argv[2],
                      nullptr};
  return fuse_main(5, fuseArgv, &ops, nullptr);
}
