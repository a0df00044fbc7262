// An attacker's process for the settings folder's race: folder_flipper FOLDER NAME TARGET flips
// FOLDER/NAME between what is there and a symlink to TARGET (or, every other time, the folder
// TARGET itself moved in), as fast as it can, until SIGTERM, and puts back what it moved away
// each time. Prints "ready" once it has flipped once.
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

volatile sig_atomic_t gStop = 0;

void Stop(int) {
  gStop = 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string name = std::string(argv[1]) + "/" + argv[2];
  const std::string target = argv[3];
  struct sigaction action {};
  action.sa_handler = Stop;
  ::sigaction(SIGTERM, &action, nullptr);
  bool told = false;
  std::string hold = name + ".hold";
  for (unsigned round = 0; gStop == 0; ++round) {
    // The victim may make a new folder of its own while its folder is away: that one is flipped
    // from then on, and the old one stays where it was put.
    if (::rename(name.c_str(), hold.c_str()) != 0) continue;
    const bool link = round % 2 == 0;
    const bool planted = link ? ::symlink(target.c_str(), name.c_str()) == 0
                              : ::rename(target.c_str(), name.c_str()) == 0;
    ::usleep(round % 7 * 50);
    if (planted) {
      if (link) {
        ::unlink(name.c_str());
      } else {
        ::rename(name.c_str(), target.c_str());
      }
    }
    if (::rename(hold.c_str(), name.c_str()) != 0) hold = name + ".hold" + std::to_string(round);
    if (!told) {
      std::puts("ready");
      std::fflush(stdout);
      told = true;
    }
    ::usleep(round % 5 * 40);
  }
  return 0;
}
