// Started in place of the watcher by the spawn tests: writes what it was given (arguments,
// session, open descriptors, blocked signals) to the file named by VELMORA_PROBE_OUT.
#include <dirent.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const char* outPath = std::getenv("VELMORA_PROBE_OUT");
  if (outPath == nullptr) return 2;
  std::string report;
  for (int i = 1; i < argc; ++i) report += "arg " + std::string(argv[i]) + "\n";
  report += "own-session " + std::to_string(::getsid(0) == ::getpid()) + "\n";
  if (DIR* folder = ::opendir("/proc/self/fd")) {
    int own = ::dirfd(folder);
    while (dirent* entry = ::readdir(folder)) {
      if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == own) continue;
      char target[4096] = {};
      std::string link = std::string("/proc/self/fd/") + entry->d_name;
      ssize_t length = ::readlink(link.c_str(), target, sizeof(target) - 1);
      report += "fd " + std::string(entry->d_name) + " " +
                std::string(target, length > 0 ? static_cast<size_t>(length) : 0) + "\n";
    }
    ::closedir(folder);
  }
  sigset_t blocked;
  sigprocmask(SIG_BLOCK, nullptr, &blocked);
  report += "usr1-blocked " + std::to_string(sigismember(&blocked, SIGUSR1)) + "\n";
  struct sigaction action = {};
  sigaction(SIGUSR2, nullptr, &action);
  report += "usr2-default " + std::to_string(action.sa_handler == SIG_DFL) + "\n";
  // Written last and renamed, so that the test never reads half a report.
  std::string temporary = std::string(outPath) + ".part";
  if (FILE* out = std::fopen(temporary.c_str(), "w")) {
    std::fputs(report.c_str(), out);
    std::fclose(out);
    std::rename(temporary.c_str(), outPath);
  }
  return 0;
}
