// Where VLM.INI goes: portable copies, the configuration folder, and folders and files that
// another user could write. The user is a made-up uid; folders are given owners with chown.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/ProfileStore.h"
#include "platform/common/Utf8.h"
#include "platform/posix/SettingsFolder.h"
#include "support/TempDir.h"

namespace velmora::platform::posix {
namespace {

// Stages real folders and files with chosen owners and modes, asks ChooseSettingsFolder about
// them, and compares the returned path, notice and anchor with what the row expects. The asked
// user is an argument, so the process stays root and can hand files to anyone while the choice is
// made for uid 4321. Rows of a table share one temporary folder, so each loop clears the previous
// row's tree before building its own. When a choice ends in a session folder, the test that got it
// also removes it.
constexpr uid_t kUser = 4321;
constexpr uid_t kOtherUser = 4322;
constexpr uid_t kRoot = 0;

// The owner serves as both user and group id. The mode is a full chmod value, so it may carry the
// sticky bit (01777) or set-group-ID (02775).
struct Node {
  uid_t owner;
  mode_t mode;
};

// Only the last path element gets the node's owner and mode; parents made on the way stay root's
// with default modes. A failed ASSERT leaves this function only, so the calling test records the
// failure and runs on.
void Make(const std::filesystem::path& path, Node node, bool folder) {
  if (folder) {
    std::filesystem::create_directories(path);
  } else {
    test::WriteFileBytes(path, "[x]\r\n");
  }
  // The owner is set first because chown may clear set-ID bits. The later chmod also makes the
  // mode exact, whatever the umask removed at creation.
  ASSERT_EQ(::chown(path.c_str(), node.owner, node.owner), 0) << path;
  ASSERT_EQ(::chmod(path.c_str(), node.mode), 0) << path;
}

// Keeps the permission, sticky and set-ID bits and drops the file type. Symlinks are followed. A
// path that cannot be read gives 0, because the struct starts zeroed.
mode_t ModeOf(const std::filesystem::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

class SettingsFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp also keeps the test body from running, so no test meets a chown that must
    // fail.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files other owners";
  }
  // Must stay declared before the two paths below, which are built from it. Neither path exists
  // until a test makes it.
  test::TempDir dir_;
  std::filesystem::path exe_ = dir_ / "app";
  std::filesystem::path config_ = dir_ / "home/.config/velmora";
};

// The folder beside the executable wins when nobody but the user or root can write there, and
// either the folder or its VLM.INI is the user's. A notice is expected only when a VLM.INI that
// others could write is passed over; without one the choice moves on silently.
TEST_F(SettingsFolderTest, ExecutablesFolderOnlyForAPortableCopy) {
  struct Case {
    const char* name;
    Node folder;
    std::optional<Node> ini;  // a VLM.INI beside the executable
    bool portable;
    const char16_t* noticePart;  // nullptr: no notice
  };
  // In the 0666 row the folder alone would pass, but the file's write bits for others send the
  // choice to the configuration folder. In the 01777 row the file is private and the user's own,
  // yet the shared folder rules it out despite the sticky bit.
  const Case cases[] = {
      {"the user's own folder", {kUser, 0755}, std::nullopt, true, nullptr},
      {"the user's own folder with the user's file",
       {kUser, 0700},
       Node{kUser, 0600},
       true,
       nullptr},
      {"a root file the user cannot write is still read",
       {kUser, 0755},
       Node{kRoot, 0644},
       true,
       nullptr},
      {"group may write the folder", {kUser, 0775}, std::nullopt, false, nullptr},
      {"another user's folder", {kOtherUser, 0755}, std::nullopt, false, nullptr},
      {"an install folder with the user's own file",
       {kRoot, 0755},
       Node{kUser, 0600},
       true,
       nullptr},
      {"an install folder with root's file", {kRoot, 0755}, Node{kRoot, 0644}, false, nullptr},
      {"the user's file others can write",
       {kUser, 0755},
       Node{kUser, 0666},
       false,
       u"他のユーザーが書き込めるので使いません"},
      {"another user's file",
       {kUser, 0755},
       Node{kOtherUser, 0644},
       false,
       u"他のユーザーが書き込めるので使いません"},
      {"a shared folder with the user's file",
       {kRoot, 01777},
       Node{kUser, 0600},
       false,
       u"他のユーザーが書き込めるので使いません"},
  };
  for (const Case& c : cases) {
    // A VLM.INI left by the row before would decide this one, since making a folder that already
    // exists keeps its contents.
    std::filesystem::remove_all(dir_ / "app");
    std::filesystem::remove_all(dir_ / "home");
    Make(exe_, c.folder, true);
    if (c.ini) Make(exe_ / "VLM.INI", *c.ini, false);
    SettingsFolder chosen = ChooseSettingsFolder(exe_.string(), config_.string(), kUser);
    EXPECT_EQ(chosen.folder, c.portable ? exe_.string() : config_.string()) << c.name;
    if (c.noticePart == nullptr) {
      EXPECT_EQ(chosen.notice, u"") << c.name << ": " << text::ToUtf8(chosen.notice);
    } else {
      EXPECT_NE(chosen.notice.find(c.noticePart), std::u16string::npos)
          << c.name << ": " << text::ToUtf8(chosen.notice);
      // The user must also learn which folder is used instead; each row with a notice expects the
      // configuration folder.
      EXPECT_NE(chosen.notice.find(text::FromUtf8(config_.string())), std::u16string::npos)
          << c.name;
    }
  }
}

// The first half asks as root because folders made by this process belong to root. The folder is
// then given to kUser for the second half. The empty first argument leaves no executable's folder
// to consider.
TEST_F(SettingsFolderTest, ConfigFolderIsCreatedPrivateAndKeptSo) {
  // Missing, with its parents: nothing made until something is stored, then each made 0700.
  SettingsFolder chosen = ChooseSettingsFolder("", config_.string(), kRoot);
  EXPECT_EQ(chosen.folder, config_.string());
  EXPECT_FALSE(std::filesystem::exists(dir_ / "home"));
  // Completing the anchor is the step that creates the missing folders, so the check that nothing
  // exists has to come before it.
  ASSERT_EQ(CompleteAnchor(chosen.anchor), kErrorSuccess);
  EXPECT_EQ(ModeOf(config_), 0700u);
  EXPECT_EQ(ModeOf(dir_ / "home/.config"), 0700u);
  EXPECT_EQ(chosen.notice, u"");

  // The user's own, but others may write it: made private, and the user told.
  ASSERT_EQ(::chown(config_.c_str(), kUser, kUser), 0);
  ::chmod(config_.c_str(), 0777);
  // Folder and file both start open to others, and a single call must tighten both: 0777 to 0700
  // and 0666 to 0600.
  Make(config_ / "VLM.INI", {kUser, 0666}, false);
  chosen = ChooseSettingsFolder("", config_.string(), kUser);
  EXPECT_EQ(chosen.folder, config_.string());
  EXPECT_EQ(ModeOf(config_), 0700u);
  EXPECT_EQ(ModeOf(config_ / "VLM.INI"), 0600u);
  EXPECT_NE(chosen.notice.find(u"本人だけが使えるようにしました"), std::u16string::npos);
}

// Asked without changes (is an earlier choice still good?): what would be made private is left
// as it is and comes back as something to tell; nothing is made for the session.
TEST_F(SettingsFolderTest, AskedWithoutChangesNothingIsChangedOrMade) {
  struct Case {
    const char* name;
    Node folder;
    Node ini;
  };
  // The first two rows would be repaired by a call that may make changes; the third belongs to
  // someone else and could not be used either way.
  const Case cases[] = {
      {"a folder others can write", {kUser, 0777}, {kUser, 0600}},
      {"a file others can write", {kUser, 0700}, {kUser, 0666}},
      {"another user's folder", {kOtherUser, 0755}, {kOtherUser, 0600}},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(dir_ / "home");
    Make(config_, c.folder, true);
    Make(config_ / "VLM.INI", c.ini, false);
    // The final false forbids changes; the other tests leave this argument out and so allow them.
    const SettingsFolder asked = ChooseSettingsFolder("", config_.string(), kUser, false);
    EXPECT_FALSE(asked.notice.empty()) << c.name;
    // The staged mode must survive, so 0777 stays 0777 here where the changing call gives 0700.
    EXPECT_EQ(ModeOf(config_), c.folder.mode) << c.name;
    EXPECT_EQ(ModeOf(config_ / "VLM.INI"), c.ini.mode) << c.name;
    // No folder for the session: that would be a change too.
    EXPECT_TRUE(asked.folder.empty()) << c.name << ": " << asked.folder;
    EXPECT_FALSE(asked.anchor.folder) << c.name;
  }
  // A clean folder: the same choice as with changes, nothing to tell.
  std::filesystem::remove_all(dir_ / "home");
  Make(config_, {kUser, 0700}, true);
  Make(config_ / "VLM.INI", {kUser, 0600}, false);
  const SettingsFolder asked = ChooseSettingsFolder("", config_.string(), kUser, false);
  EXPECT_EQ(asked.folder, config_.string());
  EXPECT_EQ(asked.notice, u"");
  EXPECT_TRUE(asked.anchor.folder);
}

// A folder owned by someone else is passed over even though its mode, 0755, lets only that owner
// write. The replacement is a private session folder, and the notice must give both the reason and
// the fact that settings will not last until the next start.
TEST_F(SettingsFolderTest, AnotherUsersConfigFolderIsNotUsed) {
  Make(config_, {kOtherUser, 0755}, true);
  SettingsFolder chosen = ChooseSettingsFolder("", config_.string(), kUser);
  EXPECT_NE(chosen.folder, config_.string());
  ASSERT_FALSE(chosen.folder.empty());
  EXPECT_TRUE(std::filesystem::is_directory(chosen.folder));
  // This relies on the directory check above, as ModeOf also gives 0 for a missing path.
  EXPECT_EQ(ModeOf(chosen.folder) & 077, 0u);
  EXPECT_NE(chosen.notice.find(u"別のユーザーのもの"), std::u16string::npos)
      << text::ToUtf8(chosen.notice);
  EXPECT_NE(chosen.notice.find(u"次の起動には残りません"), std::u16string::npos);
  std::filesystem::remove_all(chosen.folder);
}

// Symlinks on the way to the configuration folder, and folders shared on purpose: followed only
// where no one else could have planted them, and never made private when they are others' too.
TEST_F(SettingsFolderTest, SymlinksAndSharedFoldersAtTheConfigFolder) {
  struct Case {
    const char* name;
    // Varies by row because root's sticky folder is asked about as root.
    uid_t user;
    Node dotConfig;              // the folder that holds velmora
    std::optional<Node> target;  // velmora is a symlink to dir/target; none: velmora itself
    Node folder;                 // velmora, or the target
    bool used;
    const char16_t* noticePart;  // nullptr: no notice
  };
  // The last two rows contrast with the plain 0777 folder that an earlier test sees made private.
  // Here 0777 is reached through a symlink, and 02775 pairs group write with set-group-ID, so both
  // are refused and left as they are.
  const Case cases[] = {
      {"a symlink of the user's to the user's private folder",
       kUser,
       {kUser, 0700},
       Node{kUser, 0700},
       {kUser, 0700},
       true,
       nullptr},
      {"a symlink in a folder others can write",
       kUser,
       {kUser, 0777},
       Node{kUser, 0700},
       {kUser, 0700},
       false,
       u"シンボリック リンク"},
      {"root's symlink to root's sticky folder",
       kRoot,
       {kRoot, 0700},
       Node{kRoot, 01777},
       {kRoot, 01777},
       false,
       u"他のユーザーも書き込めるので使いません"},
      {"a symlink to the user's team folder",
       kUser,
       {kUser, 0700},
       Node{kUser, 02775},
       {kUser, 02775},
       false,
       u"他のユーザーも書き込めるので使いません"},
      {"a symlink to the user's folder that others can write",
       kUser,
       {kUser, 0700},
       Node{kUser, 0777},
       {kUser, 0777},
       false,
       u"他のユーザーも書き込めるので使いません"},
      {"the user's own team folder",
       kUser,
       {kUser, 0700},
       std::nullopt,
       {kUser, 02775},
       false,
       u"他のユーザーも書き込めるので使いません"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(dir_ / "home");
    std::filesystem::remove_all(dir_ / "target");
    // Each level is made by its own call so that it gets its intended owner; one deep call would
    // leave the levels between as root's.
    Make(dir_ / "home", {c.user, 0755}, true);
    Make(config_.parent_path(), c.dotConfig, true);
    const std::filesystem::path real = c.target ? dir_ / "target" : config_;
    Make(real, c.folder, true);
    if (c.target) std::filesystem::create_directory_symlink(real, config_);
    SettingsFolder chosen = ChooseSettingsFolder("", config_.string(), c.user);
    // Only equality is compared, since a refused row gets a session folder whose name cannot be
    // known beforehand.
    EXPECT_EQ(chosen.folder == config_.string(), c.used) << c.name << ": " << chosen.folder;
    EXPECT_EQ(ModeOf(real), c.folder.mode) << c.name << ": the folder's mode changed";
    if (c.noticePart == nullptr) {
      EXPECT_EQ(chosen.notice, u"") << c.name << ": " << text::ToUtf8(chosen.notice);
    } else {
      EXPECT_NE(chosen.notice.find(c.noticePart), std::u16string::npos)
          << c.name << ": " << text::ToUtf8(chosen.notice);
      if (c.target) {
        EXPECT_NE(chosen.notice.find(text::FromUtf8(real.string())), std::u16string::npos)
            << c.name << ": the link's target is named: " << text::ToUtf8(chosen.notice);
      }
    }
    if (chosen.temporary) RemoveSessionFolder(chosen.folder, chosen.anchor.folder.get());
  }
}

// A session folder made an hour ago: left by a process that was killed (nothing holds it), or in
// use by a running one (holding a shared lock on it, as the store's folder does).
struct OldSessionFolder {
  std::filesystem::path path;
  // Stays -1 when no folder could be made, which tells the destructor there is nothing to close.
  int fd = -1;
  explicit OldSessionFolder(bool inUse) {
    // mkdtemp replaces the X's in place, so this has to be a writable array. The prefix matches
    // the one expected of session folders below.
    char pattern[] = "/tmp/velmora-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return;
    path = pattern;
    test::WriteFileBytes(path / "VLM.INI", "[x]\r\n");
    fd = ::open(pattern, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The lock lasts as long as the descriptor stays open, that is, for the life of the object.
    if (inUse) ::flock(fd, LOCK_SH);
    // Access and modification times go back 3600 seconds. This must follow the write of VLM.INI,
    // because creating a file in the folder sets its modification time to now.
    struct timespec old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    ::futimens(fd, old);
  }
  ~OldSessionFolder() {
    if (fd >= 0) ::close(fd);
    // The error code overload keeps the destructor from throwing.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

TEST_F(SettingsFolderTest, WithoutAConfigFolderASessionFolderRemovedAtTheEnd) {
  // Both exist before the choice, so the same call has to remove one and spare the other.
  OldSessionFolder left(false), inUse(true);
  ASSERT_FALSE(left.path.empty());
  ASSERT_FALSE(inUse.path.empty());
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // Copied into a string because the pointer from getenv may not outlive the unsetenv.
  const std::optional<std::string> saved =
      runtime != nullptr ? std::optional<std::string>(runtime) : std::nullopt;
  ::unsetenv("XDG_RUNTIME_DIR");
  SettingsFolder chosen = ChooseSettingsFolder("", "", kRoot);
  // Restored before the first assertion, so a failure cannot leave the variable unset for later
  // tests.
  if (saved) ::setenv("XDG_RUNTIME_DIR", saved->c_str(), 1);
  ASSERT_TRUE(chosen.temporary);
  EXPECT_TRUE(chosen.folder.starts_with("/tmp/velmora-")) << chosen.folder;
  EXPECT_NE(chosen.notice.find(u"HOME"), std::u16string::npos) << text::ToUtf8(chosen.notice);
  EXPECT_EQ(ModeOf(chosen.folder), 0700u);
  // Gives the removal below a folder with contents, including a lock file.
  test::WriteFileBytes(std::filesystem::path(chosen.folder) / "VLM.INI", "[x]\r\n");
  test::WriteFileBytes(std::filesystem::path(chosen.folder) / "VLM.INI.lock", "");
  EXPECT_FALSE(std::filesystem::exists(left.path)) << "a folder left by a killed run is removed";
  EXPECT_TRUE(std::filesystem::exists(inUse.path / "VLM.INI")) << "one in use is kept";
  RemoveSessionFolder(chosen.folder, chosen.anchor.folder.get());
  EXPECT_FALSE(std::filesystem::exists(chosen.folder));
}

// Prefixes match whole path components: /usr itself and /usr/bin count, while /usrx and /optical
// merely begin with the same letters.
TEST(IsUnderSystemPrefix, InstalledPlaces) {
  struct Case {
    const char* path;
    bool expected;
  } cases[] = {
      {"/usr/bin", true},     {"/usr", true},      {"/usr/local/bin", true},
      {"/opt/velmora", true}, {"/bin", true},      {"/sbin", true},
      {"/usrx", false},       {"/optical", false}, {"/home/u/bin", false},
      {"/tmp/build", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsUnderSystemPrefix(c.path), c.expected) << c.path;
}

}  // namespace
}  // namespace velmora::platform::posix
