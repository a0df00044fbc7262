// Accepting, checking and answering the resident server's connections.
#include "platform/posix/resident/ResidentServer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <string_view>

#include "platform/posix/resident/ResidentChannel.h"
#include "platform/posix/resident/ResidentSocket.h"

// Turns a connection on the listening socket into a checked request, and decides whether this
// process can stand in for the client. Accept tests the peer's uid before it reads anything, then
// reads and decodes one frame and hands socket, folder and request to a Connection, which closes
// both descriptors when it goes. It sends nothing for a good request: the replies are left to its
// caller, through Connection::Send. DeclineReason holds such a request against a ServerWorld,
// which CurrentWorld builds with the same SessionVariables filter, so that both sides are compared
// alike.
extern char** environ;

namespace velmora::platform::posix::resident {

namespace {

// A client writes its request at once: one that takes longer is not waited for.
constexpr std::chrono::milliseconds kRequestDeadline{2000};

// The variables whose difference would show another display, settings folder, language or
// look than the client would get by itself; every QT_ and LC_ variable counts too.
constexpr std::array<std::string_view, 12> kSessionNames = {
    "DISPLAY",         "WAYLAND_DISPLAY",  "HOME",
    "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR",  "LANG",
    "LANGUAGE",        "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP",
    "XDG_DATA_DIRS",   "GTK_THEME",        "XCURSOR_SIZE"};

// An entry without "=" is taken as a name as a whole, since find then gives npos and substr keeps
// everything.
bool IsSessionVariable(std::string_view entry) {
  const std::string_view name = entry.substr(0, entry.find('='));
  if (name.starts_with("QT_") || name.starts_with("LC_")) return true;
  return std::find(kSessionNames.begin(), kSessionNames.end(), name) != kSessionNames.end();
}

// Takes over fd: it is closed here, and the caller must not use it again. Whether the reply got
// through is not checked, as the connection ends either way.
void Refuse(int fd, const std::string& message) {
  SendFrame(fd, EncodeReply({ReplyKind::kRefused, 0, message}));
  ::close(fd);
}

}  // namespace

Connection::~Connection() {
  Close();
}

// The source is left with -1 in both descriptors; otherwise its destructor would close the ones
// that now belong here.
Connection::Connection(Connection&& other) noexcept
    : fd_(other.fd_), folder_(other.folder_), request_(std::move(other.request_)) {
  other.fd_ = -1;
  other.folder_ = -1;
}

Connection& Connection::operator=(Connection&& other) noexcept {
  // Without this test, assigning a connection to itself would close its own descriptors before
  // copying them.
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    folder_ = other.folder_;
    request_ = std::move(other.request_);
    other.fd_ = -1;
    other.folder_ = -1;
  }
  return *this;
}

// May be called repeatedly: the fields go back to -1, so a number that the system has since given
// to another file is not closed by mistake.
void Connection::Close() {
  if (fd_ != -1) ::close(fd_);
  if (folder_ != -1) ::close(folder_);
  fd_ = -1;
  folder_ = -1;
}

bool Connection::Send(const Reply& reply) const {
  return fd_ != -1 && SendFrame(fd_, EncodeReply(reply));
}

bool Connection::PeerHasGone() const {
  // An empty Connection counts as gone, so a caller needs no separate check for it.
  return fd_ == -1 || resident::PeerHasGone(fd_);
}

std::vector<std::string> SessionVariables(const std::vector<std::string>& environment) {
  std::vector<std::string> session;
  for (const std::string& entry : environment) {
    if (IsSessionVariable(entry)) session.push_back(entry);
  }
  // Sorted because the order of an environment carries no meaning, and because DeclineReason
  // compares the lists with != and set_symmetric_difference, which needs sorted input.
  std::sort(session.begin(), session.end());
  return session;
}

ServerWorld CurrentWorld(const std::string& version) {
  ServerWorld world;
  world.version = version;
  char path[4096];
  const ssize_t size = ::readlink("/proc/self/exe", path, sizeof path);
  // readlink writes no terminator, so its result is the only measure of the length. On failure
  // executable stays empty.
  if (size > 0) world.executable.assign(path, static_cast<size_t>(size));
  std::vector<std::string> environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    environment.emplace_back(*entry);
  }
  world.session = SessionVariables(environment);
  return world;
}

Connection Accept(int listenFd, std::string* reason) {
  const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd == -1) {
    *reason = "accept: " + std::to_string(errno);
    return {};
  }
  const long peer = PeerUid(fd);
  // PeerUid gives -1 when it cannot tell, which equals no user's id, so an unknown peer is refused
  // as well.
  if (peer != static_cast<long>(::geteuid())) {
    *reason = "a process of uid " + std::to_string(peer) + " was refused";
    Refuse(fd, "velmora: refused: the resident velmora serves only its own user");
    return {};
  }
  Received received = ReceiveFrame(fd, kRequestMagic, kMaxRequestBytes, kRequestDeadline);
  std::string error = received.error;
  std::optional<Request> request;
  if (received.status == Received::kOk) request = DecodeRequest(received.payload, &error);
  // A timeout or a closed connection brings no text of its own; a malformed header keeps the one
  // from PayloadLength and a bad payload the one from DecodeRequest.
  if (received.status == Received::kTimedOut) error = "no whole request in time";
  if (received.status == Received::kClosed) error = "the client went away";
  if (request && received.fd == -1) error = "no working folder came with the request";
  if (!request || received.fd == -1) {
    // A descriptor may have come with a request that failed later. No Connection owns it yet, so
    // it has to be closed here.
    if (received.fd != -1) ::close(received.fd);
    *reason = "request refused: " + error;
    Refuse(fd, "velmora: malformed request: " + error);
    return {};
  }
  // From here on the Connection owns both descriptors.
  return Connection(fd, std::move(*request), received.fd);
}

// Version and program file come first, and the first difference found is the one reported.
std::string DeclineReason(const ServerWorld& world, const Request& request) {
  if (request.version != world.version) {
    return "the server is version " + world.version + ", the client " + request.version;
  }
  if (request.executable != world.executable) {
    return "the server runs " + world.executable + ", the client " + request.executable;
  }
  const std::vector<std::string> session = SessionVariables(request.environment);
  if (session != world.session) {
    std::vector<std::string> differing;
    // Gives the entries that stand on one side only. A variable with two values shows up twice, as
    // LANG=de and LANG=ja, hence the look into names before one is added.
    std::set_symmetric_difference(session.begin(), session.end(), world.session.begin(),
                                  world.session.end(), std::back_inserter(differing));
    std::string names;
    for (const std::string& entry : differing) {
      // Only the name goes into the reason, not the value.
      const std::string name = entry.substr(0, entry.find('='));
      if (names.find(name) == std::string::npos) names += (names.empty() ? "" : ", ") + name;
    }
    return "another session (" + names + ")";
  }
  return {};
}

}  // namespace velmora::platform::posix::resident
