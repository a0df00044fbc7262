// Test helper: a FUSE file system that serves a folder as it is, until it stops answering.
// SIGUSR1 makes every request wait (read from the kernel, never answered, as a network client
// waits for a server that is gone); SIGUSR2 lets them all go on. Runs in the foreground until
// SIGTERM. Usage: hang_fs FOLDER MOUNTPOINT
#define FUSE_USE_VERSION 31
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <string>

namespace {

// Shared by the signal handler, which sets it, and Gate, which each request polls. It is atomic
// because libfuse runs requests on several threads here, as main does not pass "-s".
std::atomic<bool> gHung{false};
// The served folder, opened by main before the mount; the path-based calls below resolve against
// it. An already open descriptor still reaches the folder underneath, even if the mount covers the
// same path.
int gFolder = -1;

// Every request waits here while the file system does not answer.
void Gate() {
  while (gHung.load()) ::usleep(20000);
}

// The path inside the served folder: "/" is the folder itself.
std::string Inside(const char* path) {
  // The leading slash must go, as the *at calls ignore gFolder for an absolute path:
  // "/notes/a.ini" becomes "notes/a.ini". For "/" that would leave an empty name, which fails with
  // ENOENT, hence ".".
  return path[1] == '\0' ? std::string(".") : std::string(path + 1);
}

// Turns a system call's result into what FUSE expects: 0 or a negated errno, so -1 with ENOENT (2)
// gives -2. Call it before anything else can change errno. Positive values become 0, so Read and
// Write, which return byte counts, do without it.
int Result(int value) {
  return value < 0 ? -errno : 0;
}

void* Init(fuse_conn_info*, fuse_config* config) {
  // Every request reaches this program: nothing is answered from the kernel's caches.
  config->entry_timeout = 0;
  config->attr_timeout = 0;
  config->negative_timeout = 0;
  // An open file that is unlinked goes at once, instead of being renamed to a hidden name until
  // its last close.
  config->hard_remove = 1;
  return nullptr;
}

int GetAttr(const char* path, struct stat* st, fuse_file_info* fi) {
  Gate();
  // For an open file the descriptor is asked, which still works after its name was removed or
  // given to another file.
  if (fi != nullptr) return Result(::fstat(static_cast<int>(fi->fh), st));
  return Result(::fstatat(gFolder, Inside(path).c_str(), st, AT_SYMLINK_NOFOLLOW));
}

int Access(const char* path, int mask) {
  Gate();
  return Result(::faccessat(gFolder, Inside(path).c_str(), mask, 0));
}

int ReadLink(const char* path, char* buffer, size_t size) {
  Gate();
  // readlinkat adds no NUL, so one byte is kept for it: with size 10, a 12-character target is cut
  // to 9 characters plus the NUL.
  ssize_t n = ::readlinkat(gFolder, Inside(path).c_str(), buffer, size - 1);
  if (n < 0) return -errno;
  buffer[n] = '\0';
  return 0;
}

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
            fuse_readdir_flags) {
  Gate();
  int fd = ::openat(gFolder, Inside(path).c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return -errno;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return -errno;
  }
  while (dirent* entry = ::readdir(dir)) {
    // Offset 0 makes libfuse collect the whole listing in one call, which is why the offset
    // parameter can be ignored.
    fill(buffer, entry->d_name, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  }
  ::closedir(dir);
  return 0;
}

int MakeDir(const char* path, mode_t mode) {
  Gate();
  return Result(::mkdirat(gFolder, Inside(path).c_str(), mode));
}

int Unlink(const char* path) {
  Gate();
  return Result(::unlinkat(gFolder, Inside(path).c_str(), 0));
}

int RemoveDir(const char* path) {
  Gate();
  return Result(::unlinkat(gFolder, Inside(path).c_str(), AT_REMOVEDIR));
}

int Symlink(const char* target, const char* path) {
  Gate();
  // The target is stored as given, without Inside: it is the link's text, not a path in this
  // folder.
  return Result(::symlinkat(target, gFolder, Inside(path).c_str()));
}

int Rename(const char* from, const char* to, unsigned int flags) {
  Gate();
  // The flags are passed on, so RENAME_NOREPLACE and RENAME_EXCHANGE keep their meaning.
  return Result(::renameat2(gFolder, Inside(from).c_str(), gFolder, Inside(to).c_str(), flags));
}

int Link(const char* from, const char* to) {
  Gate();
  return Result(::linkat(gFolder, Inside(from).c_str(), gFolder, Inside(to).c_str(), 0));
}

int ChangeMode(const char* path, mode_t mode, fuse_file_info* fi) {
  Gate();
  if (fi != nullptr) return Result(::fchmod(static_cast<int>(fi->fh), mode));
  return Result(::fchmodat(gFolder, Inside(path).c_str(), mode, 0));
}

int ChangeOwner(const char* path, uid_t user, gid_t group, fuse_file_info* fi) {
  Gate();
  if (fi != nullptr) return Result(::fchown(static_cast<int>(fi->fh), user, group));
  return Result(::fchownat(gFolder, Inside(path).c_str(), user, group, AT_SYMLINK_NOFOLLOW));
}

int Truncate(const char* path, off_t size, fuse_file_info* fi) {
  Gate();
  if (fi != nullptr) return Result(::ftruncate(static_cast<int>(fi->fh), size));
  int fd = ::openat(gFolder, Inside(path).c_str(), O_WRONLY);
  if (fd < 0) return -errno;
  // The result is taken before close, which could overwrite errno.
  int result = Result(::ftruncate(fd, size));
  ::close(fd);
  return result;
}

int Times(const char* path, const struct timespec times[2], fuse_file_info* fi) {
  Gate();
  if (fi != nullptr) return Result(::futimens(static_cast<int>(fi->fh), times));
  return Result(::utimensat(gFolder, Inside(path).c_str(), times, AT_SYMLINK_NOFOLLOW));
}

int Open(const char* path, fuse_file_info* fi) {
  Gate();
  int fd = ::openat(gFolder, Inside(path).c_str(), fi->flags & ~O_NOFOLLOW);
  if (fd < 0) return -errno;
  // The descriptor travels in fh to the later calls on this open file, and Release closes it.
  fi->fh = static_cast<uint64_t>(fd);
  return 0;
}

int Create(const char* path, mode_t mode, fuse_file_info* fi) {
  Gate();
  int fd = ::openat(gFolder, Inside(path).c_str(), fi->flags | O_CREAT, mode);
  if (fd < 0) return -errno;
  fi->fh = static_cast<uint64_t>(fd);
  return 0;
}

int Read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
  Gate();
  // pread takes its own offset, so parallel requests on one open file share no position. At the
  // end of the file it gives 0.
  ssize_t n = ::pread(static_cast<int>(fi->fh), buffer, size, offset);
  return n < 0 ? -errno : static_cast<int>(n);
}

