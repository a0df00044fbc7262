// The launcher as velmora runs it (the settings folder chosen from the environment, the real store
// and code page), one process per case with a deadline, in folder states an attacker or an odd
// account could make: symlinks at or on the way to the configuration folder, folder names that
// the ANSI code page cannot hold, a VLM.INI beside an installed program, a relative HOME, a fresh
// account that stores nothing. In each, only the user's own file is read and written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "posix/HostileFolder.h"
#include "posix/ProgramRun.h"
#include "support/TempDir.h"

namespace velmora::platform::posix {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::WriteFileBytes;
using test_support::IsRoot;

const std::string kMine = "[ED]\r\nCommandLine=ED %1\r\nFileNames0=/victim/mine.txt\r\n";
const std::string kEvil = "[ED]\r\nCommandLine=ED %1\r\nFileNames0=/attacker/evil.txt\r\n";
const std::string kNewFile = "/victim/new.txt";
constexpr uid_t kVictim = 4321;  // a made-up user, when the tests run as root

// What one run of the launcher showed.
struct Seen {
  bool finished = false;
  std::string output;
  std::string folder, notice;
  std::vector<std::string> history;
  bool Started() const { return output.find("started=1\n") != std::string::npos; }
};

Seen Parse(const test_support::ProgramRun& run) {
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
    std::vector<std::string> args = test_support::AsUser(user == ::geteuid() ? 0 : user);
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
    return Parse(test_support::RunProgram(args, std::chrono::seconds(20)));
  }
};

