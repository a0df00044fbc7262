// Holds an exclusive lock on a file, as a foreign process might: store_lock_holder FILE SECONDS
// [ofd]. With "ofd" the lock is the store's own (an open-file-description lock on the whole
// file, waited for), otherwise an flock. Prints "locked" once it holds it.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) return 2;
  const bool ofd = argc == 4 && std::strcmp(argv[3], "ofd") == 0;
  int fd = ::open(argv[1], O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return 1;
  struct flock whole = {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  if (ofd ? ::fcntl(fd, F_OFD_SETLKW, &whole) != 0 : ::flock(fd, LOCK_EX) != 0) return 1;
  std::printf("locked\n");
  std::fflush(stdout);
  ::sleep(static_cast<unsigned>(std::atoi(argv[2])));
  return 0;
}
