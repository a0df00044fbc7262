// The posix profile store over a FUSE file system of the tests' own (share_fs) that answers as
// an SMB client under load does: EIO to every call for a moment, a replace done as a removal
// and a rename whose second step fails, and a file that looks missing for a while after a
// rename although the folder's listing names it. No saved entry may be lost, and a moment of
// trouble is ridden through instead of told.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "StoreTestSupport.h"
#include "fakes/FakeCodePage.h"
#include "platform/posix/store/PosixProfileStore.h"
#include "support/TempDir.h"

extern char** environ;

namespace velmora::platform::posix {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::Listing;

bool OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path == nullptr ? "/usr/bin:/bin" : path);
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (::access((folder + "/" + name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

bool MountedAt(const fs::path& point) {
  std::ifstream info("/proc/self/mountinfo");
  const std::string needle = " " + point.string() + " ";
  for (std::string line; std::getline(info, line);) {
    if (line.find(needle) != std::string::npos && line.find("share_fs") != std::string::npos) {
      return true;
    }
  }
  return false;
}

class ShareFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path helper = test::HelperPath("share_fs");
    std::string missing;
    if (!fs::exists(helper))
      missing = "share_fs was not built (libfuse3-dev)";
    else if (::access("/dev/fuse", R_OK | W_OK) != 0)
      missing = "no /dev/fuse";
    else if (!OnPath("fusermount3"))
      missing = "not installed: fusermount3";
    if (!missing.empty()) {
      std::printf("left out, the share fault tests: %s\n", missing.c_str());
      GTEST_SKIP() << missing;
    }
    fs::create_directories(served_);
    fs::create_directories(mount_);
    const std::string log = (dir_ / "share_fs.log").string();
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT, 0600);
    ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const std::string program = helper.string(), from = served_.string(), to = mount_.string();
    const char* argv[] = {program.c_str(), from.c_str(), to.c_str(), nullptr};
    const int error =
        ::posix_spawn(&fs_, program.c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(error, 0);
    for (int i = 0; i < 200 && !MountedAt(mount_); ++i) std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(MountedAt(mount_)) << "share_fs did not mount";
  }

  void TearDown() override {
    if (fs_ > 0) {
      ::kill(fs_, SIGTERM);
      ::waitpid(fs_, nullptr, 0);
    }
    if (MountedAt(mount_)) {
      const std::string command = "fusermount3 -u -z '" + mount_.string() + "'";
      (void)std::system(command.c_str());
    }
  }

  // Arms a fault: the mkdir of its name arms it before it is answered (and its answer, which
  // the file system's own check after it may make an error, says nothing).
  void Arm(const std::string& fault) { (void)::mkdir((mount_ / fault).c_str(), 0700); }

  // One launcher's save: a store of its own, as a program started anew.
  bool Save(const std::string& key) {
    PosixProfileStore store(codePage_);
    return store.WritePrivateProfileStringA("history", key.c_str(), "saved", File().c_str()) != 0;
  }

  std::string File() const { return (mount_ / "VLM.INI").string(); }
  std::string Served() const { return test::ReadFileBytes(served_ / "VLM.INI"); }

  // What the served folder holds besides the settings file and its lock file.
  std::set<std::string> Leftovers() const {
    std::set<std::string> names = Listing(served_);
    names.erase("VLM.INI");
    names.erase("VLM.INI.lock");
    return names;
  }

  test::TempDir dir_;
  fs::path served_ = dir_ / "served";
  fs::path mount_ = dir_ / "mount";
  pid_t fs_ = -1;
  fakes::FakeCodePage codePage_;
};

TEST_F(ShareFaults, AReplaceTheClientLeftHalfDoneKeepsEverySavedEntry) {
  ASSERT_TRUE(Save("one"));
  // The old file is removed, then the rename answers EIO without happening.
  Arm(".fault-split-rename");
  EXPECT_TRUE(Save("two"));
  ASSERT_TRUE(Save("three"));
  const std::string text = Served();
  for (const char* line : {"one=saved\r\n", "two=saved\r\n", "three=saved\r\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << " is missing from:\n" << text;
  }
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(ShareFaults, AFileThatLooksMissingAfterARenameIsNotStartedAnew) {
  ASSERT_TRUE(Save("one"));
  // After this save's rename, lookups of VLM.INI say that there is none for a while; the
  // folder's listing names it all along.
  Arm(".fault-hide-renamed-20");
  ASSERT_TRUE(Save("two"));
  ASSERT_TRUE(Save("three"));
  const std::string text = Served();
  for (const char* line : {"one=saved\r\n", "two=saved\r\n", "three=saved\r\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << " is missing from:\n" << text;
  }
}

TEST_F(ShareFaults, AMomentOfEioIsRiddenThroughAndTheSaveKept) {
  ASSERT_TRUE(Save("one"));
  for (const char* key : {"two", "three"}) {
    // Every request answers EIO for a while: the lock file's open, the held folder, the read.
    Arm(".fault-eio-30");
    EXPECT_TRUE(Save(key)) << key;
  }
  const std::string text = Served();
  for (const char* line : {"one=saved\r\n", "two=saved\r\n", "three=saved\r\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << " is missing from:\n" << text;
  }
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(ShareFaults, AReadThroughAMomentOfEioGivesTheSettings) {
  ASSERT_TRUE(Save("one"));
  Arm(".fault-eio-12");
  PosixProfileStore store(codePage_);
  EXPECT_EQ(test_support::GetString(store, File(), "history", "one"), "saved");
}

TEST_F(ShareFaults, SettingsLeftOnlyInATemporaryFileAreTakenUp) {
  ASSERT_TRUE(Save("one"));
  // What a save whose rename failed half-way for good leaves: no VLM.INI, the settings in a
  // temporary file beside it.
  fs::rename(served_ / "VLM.INI", served_ / "VLM.INI.tmp~AbCdEf");
  ASSERT_TRUE(Save("two"));
  const std::string text = Served();
  EXPECT_NE(text.find("one=saved\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("two=saved\r\n"), std::string::npos) << text;
  EXPECT_TRUE(Leftovers().empty());
}

}  // namespace
}  // namespace velmora::platform::posix
