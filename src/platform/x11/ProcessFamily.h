// The started process and its descendants, read from /proc, for telling which windows belong to
// the program that the launcher started.
#pragma once

#include <sys/types.h>

#include <set>
#include <string>

namespace velmora::platform::x11 {

class ProcessFamily {
 public:
  // procRoot is where the process table is read (tests hand a folder of their own).
  explicit ProcessFamily(pid_t root, std::string procRoot = "/proc");

  // Adds every process whose parent is a member. Members are kept after they end, so a window
  // opened by a child whose parent has exited since an earlier call still counts.
  void Refresh();

  bool Contains(pid_t pid) const { return members_.count(pid) != 0; }
  const std::set<pid_t>& members() const { return members_; }

 private:
  std::string procRoot_;
  std::set<pid_t> members_;
};

// The parent process id from the text of /proc/PID/stat; -1 when the text is not of that form.
pid_t ParentFromStat(const std::string& statText);

}  // namespace velmora::platform::x11
