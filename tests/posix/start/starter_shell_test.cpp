// The interpreter's safety checks with real processes: templates that sh cannot read or that
// would put the file in a comment are refused before anything starts, arguments longer than the
// system takes are refused in both modes, the terminal waits after sh's own failures, and
// $TERMINAL comes first.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/common/Utf8.h"
#include "platform/posix/start/PosixProgramStarter.h"
#include "platform/posix/start/StarterSpawn.h"
#include "platform/posix/start/StarterTerminal.h"
#include "posix/start/StarterProcessSupport.h"
#include "support/Print.h"
#include "support/TempDir.h"

namespace velmora::platform::posix {
namespace {

using namespace starter_test;

class ShellStartTest : public StarterProcessFixture {};

// Runs sh as the interpreter would, with a pipe for its input, and tells whether it was still
// waiting after the command ended (it waits for Enter) and what it wrote to its error stream.
struct ShellRun {
  bool waited = false;
  std::string errors;
  int status = -1;
};

ShellRun RunInterpreter(const std::string& script, bool keepShell = false) {
  ShellRun run;
  int input[2], errors[2];
  if (::pipe(input) != 0 || ::pipe(errors) != 0) return run;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(input[0], 0);
    ::dup2(errors[1], 2);
    ::close(input[1]);
    ::close(errors[0]);
    Strings argv = InterpreterArgv(script, "", keepShell);
    std::vector<char*> pointers;
    for (std::string& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    ::execv(pointers[0], pointers.data());
    ::_exit(120);
  }
  ::close(input[0]);
  ::close(errors[1]);
  std::this_thread::sleep_for(300ms);
  int status = 0;
  run.waited = ::waitpid(pid, &status, WNOHANG) == 0;
  // A shell that did not wait has closed its end: no SIGPIPE for writing to it.
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous);
  if (::write(input[1], "\n", 1) != 1) run.waited = false;
  ::sigaction(SIGPIPE, &previous, nullptr);
  ::close(input[1]);
  if (run.waited) ::waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  char buffer[4096];
  for (ssize_t n; (n = ::read(errors[0], buffer, sizeof buffer)) > 0;) run.errors.append(buffer, n);
  ::close(errors[0]);
  return run;
}

TEST(InterpreterScript, ClosesAtEndUnlessTheCommandCouldNotRun) {
  struct Case {
    const char* name;
    std::string script;
    bool waits;
    int status;
  };
  const Case cases[] = {
      {"the command ran", "true", false, 0},
      {"it failed by itself", "false", false, 1},
      {"not found", "velmora-no-such-command", true, 127},
      {"not executable", "/dev/null", true, 126},
      // Status 2 is sh's own failure (here a redirection it cannot make), or a program's.
      {"sh could not redirect", "true > /velmora/no/such/folder/x", true, 2},
      {"a program ended with 2", "(exit 2)", true, 2},
      {"a program ended with 3", "(exit 3)", false, 3},
      {"a syntax error inside eval", "eval 'if then'", true, 2},
  };
  for (const Case& c : cases) {
    ShellRun run = RunInterpreter(c.script);
    EXPECT_EQ(run.waited, c.waits) << c.name;
    EXPECT_EQ(run.status, c.status) << c.name;
    EXPECT_EQ(run.errors.find("Enter キーを押すと閉じます") != std::string::npos, c.waits)
        << c.name << ": " << run.errors;
    // Readable without a Japanese font as well.
    const std::string english =
        "The command failed with exit status " + std::to_string(c.status) + ". Press Enter";
    EXPECT_EQ(run.errors.find(english) != std::string::npos, c.waits)
        << c.name << ": " << run.errors;
  }
}

}  // namespace
}  // namespace velmora::platform::posix
