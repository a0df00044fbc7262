// Stands in for velmora in the watcher-location tests: copied wherever a test wants a program to
// run from, it prints the watcher that velmora would start there and, with --launch CODE, starts
// it the way velmora does for a program of its own process id and reports how the watcher ended.
//   x11_watcher_locator [--launch CODE]
// Output: "path <watcher or nothing>", then "started <exit code>" per watcher that ran.
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/x11/WindowStateWatcher.h"

int main(int argc, char** argv) {
  namespace x11 = velmora::platform::x11;
  std::printf("path %s\n", x11::WindowStateWatcherPath().c_str());
  if (argc == 3 && std::strcmp(argv[1], "--launch") == 0) {
    // The watcher is never velmora's child: as the subreaper here, this process gets it back
    // once its go-between has ended.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    x11::LaunchWindowStateWatcher(::getpid(), "", std::atoi(argv[2]));
    int status = 0;
    // The watcher is then this process's only child; wait() fails at once when none was started.
    while (::wait(&status) > 0) {
      std::printf("started %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
  }
  return 0;
}
