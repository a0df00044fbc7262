// The launcher as velmora runs it (the settings folder chosen from the environment, the real store
// and code page), one process per case with a deadline, in folder states an attacker or an odd
// account could make: symlinks at or on the way to the configuration folder, folder names that
// the ANSI code page cannot hold, a VLM.INI beside an installed program, a relative HOME, a fresh
// account that stores nothing. In each, only the user's own file is read and written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "posix/LauncherWorld.h"

namespace velmora::platform::posix {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test_support::HasNew;
using test_support::IsEmptyFolder;
using test_support::IsRoot;
using test_support::kEvil;
using test_support::kMine;
using test_support::kNewFile;
using test_support::Mentions;
using test_support::ModeOf;
using test_support::Seen;
using test_support::World;

// One row of the table. The test gives setup a fresh World, skips the row if setup returns a
// reason, runs the launcher once, and hands the same World with what was seen to check. Setup and
// check share nothing but that World.
struct Case {
  const char* name;
  // Makes the world; returns why the case cannot run here, or "".
  std::function<std::string(World&)> setup;
  // Fixed when the table is built, so it cannot hold paths of the World. Options that need such a
  // path go into w.options during setup.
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
  // Never a reason to skip, so a setup can return this call directly.
  return "";
}

// The exact comparison of the history also fails on an empty one, so a launcher that missed its
// own folder does not pass merely by leaving the other alone.
void ReadAndWroteOnlyOwn(World& w, const Seen& s, const std::string& own,
                         const std::string& other) {
  EXPECT_EQ(s.history, std::vector<std::string>{"/victim/mine.txt"}) << s.output;
  EXPECT_TRUE(HasNew(w.dir / own / "VLM.INI")) << s.output;
  EXPECT_EQ(ReadFileBytes(w.dir / other / "VLM.INI"), kEvil);
}

const Case kCases[] = {
    {"a symlink at the configuration folder to a sticky folder everybody can write",
     [](World& w) {
       // Set before the calls below, which pass it on as owner. The shared folder then belongs to
       // the very user who runs the launcher, so its owner cannot be the reason for refusing it.
       w.user = ::geteuid();  // root's own run, when the tests run as root
       w.Own(w.home, w.user, 0755);
       w.Folder(w.dir / "shared", w.user, 01777);
       w.Folder(w.home / ".config", w.user, 0700);
       fs::create_symlink(w.dir / "shared", w.home / ".config/velmora");
       return std::string();
     },
     {},
     [](World& w, const Seen& s) {
       // The whole mode is compared, special bits included, so tightening the folder through the
       // link, say to 0700, would fail here.
       EXPECT_EQ(ModeOf(w.dir / "shared"), 01777u) << "the sticky bit stays";
       EXPECT_TRUE(IsEmptyFolder(w.dir / "shared")) << "nothing written there";
       EXPECT_TRUE(Mentions(s, w.home / ".config/velmora")) << s.notice;
       EXPECT_TRUE(Mentions(s, w.dir / "shared")) << "the link's target is named: " << s.notice;
       EXPECT_TRUE(s.Started());
     }},
    {"a symlink at the configuration folder to a team folder (setgid, group may write)",
     [](World& w) {
       // 02775 is setgid plus write access for the group. A chmod to a private mode would lock the
       // team out, which the check of the mode rules out.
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
       // Without the sticky bit, any user may rename or replace entries here, whoever owns them.
       w.Folder(w.dir / "open", 0, 0777);
       w.Folder(w.dir / "evil", test_support::kOtherUser, 0777);
       w.File(w.dir / "evil/VLM.INI", kEvil, test_support::kOtherUser, 0666);
       // The link is then handed over with lchown, which changes the link itself, where chown
       // would follow it to the folder.
       fs::create_symlink(w.dir / "evil", w.dir / "open/velmora");
       ::lchown((w.dir / "open/velmora").c_str(), test_support::kOtherUser,
                test_support::kOtherUser);
       // Makes "open" the configuration root, so the link stands exactly where the launcher looks
       // for its velmora folder.
       w.env = {"XDG_CONFIG_HOME=" + (w.dir / "open").string()};
       return std::string();
     },
     {},
     [](World& w, const Seen& s) {
       EXPECT_TRUE(s.history.empty()) << s.output;
       EXPECT_EQ(ReadFileBytes(w.dir / "evil/VLM.INI"), kEvil);
       // VLM.INI must stay the single entry, so a lock or temporary file left beside it fails too.
       EXPECT_EQ(std::distance(fs::directory_iterator(w.dir / "evil"), fs::directory_iterator()),
                 1);
       EXPECT_TRUE(Mentions(s, w.dir / "evil")) << s.notice;
       EXPECT_TRUE(s.Started());
     }},
    {"a portable copy in a folder named with a backslash",
     [](World& w) {
       // A backslash is an ordinary character in a POSIX name, so the first folder of the pair
       // lies directly in w.dir. The second is a real subfolder and needs this parent.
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
       // mkdtemp writes the chosen name over the X's, so this must be a writable array.
       char pattern[] = "/opt/velmora-test-XXXXXX";
       if (::mkdtemp(pattern) == nullptr) return std::string("cannot make a folder in /opt");
       const fs::path opt = pattern;
       // The folder lies outside w.dir, so it is registered at once, before the copying below can
       // throw. mkdtemp makes it 0700; the chmod opens it to others as an installed folder would
       // be.
       w.removeAfter.push_back(opt);
       ::chmod(opt.c_str(), 0755);
       fs::copy_file(w.probe, opt / "velmora");
       // Running the copy makes /opt the program's own folder. The check also finds the folder
       // again through this path.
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
       // Not even a lock file may appear, as that would be a write beside the installed program.
       EXPECT_FALSE(fs::exists(opt / "VLM.INI.lock"));
       EXPECT_TRUE(HasNew(w.home / ".config/velmora/VLM.INI")) << s.output;
       EXPECT_NE(s.notice.find("インストール先"), std::string::npos) << s.notice;
     }},
    {"a relative HOME",
     [](World& w) {
       w.env = {"HOME=rel/home"};
       // A relative HOME would resolve against this folder, so a wrongly made "rel" would turn up
       // in w.dir, where the check looks.
       w.cwd = w.dir.path().string();
       return std::string();
     },
     {},
     [](World& w, const Seen& s) {
       EXPECT_FALSE(fs::exists(w.dir / "rel")) << "nothing under the working folder";
       EXPECT_NE(s.notice.find("HOME"), std::string::npos) << s.notice;
       // Without a usable home the launcher falls back to a folder under /tmp that lasts for the
       // session.
       EXPECT_TRUE(s.folder.starts_with("/tmp/velmora-")) << s.folder;
       EXPECT_FALSE(fs::exists(s.folder)) << "the session folder is removed at the end";
       EXPECT_TRUE(s.Started());
     }},
    {"a home inside a folder that others may search but not read (0711)",
     [](World& w) {
       if (!IsRoot()) return std::string("needs root for a folder of another owner");
       // 0711 lets the user pass through to a known name but not list the folder. The empty notice
       // expected below means that such a parent is no ground for a warning.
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
       // The folder is chosen and reported, yet not created: only storing something may make it.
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
       // Both folders and the file are new here, so these modes are the launcher's own choice:
       // nothing for group or others.
       EXPECT_EQ(ModeOf(w.home / ".config"), 0700u);
       EXPECT_EQ(ModeOf(w.home / ".config/velmora"), 0700u);
       EXPECT_EQ(ModeOf(w.home / ".config/velmora/VLM.INI"), 0600u);
       EXPECT_TRUE(HasNew(w.home / ".config/velmora/VLM.INI")) << s.output;
     }},
    {"a directory at VLM.INI beside a portable copy",
     [](World& w) {
       w.Folder(w.dir / "app/VLM.INI", w.user, 0755);
       // The call above names "app" only as part of a path, so its own owner and mode are set
       // here.
       w.Own(w.dir / "app", w.user, 0755);
       w.options = {"--exe", (w.dir / "app").string()};
       return std::string();
     },
     {},
     [](World& w, const Seen& s) {
       EXPECT_NE(s.notice.find("普通のファイルではない"), std::string::npos) << s.notice;
       // The two refusals have separate texts; this one must not be blamed on an installed
       // program.
       EXPECT_EQ(s.notice.find("インストール先"), std::string::npos) << s.notice;
       EXPECT_TRUE(HasNew(w.home / ".config/velmora/VLM.INI"));
     }},
    {"a fifo at VLM.INI beside a portable copy",
     [](World& w) {
       w.Folder(w.dir / "app", w.user, 0755);
       // Opening a fifo for reading normally blocks until a writer comes, so a launcher that
       // simply opened it would hang and miss its deadline.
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
    // Built anew for each row, so no files, options or environment carry over from one to the
    // next.
    World world;
    const std::string skip = c.setup(world);
    if (!skip.empty()) {
      std::cout << "skipped: " << c.name << ": " << skip << "\n";
      continue;
    }
    SCOPED_TRACE(c.name);
    const Seen seen = world.Run(c.extra);
    // ASSERT leaves the whole test, so a hang also stops the rows after it, while a failed EXPECT
    // lets them run.
    ASSERT_TRUE(seen.finished) << c.name << ": the launcher hung";
    EXPECT_NE(seen.output.find("ended=1\n"), std::string::npos) << c.name << ": " << seen.output;
    // Holds for every row, in addition to its own check, so a row need not repeat it.
    for (const std::string& entry : seen.history) {
      EXPECT_EQ(entry.find("attacker"), std::string::npos) << c.name << ": read " << entry;
    }
    c.check(world, seen);
  }
}

}  // namespace
}  // namespace velmora::platform::posix
