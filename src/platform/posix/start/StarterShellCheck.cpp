// The syntax check of an interpreter script: sh -n in a child, waited for with a deadline.
#include "platform/posix/start/StarterShellCheck.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <vector>

// Runs /bin/sh -n on a script in a child process and reports whether sh could parse it. The
// child's stderr comes back through a pipe, which is drained before the child is reaped, and one
// end time bounds both waits. A failure to run the check sets error, while a script that sh
// rejects leaves error at 0 and fills message.
extern char** environ;

namespace velmora::platform::posix {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kMessageLimit = 1024;  // of sh's error text; the rest is dropped

// The first line of sh's message, without the line break.
std::string FirstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

// Clamped at 0 because poll takes a negative timeout as an endless wait; 0.9 ms left also becomes
// 0.
int RemainingMilliseconds(Clock::time_point end) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Returns an error number directly, as the posix_spawn functions do, without going through errno.
int Spawn(pid_t* pid, int errorStream, const std::string& script) {
  posix_spawn_file_actions_t actions;
  if (int e = posix_spawn_file_actions_init(&actions)) return e;
  int e = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (e == 0) e = posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (e == 0) e = posix_spawn_file_actions_adddup2(&actions, errorStream, 2);
  // Must follow the dup2, since it closes the pipe's own descriptor along with the rest from 3 up.
  if (e == 0) e = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  std::vector<std::string> argv{"/bin/sh", "-n", "-c", script, "velmora"};
  std::vector<char*> pointers;
  for (std::string& arg : argv) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  if (e == 0) e = ::posix_spawn(pid, "/bin/sh", &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return e;
}

}  // namespace

ShellCheck CheckShellScript(const std::string& script, std::chrono::milliseconds deadline) {
  ShellCheck check;
  const Clock::time_point end = Clock::now() + deadline;
  int errors[2];
  if (::pipe2(errors, O_CLOEXEC) != 0) {
    check.error = errno;
    return check;
  }
  pid_t pid = 0;
  const int spawned = Spawn(&pid, errors[1], script);
  ::close(errors[1]);
  if (spawned != 0) {
    ::close(errors[0]);
    check.error = spawned;
    return check;
  }

  // The error stream until sh closes it by ending, or until the deadline.
  std::string text;
  pollfd stream{errors[0], POLLIN, 0};
  while (true) {
    const int ready = ::poll(&stream, 1, RemainingMilliseconds(end));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[512];
    const ssize_t n = ::read(errors[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Reading goes on past the limit so that sh never blocks on a full pipe. The size is tested
    // before appending, so 1023 bytes plus a full buffer can give 1535.
    if (text.size() < kMessageLimit) text.append(buffer, static_cast<size_t>(n));
  }
  ::close(errors[0]);

  int status = 0;
  pid_t waited = 0;
  // The stream can end before sh has exited, so its status is polled until the same end time.
  while ((waited = ::waitpid(pid, &status, WNOHANG)) == 0 && Clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (waited == 0) {
    ::kill(pid, SIGKILL);
    // SIGKILL cannot be caught, so this blocking wait reaps the child and leaves no zombie.
    while (::waitpid(pid, &status, 0) == -1 && errno == EINTR) {
    }
    check.error = ETIMEDOUT;
    return check;
  }
  if (waited < 0) {
    check.error = errno;
    return check;
  }
  check.readable = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!check.readable) check.message = FirstLine(text);
  return check;
}

}  // namespace velmora::platform::posix
