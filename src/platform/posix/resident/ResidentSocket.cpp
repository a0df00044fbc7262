// Making the resident socket safely, taking systemd's, connecting, and the peer's uid.
#include "platform/posix/resident/ResidentSocket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/common/Utf8.h"

namespace velmora::platform::posix::resident {

namespace {

// systemd hands over sockets from descriptor 3 upwards, just after standard input, output and
// error.
constexpr int kSystemdFirstFd = 3;
constexpr const char* kFolderName = "velmora";
constexpr const char* kSocketName = "socket";

// Builds "what: path (system's text)"; with error 0 the part in brackets is left out, for failures
// that have no errno.
std::u16string Reason(const char16_t* what, const std::string& path, int error = 0) {
  std::u16string text = what;
  text += u": " + text::FromUtf8(path);
  if (error != 0) text += u" (" + text::FromUtf8(std::strerror(error)) + u")";
  return text;
}

// Descriptor 3 could be anything the process was started with, so it is used only after the kernel
// confirms a stream, a Unix socket and a listening one.
bool IsListeningUnixStream(int fd) {
  int type = 0;
  int domain = 0;
  int listening = 0;
  socklen_t size = sizeof(int);
  if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_STREAM) {
    return false;
  }
  // getsockopt writes the length it used back into size, so it is set anew before each call.
  size = sizeof(int);
  if (::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &size) != 0 || domain != AF_UNIX) {
    return false;
  }
  size = sizeof(int);
  return ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening == 1;
}

// fd 3 when systemd passed it to this very process; the variables go, so that nothing started
// later takes them for its own.
int SystemdSocket() {
  const char* pid = std::getenv("LISTEN_PID");
  const char* fds = std::getenv("LISTEN_FDS");
  if (pid == nullptr || fds == nullptr) return -1;
  // The variables are inherited by child processes, so the pid tells whether they were meant for
  // this one. Of several sockets only the first is used.
  const bool ours = std::strtol(pid, nullptr, 10) == static_cast<long>(::getpid()) &&
                    std::strtol(fds, nullptr, 10) >= 1;
  ::unsetenv("LISTEN_PID");
  ::unsetenv("LISTEN_FDS");
  ::unsetenv("LISTEN_FDNAMES");
  if (!ours || !IsListeningUnixStream(kSystemdFirstFd)) return -1;
  ::fcntl(kSystemdFirstFd, F_SETFD, FD_CLOEXEC);
  return kSystemdFirstFd;
}

// False when the path does not fit with its terminating zero, which the memset supplies: with the
// 108 bytes that Linux has for sun_path, 107 characters is the most.
bool FillAddress(sockaddr_un* address, const std::string& path) {
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  if (path.size() >= sizeof address->sun_path) return false;
  std::memcpy(address->sun_path, path.data(), path.size());
  return true;
}

// The folder open as a descriptor, made when missing; -1 with the reason when it is not the
// user's alone.
int OpenPrivateFolder(const std::string& folder, std::u16string* error) {
  // A folder that is already there is fine at this point; whose it is and what it allows is
  // checked below on the opened descriptor. Only the last part of the path is made, so its parent
  // must exist.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    *error = Reason(u"ソケットのフォルダーを作れません", folder, errno);
    return -1;
  }
  // O_NOFOLLOW makes a symbolic link in the folder's place fail here, and from now on the
  // descriptor names the folder, whatever happens to the path.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat info {};
  if (fd == -1 || ::fstat(fd, &info) != 0) {
    *error = Reason(u"ソケットのフォルダーを開けません (リンクは使いません)", folder, errno);
    if (fd != -1) ::close(fd);
    return -1;
  }
  // 077 covers all rights of group and others: 0700 leaves 0 and passes, 0750 leaves 050 and is
  // turned down.
  if (info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
    *error = Reason(u"ソケットのフォルダーが自分だけのものではないため使いません", folder);
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

// Both sides derive the path here, so client and server meet only with the same XDG_RUNTIME_DIR.
// Empty when it is unset or relative; Connect then gives -1 and Listen an error.
std::string SocketPath() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || runtime[0] != '/') return {};
  return std::string(runtime) + "/" + kFolderName + "/" + kSocketName;
}

