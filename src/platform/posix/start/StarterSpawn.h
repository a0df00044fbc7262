// The process side of the program starter: finding a program on PATH and starting it detached.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::platform::posix {

struct ProgramLookup {
  std::string path;  // what to execute, when error is 0
  int error = 0;     // ENOENT: no such program; EACCES: found, but none of them executable
};

// A name holding '/' stands for itself. Otherwise the first executable regular file of that
// name in searchPath (the form of PATH; an empty entry is the current folder), or in the
// system's default path when searchPath is null.
ProgramLookup FindProgram(const std::string& name, const char* searchPath);

// The environment of this process (or base, when given) with DESKTOP_STARTUP_ID set to
// startupId, without the variables named in leftOut (those this process set for itself only).
std::vector<std::string> EnvironmentWithStartupId(const std::string& startupId,
                                                  const std::vector<std::string>& leftOut = {},
                                                  const std::vector<std::string>* base = nullptr);

// The value of name in environment ("NAME=value" entries), or null.
const char* EnvironmentValue(const std::vector<std::string>& environment, std::string_view name);

// What the kernel takes for one argument or environment string, its NUL included
// (MAX_ARG_STRLEN on Linux).
inline constexpr size_t kMaxArgumentBytes = 131072;

// The room that the strings of argv and the environment, with a pointer each, may take together:
// ARG_MAX of the system (a quarter of the stack limit), no more than the kernel's cap of 6 MiB.
size_t ArgumentSpace();

// The sizes that the kernel counts at a start, summed up string by string.
struct ArgumentSizes {
  size_t longest = 0;  // the longest string, its NUL included
  size_t total = 0;    // every string with its NUL and its pointer

  void Add(size_t length) {
    longest = length + 1 > longest ? length + 1 : longest;
    total += length + 1 + sizeof(char*);
  }
  void Add(const std::vector<std::string>& texts) {
    for (const std::string& text : texts) Add(text.size());
  }
  bool Fits() const { return longest <= kMaxArgumentBytes && total <= ArgumentSpace(); }
};

// How a started child ended, filled in by the thread that waits for it.
class ChildExit {
 public:
  // The wait status (as waitpid gives it) once the child has ended, waiting up to timeout.
  std::optional<int> WaitFor(std::chrono::milliseconds timeout);
  void Set(int status);

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  std::optional<int> status_;
};

struct SpawnOutcome {
  pid_t pid = 0;
  int error = 0;  // errno of the failed start
  // How the child ended, once it has; null when no waiter thread could be had.
  std::shared_ptr<ChildExit> exit;
};

// Starts path with argv and environment in a session of its own, its standard streams on
// /dev/null, no other descriptor of ours inherited, default signal handling and an empty signal
// mask; in the folder open as folder when that is not -1 (a relative path is then taken from
// there). A detached thread waits for it, so that it never stays a zombie.
SpawnOutcome SpawnDetached(const std::string& path, const std::vector<std::string>& argv,
                           const std::vector<std::string>& environment, int folder = -1);

}  // namespace velmora::platform::posix
