// The store's waits on a network file system: the lock with a deadline, the backoff between
// tries, and a read that trusts no size.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/ProfileStore.h"
#include "platform/posix/store/ProfileFiles.h"

namespace velmora::platform::posix {

bool Backoff::Wait() {
  auto now = std::chrono::steady_clock::now();
  if (now >= deadline_) return false;
  std::this_thread::sleep_for(
      std::min<std::chrono::steady_clock::duration>(pause_, deadline_ - now));
  pause_ = std::min(2 * pause_, std::chrono::microseconds(10'000));
  return true;
}

DWORD LockUntil(int fd, std::chrono::steady_clock::time_point deadline, bool withFlock,
                int& cause) {
  Backoff backoff(deadline);
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  bool held = false;
  for (;;) {
    if (!held) {
      held = ::fcntl(fd, F_OFD_SETLK, &whole) == 0;
      if (!held && errno != EAGAIN && errno != EACCES && errno != EINTR) {
        cause = errno;
        return ErrorOf(cause);
      }
    }
    // Earlier versions serialise by flock alone: they are excluded too while they run beside
    // this one on a local file system.
    if (held && !withFlock) return kErrorSuccess;
    if (held) {
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return kErrorSuccess;
      if (errno != EWOULDBLOCK && errno != EINTR) {
        if (errno == ENOLCK || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
          return kErrorSuccess;  // no flock here: the lock above is the one
        }
        cause = errno;
        return ErrorOf(cause);
      }
    }
    if (!backoff.Wait()) {
      cause = EWOULDBLOCK;
      return kErrorTimeout;
    }
  }
}

bool ReadToEnd(int fd, FileBytes& bytes, int& cause) {
  // A FUSE client's reads end at the size it has cached, which may be the one before another
  // machine's write: the size is asked of the file system itself first (NFS and FUSE honour
  // the forced sync; where statx is missing the read goes on as before).
  struct statx fresh;
  (void)::statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_SIZE, &fresh);
  size_t have = 0;
  FileBytes buffer(size_t{64} << 10);
  for (;;) {
    if (have == buffer.capacity()) {
      FileBytes bigger(2 * buffer.capacity());
      std::memcpy(bigger.data(), buffer.data(), have);
      buffer = std::move(bigger);
    }
    ssize_t n =
        ::pread(fd, buffer.data() + have, buffer.capacity() - have, static_cast<off_t>(have));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      cause = errno;
      return false;
    }
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  buffer.SetSize(have);
  bytes = std::move(buffer);
  return true;
}

}  // namespace velmora::platform::posix
