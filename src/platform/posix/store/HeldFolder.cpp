// The folder that stands for the lock where locks do not reach other machines.
#include "platform/posix/store/HeldFolder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/posix/store/ProfileFiles.h"

namespace velmora::platform::posix {
namespace {

constexpr const char* kOwnerName = "/owner";
constexpr std::chrono::milliseconds kLookEvery{1000};
// How long a removal a share refuses (another machine has the owner file open, or its client
// answers EIO for a moment) is tried again: a folder left behind holds every machine's saves up
// until it is taken over.
constexpr std::chrono::milliseconds kRemoveRetry{5000};

// Removes the owner file and the folder, trying again while a share refuses.
void RemoveHeld(int dir, const std::string& path) {
  Backoff backoff(std::chrono::steady_clock::now() + kRemoveRetry);
  const std::string owner = path + kOwnerName;
  while (::unlinkat(dir, owner.c_str(), 0) != 0 && errno != ENOENT && backoff.Wait()) {
  }
  while (::unlinkat(dir, path.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT && backoff.Wait()) {
  }
}

std::string ReadSmall(const char* path) {
  std::string text;
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[256];
  ssize_t n = 0;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() < 1024) text.append(buffer, n);
  ::close(fd);
  return text;
}

// This machine's boot and pid namespace: a pid means a process here only within both.
std::string ThisMachine() {
  std::string boot = ReadSmall("/proc/sys/kernel/random/boot_id");
  while (!boot.empty() && (boot.back() == '\n' || boot.back() == ' ')) boot.pop_back();
  char ns[64] = {};
  const ssize_t n = ::readlink("/proc/self/ns/pid", ns, sizeof ns - 1);
  return boot + " " + (n > 0 ? std::string(ns, static_cast<size_t>(n)) : std::string("-"));
}

std::string OwnerText() {
  return ThisMachine() + " " + std::to_string(::getpid()) + "\n";
}

// Whether the owner text names a process of this machine that has ended.
bool OwnerGone(const std::string& owner) {
  const std::string machine = ThisMachine() + " ";
  if (owner.size() <= machine.size() || owner.compare(0, machine.size(), machine) != 0) {
    return false;
  }
  const long pid = std::strtol(owner.c_str() + machine.size(), nullptr, 10);
  return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// The modification time as the file system keeps it, asked of it (not of a client's cache).
bool FreshMtime(int dir, const char* path, int flags, struct statx_timestamp& time) {
  struct statx sx;
  if (::statx(dir, path, flags | AT_STATX_FORCE_SYNC, STATX_MTIME, &sx) != 0) return false;
  if ((sx.stx_mask & STATX_MTIME) == 0) return false;
  time = sx.stx_mtime;
  return true;
}

// Whether the folder is older than kAbandonedAfter by the file system's own clock: the lock
// file is written to, and its new time compared with the folder's.
bool OlderThanAbandoned(int dir, const std::string& path, int lockFd) {
  struct statx_timestamp made, now;
  if (!FreshMtime(dir, path.c_str(), AT_SYMLINK_NOFOLLOW, made)) return false;
  if (::pwrite(lockFd, "\n", 1, 0) != 1 || ::fsync(lockFd) != 0) return false;
  if (!FreshMtime(lockFd, "", AT_EMPTY_PATH, now)) return false;
  return now.tv_sec - made.tv_sec > HeldFolder::kAbandonedAfter.count();
}

}  // namespace

HeldFolder& HeldFolder::operator=(HeldFolder&& other) noexcept {
  if (this != &other) {
    Release();
    dir_ = other.dir_;
    path_ = std::move(other.path_);
    held_ = other.held_;
    other.held_ = false;
  }
  return *this;
}

DWORD HeldFolder::Take(int dir, const std::string& name, int lockFd,
                       std::chrono::steady_clock::time_point deadline) {
  Release();
  dir_ = dir;
  path_ = name + ".held";
  const std::string owner = path_ + kOwnerName;
  Backoff backoff(deadline);
  auto nextLook = std::chrono::steady_clock::now() + kLookEvery;
  for (;;) {
    if (::mkdirat(dir_, path_.c_str(), 0700) == 0) {
      held_ = true;
      // Who holds it, so that this machine can tell when its maker is gone. A share's EIO is
      // tried again (the folder is this writer's own: a file an answered EIO made is taken).
      int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
      int fd = -1;
      while ((fd = ::openat(dir_, owner.c_str(), flags, 0600)) < 0 && errno == EIO &&
             backoff.Wait()) {
        flags = (flags & ~O_EXCL) | O_TRUNC;
      }
      if (fd >= 0) {
        const std::string text = OwnerText();
        (void)::write(fd, text.data(), text.size());
        ::close(fd);
      }
      return kErrorSuccess;
    }
    const int cause = errno;
    // smbnetfs answers EIO for a folder that is there (and may be gone again a moment later):
    // that is tried again until the deadline.
    if (cause == EIO) {
      if (!backoff.Wait()) return kErrorTimeout;
      continue;
    }
    if (cause != EEXIST) return ErrorOf(cause);
    // The maker's folder is looked into only now and then, and not at once: a share refuses to
    // remove a file another machine has open, the owner file too.
    const auto now = std::chrono::steady_clock::now();
    if (now < nextLook) {
      if (!backoff.Wait()) return kErrorTimeout;
      continue;
    }
    nextLook = now + kLookEvery;
    std::string ownerText;
    {
      const int fd = ::openat(dir_, owner.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
      if (fd >= 0) {
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) ownerText.assign(buffer, static_cast<size_t>(n));
        ::close(fd);
      }
    }
    if (OwnerGone(ownerText) || OlderThanAbandoned(dir_, path_, lockFd)) {
      // Moved aside first, so that of two writers that find it abandoned only one removes it.
      const std::string aside = path_ + "~" + std::to_string(::getpid());
      if (::renameat(dir_, path_.c_str(), dir_, aside.c_str()) == 0) {
        RemoveHeld(dir_, aside);
        continue;
      }
    }
    if (!backoff.Wait()) return kErrorTimeout;
  }
}

void HeldFolder::Release() {
  if (!held_) return;
  held_ = false;
  RemoveHeld(dir_, path_);
}

}  // namespace velmora::platform::posix
