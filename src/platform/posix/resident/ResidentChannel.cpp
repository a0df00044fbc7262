// Frames over a Unix stream socket with poll deadlines, SCM_RIGHTS for the client's folder.
#include "platform/posix/resident/ResidentChannel.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/resident/ResidentProtocol.h"

namespace velmora::platform::posix::resident {

namespace {

using Clock = std::chrono::steady_clock;

// Waits for fd to be readable until deadline (none: for ever); false on timeout or error.
bool WaitReadable(int fd, std::optional<Clock::time_point> deadline) {
  // The time left is computed anew on each pass, so an interrupted poll does not start the wait
  // over and the deadline holds for the whole loop.
  while (true) {
    int wait = -1;
    if (deadline) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
      // Checked before poll because a negative timeout would make it wait for ever. The cast drops
      // fractions, so with 0.7 ms left the count is 0 and the wait is over.
      if (left.count() <= 0) return false;
      wait = static_cast<int>(left.count());
    }
    pollfd entry{fd, POLLIN, 0};
    const int ready = ::poll(&entry, 1, wait);
    // Any event counts as readable, a hang-up too: the read that follows then finds the end or the
    // error.
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) return false;
  }
}

// Goes through the control data of one recvmsg. The first descriptor is stored in *keep if that is
// still -1, the others are closed at once, since each one received is already open in this process
// and would leak. *keep lives across calls, so a descriptor that came with the header stays the
// kept one while the payload is read.
void CloseReceivedFds(msghdr& message, int* keep) {
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    // cmsg_len counts the header as well as the data: two descriptors leave 8 bytes after
    // CMSG_LEN(0) is taken off, so count is 2.
    const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < count; ++i) {
      int fd = -1;
      // Copied bytewise, as CMSG_DATA is not promised to be aligned for an int.
      std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
      if (*keep == -1) {
        *keep = fd;
      } else {
        ::close(fd);
      }
    }
  }
}

// Reads exactly size bytes into out; descriptors that come along go to *fd (the first) or
// are closed. kOk, kClosed or kTimedOut.
Received::Status ReadExactly(int fd, char* out, size_t size,
                             std::optional<Clock::time_point> deadline, int* passed) {
  size_t done = 0;
  while (done < size) {
    // Without a deadline WaitReadable can only fail on an error, so that is reported as a closed
    // connection and not as a timeout.
    if (!WaitReadable(fd, deadline)) return deadline ? Received::kTimedOut : Received::kClosed;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)];
    iovec part{out + done, size - done};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // MSG_DONTWAIT keeps the deadline in the hands of poll: should the data be gone after all,
    // recvmsg gives EAGAIN and the loop waits again for the time that is left.
    const ssize_t got = ::recvmsg(fd, &message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return Received::kClosed;
    CloseReceivedFds(message, passed);
    // A stream may deliver a frame in pieces: of a 12-byte header, 5 bytes now leave 7 for the
    // next pass.
    done += static_cast<size_t>(got);
  }
  return Received::kOk;
}

}  // namespace

// Loops until the stream has taken every byte, as sendmsg may take only a part. There is no
// deadline here: on a blocking socket it waits while the peer's buffer is full.
bool SendFrame(int fd, std::string_view bytes, int passFd) {
  size_t done = 0;
  bool fdSent = passFd == -1;
  while (done < bytes.size()) {
    iovec part{const_cast<char*>(bytes.data() + done), bytes.size() - done};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (!fdSent) {
      message.msg_control = control;
      message.msg_controllen = sizeof control;
      cmsghdr* c = CMSG_FIRSTHDR(&message);
      c->cmsg_level = SOL_SOCKET;
      c->cmsg_type = SCM_RIGHTS;
      c->cmsg_len = CMSG_LEN(sizeof(int));
      std::memcpy(CMSG_DATA(c), &passFd, sizeof(int));
    }
    // MSG_NOSIGNAL turns a vanished peer into an EPIPE error; without it SIGPIPE would end the
    // process by default.
    const ssize_t sent = ::sendmsg(fd, &message, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    // The descriptor went with the bytes just taken; attaching it again to the rest would give the
    // peer a second copy.
    fdSent = true;
    done += static_cast<size_t>(sent);
  }
  return true;
}

// Header first, then as many payload bytes as it announces. One deadline covers both: with 2000
// ms, a header that took 1500 leaves 500 for the payload. Whatever the status, fd may hold a
// descriptor that the caller has to close.
Received ReceiveFrame(int fd, std::string_view magic, size_t maxPayload,
                      std::optional<std::chrono::milliseconds> timeout) {
  std::optional<Clock::time_point> deadline;
  if (timeout) deadline = Clock::now() + *timeout;
  Received received;
  char header[kFrameHeaderBytes];
  received.status = ReadExactly(fd, header, sizeof header, deadline, &received.fd);
  if (received.status != Received::kOk) return received;
  const std::optional<size_t> length =
      PayloadLength(std::string_view(header, sizeof header), magic, maxPayload, &received.error);
  if (!length) {
    received.status = Received::kMalformed;
    return received;
  }
  // The length has passed the maxPayload check by now, so the peer cannot make this allocation
  // larger than the caller allows.
  received.payload.resize(*length);
  received.status = ReadExactly(fd, received.payload.data(), *length, deadline, &received.fd);
  return received;
}

// A peer that has only shut down its writing side counts as gone too (POLLRDHUP). When poll itself
// fails the peer is taken to be still there.
bool PeerHasGone(int fd) {
  pollfd entry{fd, POLLIN | POLLRDHUP, 0};
  if (::poll(&entry, 1, 0) <= 0) return false;
  if (entry.revents & (POLLHUP | POLLERR | POLLRDHUP)) return true;
  // Bytes after the request mean nothing: they are read and dropped, so that a watch on the
  // descriptor is not woken by them again.
  char bytes[4096];
  const ssize_t got = ::recv(fd, bytes, sizeof bytes, MSG_DONTWAIT);
  // 0 is the end of the stream. EAGAIN and EINTR say nothing about the peer, so they do not count
  // as gone.
  return got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR);
}

}  // namespace velmora::platform::posix::resident
