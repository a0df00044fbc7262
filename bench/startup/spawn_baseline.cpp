// Floor for the OK-to-exec timing: a bare posix_spawn of the recorder, timed from just before the
// call to the recorder's own CLOCK_MONOTONIC stamp. Prints ok_ms for one start.
//
//   spawn_baseline STAMPFILE RECORDER [ARG...]
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: spawn_baseline STAMPFILE RECORDER [ARG...]\n");
    return 2;
  }
  std::string stampFile = argv[1];
  ::unlink(stampFile.c_str());
  ::setenv("VELMORA_BENCH_STAMP", stampFile.c_str(), 1);

  auto start = std::chrono::steady_clock::now();  // CLOCK_MONOTONIC, as the recorder reads it
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[2], nullptr, nullptr, argv + 2, environ) != 0) {
    std::fprintf(stderr, "spawn_baseline: cannot start %s\n", argv[2]);
    return 2;
  }
  ::waitpid(pid, nullptr, 0);

  std::ifstream file(stampFile);
  long long nanoseconds = 0;
  if (!(file >> nanoseconds)) {
    std::fprintf(stderr, "spawn_baseline: no stamp\n");
    return 1;
  }
  auto stamped = std::chrono::steady_clock::time_point(
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::nanoseconds(nanoseconds)));
  std::printf("ok_ms=%.3f\n", std::chrono::duration<double, std::milli>(stamped - start).count());
  return 0;
}
