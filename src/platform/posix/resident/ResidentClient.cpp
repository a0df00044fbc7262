// The velmora command's visit to a resident velmora: one request, then the replies.
#include "platform/posix/resident/ResidentClient.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>

#include "platform/posix/resident/ResidentChannel.h"
#include "platform/posix/resident/ResidentProtocol.h"
#include "platform/posix/resident/ResidentSocket.h"

extern char** environ;

namespace velmora::platform::posix::resident {

namespace {

// A server that systemd starts on this connection needs its own start-up before it answers.
constexpr std::chrono::milliseconds kAcceptDeadline{5000};

// Closes the descriptors of one visit.
struct Descriptors {
  int socket = -1;
  int folder = -1;
  ~Descriptors() {
    if (socket != -1) ::close(socket);
    if (folder != -1) ::close(folder);
  }
};

std::optional<Reply> ReadReply(int fd, std::optional<std::chrono::milliseconds> timeout) {
  Received received = ReceiveFrame(fd, kReplyMagic, kMaxReplyBytes, timeout);
  if (received.fd != -1) ::close(received.fd);
  if (received.status != Received::kOk) return std::nullopt;
  std::string error;
  return DecodeReply(received.payload, &error);
}

}  // namespace

ClientOutcome RunThroughServer(const std::string& version, const std::vector<std::string>& args) {
  ClientOutcome outcome;
  Descriptors own;
  own.socket = Connect(SocketPath());
  if (own.socket == -1 || PeerUid(own.socket) != static_cast<long>(::geteuid())) return outcome;
  own.folder = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (own.folder == -1) return outcome;

  Request request;
  request.version = version;
  char path[4096];
  const ssize_t size = ::readlink("/proc/self/exe", path, sizeof path);
  if (size > 0) request.executable.assign(path, static_cast<size_t>(size));
  request.args = args;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    request.environment.emplace_back(*entry);
  }
  const std::string frame = EncodeRequest(request);
  if (frame.size() > kFrameHeaderBytes + kMaxRequestBytes) return outcome;
  if (!SendFrame(own.socket, frame, own.folder)) return outcome;

  std::optional<Reply> reply = ReadReply(own.socket, kAcceptDeadline);
  if (!reply) return outcome;
  if (reply->kind == ReplyKind::kRefused) {
    outcome.notice = reply->message;
    return outcome;
  }
  if (reply->kind != ReplyKind::kAccepted) return outcome;
  // The dialog is the user's: it may stay open as long as the user likes.
  reply = ReadReply(own.socket, std::nullopt);
  if (!reply || reply->kind != ReplyKind::kDone) {
    outcome.notice = "the resident velmora ended before its dialog did";
    return outcome;
  }
  outcome.code = reply->code;
  return outcome;
}

}  // namespace velmora::platform::posix::resident
