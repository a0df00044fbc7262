// The client's side: hands the command line, the working folder and the environment to a
// resident velmora of the same user and waits for the dialog's end.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velmora::platform::posix::resident {

struct ClientOutcome {
  // The dialog's exit code when a server showed it; nothing when this process is to do the
  // whole job itself (no server answers, it declined, refused, or broke off).
  std::optional<int> code;
  // Why a server that answered did not serve (kRefused, or a connection broken after it was
  // accepted), for the user; empty when there was no server or it only declined.
  std::string notice;
};

// Connects to the socket at SocketPath(); a server that is not of this user counts as none.
ClientOutcome RunThroughServer(const std::string& version, const std::vector<std::string>& args);

}  // namespace velmora::platform::posix::resident
