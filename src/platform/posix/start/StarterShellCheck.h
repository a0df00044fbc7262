// Reading a script with /bin/sh -n before it runs: templates that sh cannot read are refused.
#pragma once

#include <chrono>
#include <string>

namespace velmora::platform::posix {

struct ShellCheck {
  bool readable = false;  // sh read the whole script without a syntax error
  int error = 0;          // errno when sh could not be asked (ETIMEDOUT: it did not answer)
  std::string message;    // what sh said about the script, when it could not read it
};

// Runs /bin/sh -n -c script (nothing is executed, only read) in a child of its own, its input and
// output on /dev/null and its error stream read back; a child that has not ended by the deadline
// is killed.
ShellCheck CheckShellScript(const std::string& script, std::chrono::milliseconds deadline);

}  // namespace velmora::platform::posix