Listening Listen() {
  Listening result;
  // A socket from systemd is taken first and is already bound and listening, so none of the steps
  // below apply to it; path stays empty.
  result.fd = SystemdSocket();
  if (result.fd != -1) {
    result.fromSystemd = true;
    return result;
  }
  const std::string path = SocketPath();
  if (path.empty()) {
    result.error = u"XDG_RUNTIME_DIR が設定されていないため、ソケットを作れません";
    return result;
  }
  const std::string folderPath = path.substr(0, path.rfind('/'));
  const int folder = OpenPrivateFolder(folderPath, &result.error);
  if (folder == -1) return result;
  // The name through the open folder: nothing can swap the folder between the check and bind.
  const std::string viaFolder = "/proc/self/fd/" + std::to_string(folder) + "/" + kSocketName;
  struct stat info {};
  // With AT_SYMLINK_NOFOLLOW a link is seen as a link and so fails the S_ISSOCK test, even if it
  // points to a socket.
  if (::fstatat(folder, kSocketName, &info, AT_SYMLINK_NOFOLLOW) == 0) {
    // A file of another kind or of another user is left alone; only a socket of this user gets as
    // far as the unlink, which must come before bind, as bind fails on an existing name.
    if (!S_ISSOCK(info.st_mode) || info.st_uid != ::geteuid()) {
      result.error = Reason(u"ソケットの名前が別のものに使われています", path);
      ::close(folder);
      return result;
    }
    // A connection that succeeds shows that a server is listening there, so its name is not taken
    // away. That server sees a client that leaves without a request.
    const int live = Connect(viaFolder);
    if (live != -1) {
      ::close(live);
      result.error = Reason(u"常駐している velmora がすでにあります", path);
      ::close(folder);
      return result;
    }
    ::unlinkat(folder, kSocketName, 0);
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  int error = 0;
  if (fd == -1 || !FillAddress(&address, viaFolder)) {
    // A path that is too long sets no errno, so the error is supplied here.
    error = fd == -1 ? errno : ENAMETOOLONG;
  } else {
    // Made 0600 from the start: no moment in which another user could connect.
    const mode_t old = ::umask(0177);
    // bind makes the file with 0777 less the umask: 0777 without 0177 is 0600. The umask belongs
    // to the whole process, so it is put back straight after this call.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) error = errno;
    ::umask(old);
    if (error == 0 && ::listen(fd, 8) != 0) error = errno;
  }
  // Looks at what really lies under the name now, since the mode comes from the umask and the file
  // system. A socket that is missing, has another mode or another owner is not served.
  if (error == 0 && (::fstatat(folder, kSocketName, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
                     (info.st_mode & 0777) != 0600 || info.st_uid != ::geteuid())) {
    error = EPERM;
  }
  ::close(folder);
  if (error != 0) {
    if (fd != -1) ::close(fd);
    result.error = Reason(u"ソケットを作れません", path, error);
    return result;
  }
  result.fd = fd;
  // The real path and not viaFolder, which runs through a descriptor that is closed by now.
  result.path = path;
  return result;
}

int Connect(const std::string& path) {
  sockaddr_un address{};
  if (path.empty() || !FillAddress(&address, path)) return -1;
  // Non-blocking only for the connect. It is switched back afterwards because SendFrame takes
  // EAGAIN for a failure and relies on a send that waits.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd == -1) return -1;
  // A full queue (a server that takes no connections) answers EAGAIN at once: none answers.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// The kernel recorded these credentials when the connection was made; the peer does not send them
// and cannot choose them freely.
long PeerUid(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return -1;
  return static_cast<long>(credentials.uid);
}

}  // namespace velmora::platform::posix::resident