int Write(const char*, const char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
  Gate();
  ssize_t n = ::pwrite(static_cast<int>(fi->fh), buffer, size, offset);
  return n < 0 ? -errno : static_cast<int>(n);
}

int StatFs(const char*, struct statvfs* st) {
  Gate();
  return Result(::fstatvfs(gFolder, st));
}

// Runs when a client closes a descriptor. Nothing is buffered here, but the Gate makes that close
// hang too.
int Flush(const char*, fuse_file_info*) {
  Gate();
  return 0;
}

int Release(const char*, fuse_file_info* fi) {
  // The kernel does not wait for this answer; closing never waits.
  ::close(static_cast<int>(fi->fh));
  return 0;
}

int Sync(const char*, int dataOnly, fuse_file_info* fi) {
  Gate();
  const int fd = static_cast<int>(fi->fh);
  return Result(dataOnly ? ::fdatasync(fd) : ::fsync(fd));
}

int SyncDir(const char*, int, fuse_file_info*) {
  Gate();
  return 0;
}

// Only stores to an atomic, as a handler may interrupt any code. Waiting requests notice SIGUSR2
// at their next poll, within about 20 ms.
void OnSignal(int signal) {
  gHung.store(signal == SIGUSR1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: hang_fs FOLDER MOUNTPOINT\n");
    return 2;
  }
  gFolder = ::open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (gFolder < 0) {
    std::perror(argv[1]);
    return 1;
  }
  // Installed before the mount appears, since by default either signal would end the process.
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  ::sigemptyset(&action.sa_mask);
  ::sigaction(SIGUSR1, &action, nullptr);
  ::sigaction(SIGUSR2, &action, nullptr);

  // Operations left null are not offered by this program; libfuse answers for them itself.
  fuse_operations ops = {};
  ops.init = Init;
  ops.getattr = GetAttr;
  ops.access = Access;
  ops.readlink = ReadLink;
  ops.readdir = ReadDir;
  ops.mkdir = MakeDir;
  ops.unlink = Unlink;
  ops.rmdir = RemoveDir;
  ops.symlink = Symlink;
  ops.rename = Rename;
  ops.link = Link;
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
  ops.fsyncdir = SyncDir;
  char* fuseArgv[] = {argv[0],
                      const_cast<char*>("-f"),
                      const_cast<char*>("-o"),
                      const_cast<char*>("fsname=hang_fs,subtype=hang_fs"),
                      argv[2],
                      nullptr};
  // The count of 5 leaves out the closing nullptr. "-f" keeps the process from forking into the
  // background, so the pid the starter knows is the one to signal.
  return fuse_main(5, fuseArgv, &ops, nullptr);
}
