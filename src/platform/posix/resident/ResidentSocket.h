// The resident velmora's socket: $XDG_RUNTIME_DIR/velmora/socket in a folder of the user's
// alone, or the one systemd hands over; the peer check of each connection.
//
// The resident room (platform/posix/resident/): the socket and its folder (this file), the
// frames and their format (ResidentChannel, ResidentProtocol), the server's side of a
// connection (ResidentServer) and the client's (ResidentClient). It may include the starter's
// room (platform/posix/start/), the interfaces (platform/*.h) and the shared helpers
// (platform/common/); never the store nor Qt.
#pragma once

#include <sys/types.h>

#include <string>

namespace velmora::platform::posix::resident {

// $XDG_RUNTIME_DIR/velmora/socket, or empty when XDG_RUNTIME_DIR is unset or not absolute.
std::string SocketPath();

struct Listening {
  int fd = -1;  // the listening socket, close-on-exec; -1 on failure
  bool fromSystemd = false;
  std::string path;      // the socket's path, when it was made here
  std::u16string error;  // why there is none, in Japanese
};

// The socket that systemd passed (LISTEN_PID is this process, LISTEN_FDS at least 1: fd 3, a
// listening Unix stream socket), or else one made at SocketPath(): the folder made 0700 when
// missing, refused when it is a link, another user's or open to others; the socket 0600,
// refused when its name is taken by anything but a dead socket of ours (a live one: another
// server runs).
Listening Listen();

// Connects to the socket at path without waiting on a full queue; -1 when none answers.
int Connect(const std::string& path);

// The uid of the process at the other end of a connected Unix socket, or -1.
long PeerUid(int fd);

}  // namespace velmora::platform::posix::resident