mode_t ModeOf(const fs::path& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

bool IsEmptyFolder(const fs::path& path) {
  return fs::is_directory(path) && fs::is_empty(path);
}

bool HasNew(const fs::path& ini) {
  return fs::exists(ini) &&
         ReadFileBytes(ini).find("FileNames0=" + kNewFile + "\r\n") != std::string::npos;
}

bool Mentions(const Seen& seen, const fs::path& path) {
  return seen.notice.find(path.string()) != std::string::npos;
}

struct Case {
  const char* name;
  // Makes the world; returns why the case cannot run here, or "".
  std::function<std::string(World&)> setup;
  std::vector<std::string> extra;  // the probe's options for this run
  // What must hold after the run.
  std::function<void(World&, const Seen&)> check;
};

// A copy of the user's own settings where the launcher should look, and the attacker's where the
// name would lead after its conversion (or where a slash would lead).
std::string PortablePair(World& w, const std::string& own, const std::string& other) {
  w.Folder(w.dir / own, w.user, 0755);
  w.File(w.dir / own / "VLM.INI", kMine, w.user, 0600);
  w.Folder(w.dir / other, w.user, 0755);
  w.File(w.dir / other / "VLM.INI", kEvil, w.user, 0600);
  w.options = {"--exe", (w.dir / own).string()};
  return "";
}

void ReadAndWroteOnlyOwn(World& w, const Seen& s, const std::string& own,
                         const std::string& other) {
  EXPECT_EQ(s.history, std::vector<std::string>{"/victim/mine.txt"}) << s.output;
  EXPECT_TRUE(HasNew(w.dir / own / "VLM.INI")) << s.output;
  EXPECT_EQ(ReadFileBytes(w.dir / other / "VLM.INI"), kEvil);
}

const Case kCases[] = {
    {"a symlink at the configuration folder to a sticky folder everybody can write",
     [](World& w) {
       w.user = ::geteuid();  // root's own run, when the tests run as root
       w.Own(w.home, w.user, 0755);
       w.Folder(w.dir / "shared", w.user, 01777);
       w.Folder(w.home / ".config", w.user, 0700);
       fs::create_symlink(w.dir / "shared", w.home / ".config/velmora");
       return std::string();
     },
     {},
     [](World& w, const Seen& s) {
       EXPECT_EQ(ModeOf(w.dir / "shared"), 01777u) << "the sticky bit stays";
       EXPECT_TRUE(IsEmptyFolder(w.dir / "shared")) << "nothing written there";
       EXPECT_TRUE(Mentions(s, w.home / ".config/velmora")) << s.notice;
       EXPECT_TRUE(Mentions(s, w.dir / "shared")) << "the link's target is named: " << s.notice;
       EXPECT_TRUE(s.Started());
     }},
    {"a symlink at the configuration folder to a team folder (setgid, group may write)",
     [](World& w) {
       w.Folder(w.dir / "team", w.user, 02775);
       w.Folder(w.home / ".config", w.user, 0700);
       fs::create_symlink(w.dir / "team", w.home / ".config/velmora");
       return std::string();
     },
     {},
     [](World& w, const Seen& s) {
       EXPECT_EQ(ModeOf(w.dir / "team"), 02775u) << "the team folder keeps its mode";
       EXPECT_TRUE(IsEmptyFolder(w.dir / "team"));
       EXPECT_TRUE(Mentions(s, w.dir / "team")) << s.notice;
       EXPECT_TRUE(s.Started());
     }},
    {"a symlink planted where others can write, to the attacker's settings",
     [](World& w) {
       if (!IsRoot()) return std::string("needs root to act as another user");
       w.Folder(w.dir / "open", 0, 0777);
       w.Folder(w.dir / "evil", test_support::kOtherUser, 0777);
       w.File(w.dir / "evil/VLM.INI", kEvil, test_support::kOtherUser, 0666);
       fs::create_symlink(w.dir / "evil", w.dir / "open/velmora");
       ::lchown((w.dir / "open/velmora").c_str(), test_support::kOtherUser,
                test_support::kOtherUser);
       w.env = {"XDG_CONFIG_HOME=" + (w.dir / "open").string()};
       return std::string();
     },
     {},
     [](World& w, const Seen& s) {
       EXPECT_TRUE(s.history.empty()) << s.output;
       EXPECT_EQ(ReadFileBytes(w.dir / "evil/VLM.INI"), kEvil);
       EXPECT_EQ(std::distance(fs::directory_iterator(w.dir / "evil"), fs::directory_iterator()),
                 1);
       EXPECT_TRUE(Mentions(s, w.dir / "evil")) << s.notice;
       EXPECT_TRUE(s.Started());
     }},
    {"a portable copy in a folder named with a backslash",
     [](World& w) {
       w.Folder(w.dir / "tools", w.user, 0755);
       return PortablePair(w, "tools\\velmora", "tools/velmora");
     },
     {},
     [](World& w, const Seen& s) { ReadAndWroteOnlyOwn(w, s, "tools\\velmora", "tools/velmora"); }},
    {"a Japanese folder name under ISO-8859-1",
     [](World& w) { return PortablePair(w, "ツール", "???"); },
     {"--codepage", "28591"},
     [](World& w, const Seen& s) { ReadAndWroteOnlyOwn(w, s, "ツール", "???"); }},
    {"a Korean folder name under EUC-JP",
     [](World& w) { return PortablePair(w, "한글", "??"); },
     {"--codepage", "20932"},
     [](World& w, const Seen& s) { ReadAndWroteOnlyOwn(w, s, "한글", "??"); }},
    {"root with a VLM.INI of root's beside an /opt binary",
     [](World& w) {
       if (!IsRoot()) return std::string("needs root to install under /opt");
       w.user = 0;
       w.Own(w.home, 0, 0755);
       char pattern[] = "/opt/velmora-test-XXXXXX";
       if (::mkdtemp(pattern) == nullptr) return std::string("cannot make a folder in /opt");
       const fs::path opt = pattern;
       w.removeAfter.push_back(opt);
       ::chmod(opt.c_str(), 0755);
       fs::copy_file(w.probe, opt / "velmora");
       w.probe = (opt / "velmora").string();
       w.File(opt / "VLM.INI", kEvil, 0, 0644);
       w.options = {"--codepage", "65001"};  // no --exe: the copy's own folder
       return std::string();
     },
     {},
     [](World& w, const Seen& s) {
       const fs::path opt = fs::path(w.probe).parent_path();
       EXPECT_TRUE(s.history.empty()) << s.output;
       EXPECT_EQ(ReadFileBytes(opt / "VLM.INI"), kEvil);
       EXPECT_FALSE(fs::exists(opt / "VLM.INI.lock"));
       EXPECT_TRUE(HasNew(w.home / ".config/velmora/VLM.INI")) << s.output;
       EXPECT_NE(s.notice.find("インストール先"), std::string::npos) << s.notice;
     }},
    {"a relative HOME",
     [](World& w) {
       w.env = {"HOME=rel/home"};
       w.cwd = w.dir.path().string();
       return std::string();
     },
     {},
     [](World& w, const Seen& s) {
       EXPECT_FALSE(fs::exists(w.dir / "rel")) << "nothing under the working folder";
       EXPECT_NE(s.notice.find("HOME"), std::string::npos) << s.notice;
       EXPECT_TRUE(s.folder.starts_with("/tmp/velmora-")) << s.folder;
       EXPECT_FALSE(fs::exists(s.folder)) << "the session folder is removed at the end";
       EXPECT_TRUE(s.Started());
     }},
    {"a home inside a folder that others may search but not read (0711)",
     [](World& w) {
       if (!IsRoot()) return std::string("needs root for a folder of another owner");
       w.Folder(w.dir / "locked", 0, 0711);
       w.home = w.dir / "locked/home";
       w.Folder(w.home, w.user, 0700);
       return std::string();
     },
     {},
     [](World& w, const Seen& s) {
       EXPECT_EQ(s.notice, "");
       EXPECT_TRUE(HasNew(w.home / ".config/velmora/VLM.INI")) << s.output;
     }},
    {"Cancel on a fresh account",
     [](World&) { return std::string(); },
     {"--cancel"},
     [](World& w, const Seen& s) {
       EXPECT_TRUE(IsEmptyFolder(w.home)) << "nothing made";
       EXPECT_EQ(s.folder, (w.home / ".config/velmora").string());
       EXPECT_EQ(s.notice, "");
     }},
    {"a failed start, then Cancel, on a fresh account",
     [](World&) { return std::string(); },
     {"--fail-start"},
     [](World& w, const Seen& s) {
       EXPECT_TRUE(IsEmptyFolder(w.home)) << "nothing made";
       EXPECT_NE(s.output.find("message="), std::string::npos) << "the failure is told";
     }},
    {"OK on a fresh account",
     [](World&) { return std::string(); },
     {},
     [](World& w, const Seen& s) {
       EXPECT_EQ(ModeOf(w.home / ".config"), 0700u);
       EXPECT_EQ(ModeOf(w.home / ".config/velmora"), 0700u);
       EXPECT_EQ(ModeOf(w.home / ".config/velmora/VLM.INI"), 0600u);
       EXPECT_TRUE(HasNew(w.home / ".config/velmora/VLM.INI")) << s.output;
     }},
    {"a directory at VLM.INI beside a portable copy",
     [](World& w) {
       w.Folder(w.dir / "app/VLM.INI", w.user, 0755);
       w.Own(w.dir / "app", w.user, 0755);
       w.options = {"--exe", (w.dir / "app").string()};
       return std::string();
     },
     {},
     [](World& w, const Seen& s) {
       EXPECT_NE(s.notice.find("普通のファイルではない"), std::string::npos) << s.notice;
       EXPECT_EQ(s.notice.find("インストール先"), std::string::npos) << s.notice;
       EXPECT_TRUE(HasNew(w.home / ".config/velmora/VLM.INI"));
     }},
    {"a fifo at VLM.INI beside a portable copy",
     [](World& w) {
       w.Folder(w.dir / "app", w.user, 0755);
       if (::mkfifo((w.dir / "app/VLM.INI").c_str(), 0600) != 0) return std::string("no fifo");
       w.Own(w.dir / "app/VLM.INI", w.user, 0600);
       w.options = {"--exe", (w.dir / "app").string()};
       return std::string();
     },
     {},
     [](World& w, const Seen& s) {
       EXPECT_NE(s.notice.find("普通のファイルではない"), std::string::npos) << s.notice;
       EXPECT_TRUE(HasNew(w.home / ".config/velmora/VLM.INI"));
     }},
};

TEST(LauncherFolder, OnlyTheUsersOwnFileIsReadAndWritten) {
  for (const Case& c : kCases) {
    World world;
    const std::string skip = c.setup(world);
    if (!skip.empty()) {
      std::cout << "skipped: " << c.name << ": " << skip << "\n";
      continue;
    }
    SCOPED_TRACE(c.name);
    const Seen seen = world.Run(c.extra);
    ASSERT_TRUE(seen.finished) << c.name << ": the launcher hung";
    EXPECT_NE(seen.output.find("ended=1\n"), std::string::npos) << c.name << ": " << seen.output;
    for (const std::string& entry : seen.history) {
      EXPECT_EQ(entry.find("attacker"), std::string::npos) << c.name << ": read " << entry;
    }
    c.check(world, seen);
  }
}

// The attacker's process (folder_flipper as another user); stopped, and waited for, at the end.
struct Flipper {
  pid_t pid = -1;
  bool ready = false;
  Flipper(const std::vector<std::string>& args) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    char line[8] = {};
    ready = pid > 0 && ::read(out[0], line, sizeof line) > 0;
    ::close(out[0]);
  }
  ~Flipper() { Stop(); }
  Flipper(const Flipper&) = delete;
  Flipper& operator=(const Flipper&) = delete;
  // Stops it; false when it had already ended (it found the folder gone: it lost a race).
  bool Stop() {
    if (pid <= 0) return false;
    const bool alive = ::kill(pid, SIGTERM) == 0;
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
    return alive && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
};

std::chrono::seconds FlipDuration() {
  const char* seconds = std::getenv("VELMORA_FLIP_SECONDS");
  return std::chrono::seconds(seconds != nullptr ? std::atoi(seconds) : 60);
}

TEST(LauncherFolder, AFolderFlippedDuringOKNeverLeadsToAnotherUsersFile) {
  if (!IsRoot()) GTEST_SKIP() << "needs root to act as two users";
  // The victim's configuration folder in a folder that everybody may write (no sticky bit): the
  // attacker swaps it, as fast as it can, for a symlink to its own settings or for its own folder.
  World w;
  const fs::path shared = w.dir / "shared";
  const uid_t attacker = test_support::kOtherUser;
  w.Folder(shared, 0, 0777);
  w.Folder(shared / "velmora", w.user, 0700);
  w.File(shared / "velmora/VLM.INI", kMine, w.user, 0600);
  w.Folder(shared / "evil", attacker, 0777);
  w.File(shared / "evil/VLM.INI", kEvil, attacker, 0666);
  w.env = {"XDG_CONFIG_HOME=" + shared.string()};

  std::vector<std::string> args = test_support::AsUser(attacker);
  args.insert(args.end(), {test::HelperPath("folder_flipper").string(), shared.string(), "velmora",
                           (shared / "evil").string()});
  Flipper flipper(args);
  ASSERT_TRUE(flipper.ready) << "the attacker did not start";
  const auto end = std::chrono::steady_clock::now() + FlipDuration();
  int runs = 0, own = 0;
  while (std::chrono::steady_clock::now() < end) {
    const Seen s = w.Run();
    ++runs;
    ASSERT_TRUE(s.finished) << "run " << runs << " hung";
    ASSERT_TRUE(s.Started()) << s.output;
    for (const std::string& entry : s.history) {
      ASSERT_EQ(entry.find("attacker"), std::string::npos) << "run " << runs << " read " << entry;
    }
    if (!s.history.empty()) ++own;
  }
  EXPECT_TRUE(flipper.Stop()) << "the attacker's loop broke off";
  std::cout << runs << " runs, " << own << " with the user's own folder, the rest refused\n";
  EXPECT_GT(runs, 0);
  EXPECT_EQ(ReadFileBytes(shared / "evil/VLM.INI"), kEvil) << "the attacker's file was written";
  EXPECT_EQ(std::distance(fs::directory_iterator(shared / "evil"), fs::directory_iterator()), 1)
      << "something was made in the attacker's folder";
  const std::string mine = ReadFileBytes(shared / "velmora/VLM.INI");
  EXPECT_EQ(mine.find("attacker"), std::string::npos) << mine;
  EXPECT_NE(mine.find("FileNames0=" + kNewFile + "\r\n"), std::string::npos) << mine;
}

}  // namespace
}  // namespace velmora::platform::posix
