// The launcher run as velmora runs it, for the settings-folder tests: a world of folders, users
// and environment for one run of launcher_folder_probe, and what the run showed.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "posix/HostileFolder.h"
#include "posix/ProgramRun.h"
#include "support/TempDir.h"

namespace velmora::platform::posix::test_support {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::WriteFileBytes;

inline const std::string kMine = "[ED]\r\nCommandLine=ED %1\r\nFileNames0=/victim/mine.txt\r\n";
inline const std::string kEvil = "[ED]\r\nCommandLine=ED %1\r\nFileNames0=/attacker/evil.txt\r\n";
inline const std::string kNewFile = "/victim/new.txt";
constexpr uid_t kVictim = 4321;  // a made-up user, when the tests run as root

// What one run of the launcher showed.
struct Seen {
  bool finished = false;
  std::string output;
  std::string folder, notice;
  std::vector<std::string> history;
  bool Started() const { return output.find("started=1\n") != std::string::npos; }
};

inline Seen Parse(const ProgramRun& run) {
  Seen seen{run.finished, run.output, {}, {}, {}};
  size_t at = 0;
  while (at < run.output.size()) {
    size_t end = run.output.find('\n', at);
    if (end == std::string::npos) end = run.output.size();
    const std::string line = run.output.substr(at, end - at);
    if (line.starts_with("folder=")) seen.folder = line.substr(7);
    if (line.starts_with("notice=")) seen.notice = line.substr(7);
    if (line.starts_with("history=")) seen.history.push_back(line.substr(8));
    at = end + 1;
  }
  return seen;
}

// A temporary world for one run: the folders, the user the launcher runs as, its environment.
struct World {
  test::TempDir dir;
  fs::path home = dir / "home";
  uid_t user = IsRoot() ? kVictim : ::geteuid();
  std::vector<std::string> env;      // besides LANG; HOME unless set here
  std::vector<std::string> options;  // the probe's; --exe /usr/bin unless set (not portable)
  std::string cwd;
  std::string probe = test::HelperPath("launcher_folder_probe").string();
  std::vector<fs::path> removeAfter;

  World() {
    ::chmod(dir.path().c_str(), 0755);
    Folder(home, user, 0755);
  }
  ~World() {
    std::error_code ec;
    for (const fs::path& path : removeAfter) fs::remove_all(path, ec);
  }
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // A folder or file of owner (ownership given only when running as root).
  void Folder(const fs::path& path, uid_t owner, mode_t mode) {
    fs::create_directories(path);
    Own(path, owner, mode);
  }
  void File(const fs::path& path, const std::string& bytes, uid_t owner, mode_t mode) {
    WriteFileBytes(path, bytes);
    Own(path, owner, mode);
  }
  void Own(const fs::path& path, uid_t owner, mode_t mode) {
    if (IsRoot()) {
      EXPECT_EQ(::lchown(path.c_str(), owner, owner), 0) << path;
    }
    EXPECT_EQ(::chmod(path.c_str(), mode), 0) << path;
  }

  Seen Run(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = AsUser(user == ::geteuid() ? 0 : user);
    args.insert(args.end(), {"/usr/bin/env", "-i"});
    if (!cwd.empty()) args.insert(args.end(), {"-C", cwd});
    args.push_back("LANG=C.UTF-8");
    bool homeSet = false;
    for (const std::string& var : env) {
      homeSet |= var.starts_with("HOME=");
      args.push_back(var);
    }
    if (!homeSet) args.push_back("HOME=" + home.string());
    args.push_back(probe);
    const std::vector<std::string> exe = {"--exe", "/usr/bin"};
    args.insert(args.end(), options.empty() ? exe.begin() : options.begin(),
                options.empty() ? exe.end() : options.end());
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), {"ED %1", kNewFile});
    return Parse(RunProgram(args, std::chrono::seconds(20)));
  }
};

inline mode_t ModeOf(const fs::path& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

inline bool IsEmptyFolder(const fs::path& path) {
  return fs::is_directory(path) && fs::is_empty(path);
}

inline bool HasNew(const fs::path& ini) {
  return fs::exists(ini) &&
         ReadFileBytes(ini).find("FileNames0=" + kNewFile + "\r\n") != std::string::npos;
}

inline bool Mentions(const Seen& seen, const fs::path& path) {
  return seen.notice.find(path.string()) != std::string::npos;
}

}  // namespace velmora::platform::posix::test_support
