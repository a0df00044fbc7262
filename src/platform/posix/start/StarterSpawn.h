// The process side of the program starter: finding a program on PATH and starting it detached.
#pragma once

#include <sys/types.h>

#include <string>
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

// The environment of this process with DESKTOP_STARTUP_ID set to startupId, without the
// variables named in leftOut (those this process set for itself only).
std::vector<std::string> EnvironmentWithStartupId(const std::string& startupId,
                                                  const std::vector<std::string>& leftOut = {});

struct SpawnOutcome {
  pid_t pid = 0;
  int error = 0;  // errno of the failed start
};

// Starts path with argv and environment in a session of its own, its standard streams on
// /dev/null, no other descriptor of ours inherited, default signal handling and an empty signal
// mask. A detached thread waits for it, so that it never stays a zombie.
SpawnOutcome SpawnDetached(const std::string& path, const std::vector<std::string>& argv,
                           const std::vector<std::string>& environment);

}  // namespace velmora::platform::posix
