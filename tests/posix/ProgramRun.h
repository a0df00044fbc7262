// Runs a helper program with its output on a pipe and a deadline: a program that hangs is
// killed, and the caller learns it did not finish.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace velmora::platform::posix::test_support {

struct ProgramRun {
  bool finished = false;  // false: killed at the deadline
  std::string output;
};

// Starts a program with its output on a pipe, waits at most the deadline, kills it then.
inline ProgramRun RunProgram(const std::vector<std::string>& args, std::chrono::seconds deadline) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ProgramRun run;
  if (spawned != 0) {
    ::close(out[0]);
    return run;
  }
  const auto end = std::chrono::steady_clock::now() + deadline;
  char chunk[256];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    struct pollfd p = {out[0], POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    ssize_t n = ::read(out[0], chunk, sizeof chunk);
    if (n <= 0) {
      run.finished = true;
      break;
    }
    run.output.append(chunk, static_cast<size_t>(n));
  }
  ::close(out[0]);
  if (!run.finished) ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return run;
}

}  // namespace velmora::platform::posix::test_support
