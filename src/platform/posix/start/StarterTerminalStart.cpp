// The start marker of a terminal emulator and the bounded wait for it.
#include "platform/posix/start/StarterTerminalStart.h"

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "platform/common/Utf8.h"
#include "platform/posix/start/StarterSpawn.h"

namespace velmora::platform::posix {

namespace {

constexpr std::chrono::milliseconds kPollInterval{2};

// A folder that is ours alone: a real folder (no link), owned by us, closed to others.
bool IsPrivateFolder(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
         (info.st_mode & 077) == 0;
}

// $XDG_RUNTIME_DIR/velmora, made when missing, when the runtime folder is the user's and others
// cannot write it; else nothing.
std::string RuntimeFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || runtime[0] != '/') return {};
  struct stat info {};
  if (::stat(runtime, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
      (info.st_mode & 022) != 0) {
    return {};
  }
  std::string folder = std::string(runtime) + "/velmora";
  ::mkdir(folder.c_str(), 0700);
  return IsPrivateFolder(folder) ? folder : std::string();
}

std::string MakeFolderFrom(std::string pattern) {
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

std::string SingleQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

bool Failed(int status) {
  return !WIFEXITED(status) || WEXITSTATUS(status) != 0;
}

}  // namespace

TerminalStartMarker::TerminalStartMarker() {
  // mkdtemp makes the folder 0700 under a name that others cannot guess.
  if (std::string runtime = RuntimeFolder(); !runtime.empty()) {
    folder_ = MakeFolderFrom(runtime + "/start-XXXXXX");
  }
  if (folder_.empty()) folder_ = MakeFolderFrom("/tmp/velmora-start-XXXXXX");
  if (!folder_.empty()) {
    marker_ = folder_ + "/started";
    unwatched_ = folder_ + "/unwatched";
  }
}

TerminalStartMarker::~TerminalStartMarker() {
  if (folder_.empty() || keep_) return;
  ::unlink(unwatched_.c_str());
  ::rmdir(marker_.c_str());
  ::rmdir(folder_.c_str());
}

void TerminalStartMarker::HandOver() {
  if (folder_.empty()) return;
  const int fd =
      ::open(unwatched_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd != -1) ::close(fd);
  // The script looks for this file after its marker, we for the marker after the file: one of
  // the two sees the other and removes the folder.
  keep_ = fd != -1 && !Seen();
}

bool TerminalStartMarker::Seen() const {
  struct stat info {};
  return !marker_.empty() && ::lstat(marker_.c_str(), &info) == 0;
}

std::string TerminalStartMarker::ShellCommand() const {
  if (marker_.empty()) return {};
  // mkdir follows no link at its last name and writes nothing: harmless in any folder.
  return "command -p mkdir -- " + SingleQuoted(marker_) + " 2>/dev/null || exit 125; if [ -e " +
         SingleQuoted(unwatched_) + " ]; then command -p rm -f -- " + SingleQuoted(unwatched_) +
         "; command -p rmdir -- " + SingleQuoted(marker_) + " " + SingleQuoted(folder_) +
         "; fi 2>/dev/null; ";
}

TerminalStart WatchTerminalStart(const TerminalStartMarker& marker, ChildExit* exit,
                                 std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  bool endedWell = false;
  while (true) {
    if (marker.Seen()) return {TerminalStart::kMarked, 0};
    if (exit != nullptr && !endedWell) {
      if (std::optional<int> status = exit->WaitFor(kPollInterval)) {
        // The script may have begun just before a quick command ended the terminal.
        if (marker.Seen()) return {TerminalStart::kMarked, 0};
        if (Failed(*status)) return {TerminalStart::kFailed, *status};
        endedWell = true;
      }
    } else {
      std::this_thread::sleep_for(kPollInterval);
    }
    // A terminal still silent at the bound is counted as started: a slow machine or terminal
    // may take longer to open its window, and one that ran the command after we reported a
    // failure would run it behind the user's back (or twice, when the next one runs it too).
    if (std::chrono::steady_clock::now() >= deadline) {
      return {marker.Seen() ? TerminalStart::kMarked : TerminalStart::kTimedOut, 0};
    }
  }
}

std::u16string TerminalEndText(int status) {
  if (WIFEXITED(status)) {
    return u"コマンドを実行する前に終了しました (終了状態 " +
           text::FromUtf8(std::to_string(WEXITSTATUS(status))) + u")";
  }
  const int signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  const char* name = ::sigabbrev_np(signal);
  return u"コマンドを実行する前にシグナル " +
         text::FromUtf8(name != nullptr ? std::string("SIG") + name : std::to_string(signal)) +
         u" で終了しました";
}

}  // namespace velmora::platform::posix
