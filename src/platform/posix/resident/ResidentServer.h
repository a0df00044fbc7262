// The server's side of a resident connection: the peer check, the request read within bounds,
// whether this server may serve it (the same program, display, home and locale as the client),
// and the replies. Every refusal is told to the client before the connection closes.
#pragma once

#include <string>
#include <vector>

#include "platform/posix/resident/ResidentProtocol.h"

namespace velmora::platform::posix::resident {

// One accepted connection with its request; closes what it owns.
class Connection {
 public:
  Connection() = default;
  Connection(int fd, Request request, int folder)
      : fd_(fd), folder_(folder), request_(std::move(request)) {}
  ~Connection();
  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;

  int fd() const { return fd_; }
  // The client's working folder, open (read-only, close-on-exec).
  int folder() const { return folder_; }
  const Request& request() const { return request_; }

  bool Send(const Reply& reply) const;
  // The client closed its end or died.
  bool PeerHasGone() const;

 private:
  void Close();

  int fd_ = -1;
  int folder_ = -1;
  Request request_;
};

// What this server compares with a client before it serves it.
struct ServerWorld {
  std::string version;
  std::string executable;
  // The variables that decide the display, the settings folder, the texts and the look:
  // "NAME=value" entries of this server's environment at its start.
  std::vector<std::string> session;
};

// This process's program file (/proc/self/exe) and the session variables of its environment.
ServerWorld CurrentWorld(const std::string& version);
// The session variables of an environment ("NAME=value" entries), sorted.
std::vector<std::string> SessionVariables(const std::vector<std::string>& environment);

// Accepts one connection on the listening socket. A peer of another user, a request that does
// not arrive within its time or is malformed get a kRefused reply and are closed: the result
// is then an empty Connection (fd() == -1) and reason says what happened.
Connection Accept(int listenFd, std::string* reason);

// Why world cannot serve request (a kDeclined reply, the client then does the job itself), or
// empty when it can.
std::string DeclineReason(const ServerWorld& world, const Request& request);

}  // namespace velmora::platform::posix::resident
