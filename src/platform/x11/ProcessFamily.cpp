// Walking /proc for the descendants of a process.
#include "platform/x11/ProcessFamily.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

namespace velmora::platform::x11 {

namespace {

bool IsNumber(const char* text) {
  if (*text == '\0') return false;
  for (; *text != '\0'; ++text) {
    if (*text < '0' || *text > '9') return false;
  }
  return true;
}

// Plain reads: a process that ends while its stat file is read makes read() fail, which a
// file stream would turn into an exception.
std::string ReadSmallFile(const std::string& path) {
  std::string text;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[512];
  ssize_t count = 0;
  while ((count = ::read(fd, buffer, sizeof(buffer))) > 0) {
    text.append(buffer, static_cast<size_t>(count));
  }
  ::close(fd);
  return text;
}

}  // namespace

pid_t ParentFromStat(const std::string& statText) {
  // "PID (COMMAND) STATE PPID ...": the command may hold blanks and parentheses, so the fields
  // are counted from its last ')'.
  size_t close = statText.rfind(')');
  if (close == std::string::npos || close + 2 >= statText.size()) return -1;
  size_t state = statText.find_first_not_of(' ', close + 1);
  if (state == std::string::npos) return -1;
  size_t parent = statText.find_first_not_of(' ', state + 1);
  if (parent == std::string::npos) return -1;
  char* end = nullptr;
  long value = std::strtol(statText.c_str() + parent, &end, 10);
  if (end == statText.c_str() + parent || (*end != ' ' && *end != '\0' && *end != '\n')) return -1;
  return static_cast<pid_t>(value);
}

ProcessFamily::ProcessFamily(pid_t root, std::string procRoot) : procRoot_(std::move(procRoot)) {
  members_.insert(root);
}

void ProcessFamily::Refresh() {
  std::multimap<pid_t, pid_t> children;
  DIR* folder = ::opendir(procRoot_.c_str());
  if (folder == nullptr) return;
  while (dirent* entry = ::readdir(folder)) {
    if (!IsNumber(entry->d_name)) continue;
    pid_t parent = ParentFromStat(ReadSmallFile(procRoot_ + "/" + entry->d_name + "/stat"));
    if (parent > 0) children.emplace(parent, static_cast<pid_t>(std::atol(entry->d_name)));
  }
  ::closedir(folder);

  std::vector<pid_t> pending(members_.begin(), members_.end());
  while (!pending.empty()) {
    pid_t parent = pending.back();
    pending.pop_back();
    auto [first, last] = children.equal_range(parent);
    for (auto it = first; it != last; ++it) {
      if (members_.insert(it->second).second) pending.push_back(it->second);
    }
  }
}

}  // namespace velmora::platform::x11
