// Frames over a connected Unix socket: written whole (a descriptor may ride along), read with a
// deadline and a bound, so that a slow or hostile peer costs a bounded wait and nothing more.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::platform::posix::resident {

// Writes bytes whole; passFd (when not -1) travels with the first byte. False when the peer is
// gone or the write failed.
bool SendFrame(int fd, std::string_view bytes, int passFd = -1);

struct Received {
  enum Status { kOk, kClosed, kTimedOut, kMalformed } status = kClosed;
  std::string payload;
  std::string error;  // kMalformed: why
  int fd = -1;        // a descriptor that came with the frame (owned by the caller), or -1
};

// Reads one frame of magic with at most maxPayload bytes, waiting up to timeout in all (none:
// for as long as it takes). A descriptor beyond the first that rides along is closed.
Received ReceiveFrame(int fd, std::string_view magic, size_t maxPayload,
                      std::optional<std::chrono::milliseconds> timeout);

// Whether the peer has closed its end (or the connection broke), without waiting; what it
// sent beyond its frame is read and dropped.
bool PeerHasGone(int fd);

}  // namespace velmora::platform::posix::resident
