// Test helper: records how it was started. $VELMORA_RECORD names the output: that file gets
// argv (argv[0] included), each entry followed by a NUL; "<file>.info" gets key=value lines
// (open descriptors, their targets, session, startup id, folder, $VELMORA_PROBE). The info file
// is written first and each file appears whole (written aside, then renamed), so a reader that
// sees the argv file sees everything.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Descriptors open at start, before this program opens anything but the listing itself.
std::vector<int> OpenDescriptors() {
  std::vector<int> fds;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return fds;
  int own = dirfd(dir);
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    int fd = std::atoi(entry->d_name);
    if (fd != own) fds.push_back(fd);
  }
  closedir(dir);
  return fds;
}

std::string LinkTarget(const std::string& path) {
  char buffer[4096];
  ssize_t size = readlink(path.c_str(), buffer, sizeof buffer);
  return size < 0 ? std::string("?") : std::string(buffer, static_cast<size_t>(size));
}

bool WriteWhole(const std::string& path, const std::string& bytes) {
  std::string temporary = path + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) return false;
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> fds = OpenDescriptors();
  const char* target = std::getenv("VELMORA_RECORD");
  if (target == nullptr || *target == '\0') return 2;

  std::string info = "fds=";
  for (size_t i = 0; i < fds.size(); ++i) info += (i > 0 ? "," : "") + std::to_string(fds[i]);
  info += "\n";
  for (int fd = 0; fd < 3; ++fd) {
    info +=
        "fd" + std::to_string(fd) + "=" + LinkTarget("/proc/self/fd/" + std::to_string(fd)) + "\n";
  }
  info += "pid=" + std::to_string(getpid()) + "\n";
  info += "sid=" + std::to_string(getsid(0)) + "\n";
  const char* startupId = std::getenv("DESKTOP_STARTUP_ID");
  info += "startup=" + std::string(startupId != nullptr ? startupId : "") + "\n";
  // The launcher's own accessibility switch, which only the user's environment may pass on.
  const char* a11y = std::getenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
  info += "a11y=" + std::string(a11y != nullptr ? a11y : "<unset>") + "\n";
  // Where it runs and a variable of the caller's choice: what reached it of its starter's world.
  char cwd[4096];
  info += "cwd=" + std::string(getcwd(cwd, sizeof cwd) != nullptr ? cwd : "?") + "\n";
  const char* probe = std::getenv("VELMORA_PROBE");
  info += "probe=" + std::string(probe != nullptr ? probe : "<unset>") + "\n";

  std::string args;
  for (int i = 0; i < argc; ++i) {
    args += argv[i];
    args += '\0';
  }
  if (!WriteWhole(std::string(target) + ".info", info)) return 3;
  return WriteWhole(target, args) ? 0 : 3;
}
