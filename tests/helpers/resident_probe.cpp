// Test helper: a client of the resident velmora that says what a real one never would.
// Usage: resident_probe SOCKET EXECUTABLE MODE [ARG...], EXECUTABLE the program file the request
// names as its own. Prints the first reply as "kind code message"
// (kinds: accepted, done, declined, refused), or "closed" / "timeout" when none came.
//   request ARG...   a well-formed request with ARG... as the command line, this process's
//                    environment and folder; after "accepted" it waits for the second reply
//   garbage          bytes that are no frame
//   oversize         a header that announces more than the server takes
//   truncated        a header, then half the payload, then its end closed
//   nofolder         a well-formed request without the folder's descriptor
//   die              a well-formed request; once it is accepted, the process is killed
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/resident/ResidentChannel.h"
#include "platform/posix/resident/ResidentProtocol.h"
#include "platform/posix/resident/ResidentSocket.h"

extern char** environ;

namespace resident = velmora::platform::posix::resident;

namespace {

const char* KindName(resident::ReplyKind kind) {
  switch (kind) {
    case resident::ReplyKind::kAccepted:
      return "accepted";
    case resident::ReplyKind::kDone:
      return "done";
    case resident::ReplyKind::kDeclined:
      return "declined";
    case resident::ReplyKind::kRefused:
      return "refused";
  }
  return "?";
}

// Reads and prints one reply; false when none came.
bool PrintReply(int fd, resident::ReplyKind* kind) {
  resident::Received received = resident::ReceiveFrame(
      fd, resident::kReplyMagic, resident::kMaxReplyBytes, std::chrono::milliseconds(20000));
  if (received.status == resident::Received::kTimedOut) {
    std::puts("timeout");
    return false;
  }
  std::string error;
  std::optional<resident::Reply> reply;
  if (received.status == resident::Received::kOk) {
    reply = resident::DecodeReply(received.payload, &error);
  }
  if (!reply) {
    std::puts("closed");
    return false;
  }
  *kind = reply->kind;
  std::printf("%s %d %s\n", KindName(reply->kind), reply->code, reply->message.c_str());
  std::fflush(stdout);
  return true;
}

resident::Request OwnRequest(const char* executable, char** args, int count) {
  resident::Request request;
  request.version = VELMORA_VERSION;
  request.executable = executable;
  request.args.assign(args, args + count);
  for (char** entry = environ; *entry != nullptr; ++entry) request.environment.emplace_back(*entry);
  return request;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const int fd = resident::Connect(argv[1]);
  if (fd == -1) {
    std::puts("no server");
    return 1;
  }
  const std::string mode = argv[3];
  const int folder = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const std::string request = resident::EncodeRequest(OwnRequest(argv[2], argv + 4, argc - 4));
  resident::ReplyKind kind{};
  if (mode == "request" || mode == "die") {
    resident::SendFrame(fd, request, folder);
    if (!PrintReply(fd, &kind)) return 1;
    if (kind != resident::ReplyKind::kAccepted) return 0;
    if (mode == "die") ::kill(::getpid(), SIGKILL);
    return PrintReply(fd, &kind) ? 0 : 1;
  }
  if (mode == "garbage") {
    resident::SendFrame(fd, "GET / HTTP/1.0\r\n\r\n");
  } else if (mode == "oversize") {
    std::string header(resident::kRequestMagic);
    const uint32_t fields[] = {resident::kProtocolVersion, 0xFFFFFFF0u};
    header.append(reinterpret_cast<const char*>(fields), sizeof fields);
    resident::SendFrame(fd, header);
  } else if (mode == "truncated") {
    resident::SendFrame(fd, request.substr(0, request.size() / 2), folder);
    ::shutdown(fd, SHUT_WR);
  } else if (mode == "nofolder") {
    resident::SendFrame(fd, request);
  } else {
    return 2;
  }
  return PrintReply(fd, &kind) ? 0 : 1;
}
