// Started program for the OK-to-exec timing: first thing in main it writes its CLOCK_MONOTONIC
// time in nanoseconds into the file that VELMORA_BENCH_STAMP names, and ends.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

int main() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const char* path = std::getenv("VELMORA_BENCH_STAMP");
  if (path == nullptr) return 2;
  char text[32];
  int length = std::snprintf(text, sizeof text, "%lld\n",
                             static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
  // Written beside the target and renamed into place, so that a reader sees all of it or nothing.
  std::string temporary = std::string(path) + ".part";
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return 1;
  bool written = ::write(fd, text, static_cast<size_t>(length)) == length;
  ::close(fd);
  if (!written || std::rename(temporary.c_str(), path) != 0) return 1;
  return 0;
}
