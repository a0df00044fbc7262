// Program lookup on PATH and detached starts with posix_spawn, each child reaped by a thread.
#include "platform/posix/start/StarterSpawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <system_error>
#include <thread>

// Finds the file to execute and starts it with posix_spawn in a session of its own, handing
// failures back as errno values. A start goes through SpawnSetup for the child's attributes and
// descriptors, then borrowed pointer arrays over the caller's strings, then the spawn itself. The
// new pid passes to a detached thread, which shares one ChildExit with the caller and stores the
// wait status there. The environment helpers work on "NAME=value" lists that are built before the
// spawn.
extern char** environ;

namespace velmora::platform::posix {

namespace {

constexpr std::string_view kStartupIdVariable = "DESKTOP_STARTUP_ID=";

// The regular-file test matters because a folder passes X_OK too when it can be searched. stat
// follows links, so a link to an executable counts.
bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

std::string DefaultSearchPath() {
  // With no buffer, confstr gives the size it needs, final NUL included; 0 means the system names
  // no default path.
  size_t size = ::confstr(_CS_PATH, nullptr, 0);
  if (size == 0) return "/bin:/usr/bin";
  std::string path(size, '\0');
  ::confstr(_CS_PATH, path.data(), size);
  // Drops the NUL that confstr counted. Left in, it would cut the last folder's candidate short
  // before "/" and the name.
  path.resize(size - 1);
  return path;
}

// The pointers borrow from texts, which must stay alive and unchanged until posix_spawn has
// returned.
std::vector<char*> NullTerminated(const std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (const std::string& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// Owns the posix_spawn attribute and file-action objects for one start.
class SpawnSetup {
 public:
  SpawnSetup() {
    attrOk_ = posix_spawnattr_init(&attr_) == 0;
    actionsOk_ = posix_spawn_file_actions_init(&actions_) == 0;
  }
  ~SpawnSetup() {
    if (attrOk_) posix_spawnattr_destroy(&attr_);
    if (actionsOk_) posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // Returns 0 or the errno of the step that failed.
  int Prepare(int folder) {
    if (!attrOk_ || !actionsOk_) return ENOMEM;
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    // Ignored signals and the blocked mask survive an exec, so both are reset here for the new
    // program.
    short flags = POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (int e = posix_spawnattr_setflags(&attr_, flags)) return e;
    if (int e = posix_spawnattr_setsigdefault(&attr_, &all)) return e;
    if (int e = posix_spawnattr_setsigmask(&attr_, &none)) return e;
    // File actions run in the order they are added: descriptor 2 copies 1 once that is on
    // /dev/null, and the change of folder comes before closefrom, which closes the folder's
    // descriptor in the child.
    if (int e = posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0)) return e;
    if (int e = posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0)) return e;
    if (int e = posix_spawn_file_actions_adddup2(&actions_, 1, 2)) return e;
    if (folder != -1) {
      if (int e = posix_spawn_file_actions_addfchdir_np(&actions_, folder)) return e;
    }
    // Closes every other descriptor in the child, also those that another thread opens
    // without close-on-exec while we start.
    return posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
  }

  const posix_spawnattr_t* attr() const { return &attr_; }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }

 private:
  posix_spawnattr_t attr_{};
  posix_spawn_file_actions_t actions_{};
  bool attrOk_ = false;
  bool actionsOk_ = false;
};

// waitpid on this one child only, so that children that other code started stay its own.
std::shared_ptr<ChildExit> ReapInBackground(pid_t pid) {
  // Owned by the thread as well as the caller, so the record outlives a caller that drops it
  // before the child ends.
  auto exit = std::make_shared<ChildExit>();
  try {
    std::thread([pid, exit] {
      int status = 0;
      pid_t waited;
      while ((waited = ::waitpid(pid, &status, 0)) == -1 && errno == EINTR) {
      }
      // When waitpid fails otherwise, no status is set and WaitFor runs to its timeout.
      if (waited == pid) exit->Set(status);
    }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the child stays a zombie until we end, which is soon.
    return nullptr;
  }
  return exit;
}

}  // namespace

std::optional<int> ChildExit::WaitFor(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // The predicate covers a child that ended before the wait began, and spurious wake-ups. At the
  // timeout the answer is empty, and a later call may ask again.
  ended_.wait_for(lock, timeout, [this] { return status_.has_value(); });
  return status_;
}

void ChildExit::Set(int status) {
  {
    std::lock_guard lock(mutex_);
    status_ = status;
  }
  ended_.notify_all();
}

size_t ArgumentSpace() {
  constexpr size_t kKernelCap = size_t{8} * 1024 * 1024 / 4 * 3;  // of the default stack limit
  const long system = ::sysconf(_SC_ARG_MAX);
  const size_t space = system > 0 ? static_cast<size_t>(system) : kMaxArgumentBytes;
  // A system value of 2097152 passes unchanged; a sysconf answer of -1 becomes 131072, and
  // anything above 6291456 is cut to that.
  return std::clamp(space, kMaxArgumentBytes, kKernelCap);
}

ProgramLookup FindProgram(const std::string& name, const char* searchPath) {
  if (name.empty()) return {{}, ENOENT};
  // Not checked here: a missing or unexecutable file shows only when the start fails.
  if (name.find('/') != std::string::npos) return {name, 0};
  std::string path = searchPath != nullptr ? searchPath : DefaultSearchPath();
  bool sawUnexecutable = false;
  size_t begin = 0;
  while (true) {
    size_t end = path.find(':', begin);
    // "/bin::/opt" gives "/bin", then an empty entry searched as ".", then "/opt". For the last
    // entry, npos takes the rest of the string.
    std::string folder = path.substr(begin, end == std::string::npos ? end : end - begin);
    std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
    if (IsExecutableFile(candidate)) return {candidate, 0};
    // A file that exists but cannot be run does not end the search; it only turns the final ENOENT
    // into EACCES.
    if (::access(candidate.c_str(), F_OK) == 0) sawUnexecutable = true;
    if (end == std::string::npos) break;
    begin = end + 1;
  }
  return {{}, sawUnexecutable ? EACCES : ENOENT};
}

const char* EnvironmentValue(const std::vector<std::string>& environment, std::string_view name) {
  for (const std::string& entry : environment) {
    // The size test keeps the index in range, and the '=' test keeps "PATHX=1" from answering for
    // "PATH".
    if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=') {
      // Points into the entry itself, so it is valid only while environment is left unchanged.
      return entry.c_str() + name.size() + 1;
    }
  }
  return nullptr;
}

std::vector<std::string> EnvironmentWithStartupId(const std::string& startupId,
                                                  const std::vector<std::string>& leftOut,
                                                  const std::vector<std::string>* base) {
  std::vector<const char*> entries;
  if (base != nullptr) {
    for (const std::string& entry : *base) entries.push_back(entry.c_str());
  } else {
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
      entries.push_back(*entry);
    }
  }
  std::vector<std::string> environment;
  for (const char* entry : entries) {
    std::string_view text(entry);
    // An inherited ID is dropped so that the one appended below is the only one.
    if (text.starts_with(kStartupIdVariable)) continue;
    const std::string_view name = text.substr(0, text.find('='));
    if (std::find(leftOut.begin(), leftOut.end(), name) != leftOut.end()) continue;
    environment.emplace_back(text);
  }
  environment.push_back(std::string(kStartupIdVariable) + startupId);
  return environment;
}

SpawnOutcome SpawnDetached(const std::string& path, const std::vector<std::string>& argv,
                           const std::vector<std::string>& environment, int folder) {
  SpawnSetup setup;
  if (int e = setup.Prepare(folder)) return {0, e, nullptr};
  std::vector<char*> argPointers = NullTerminated(argv);
  std::vector<char*> envPointers = NullTerminated(environment);
  pid_t pid = 0;
  int e = ::posix_spawn(&pid, path.c_str(), setup.actions(), setup.attr(), argPointers.data(),
                        envPointers.data());
  // posix_spawn returns the error number itself; errno is not consulted.
  if (e != 0) return {0, e, nullptr};
  // The start counts as done even when no waiter thread could be made: then error is 0 and exit is
  // null.
  return {pid, 0, ReapInBackground(pid)};
}

}  // namespace velmora::platform::posix
