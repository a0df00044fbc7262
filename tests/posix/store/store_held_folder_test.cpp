// The folder that keeps writers on different machines apart where locks stay on one machine:
// only one holder at a time, nothing left behind, and a folder whose maker died taken over.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "StoreTestSupport.h"
#include "fakes/FakeCodePage.h"
#include "platform/posix/store/HeldFolder.h"
#include "platform/posix/store/NetworkFiles.h"
#include "platform/posix/store/PosixProfileStore.h"
#include "support/TempDir.h"

namespace velmora::platform::posix {
namespace {

using namespace std::chrono_literals;
using test_support::Listing;

constexpr const char* kSshfs =
    "42 22 0:55 / /home/u rw,nosuid,nodev,relatime - fuse.sshfs u@srv:/home/u rw,user_id=1000";

std::chrono::steady_clock::time_point In(std::chrono::milliseconds wait) {
  return std::chrono::steady_clock::now() + wait;
}

int OpenLock(const std::string& path) {
  return ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

TEST(HeldFolder, OneHolderAtATimeAndNothingLeftBehind) {
  test::TempDir dir;
  const std::string path = (dir / "VLM.INI").string();
  const int lock = OpenLock(path);
  ASSERT_GE(lock, 0);
  {
    HeldFolder first;
    ASSERT_EQ(first.Take(AT_FDCWD, path, lock, In(1000ms)), kErrorSuccess);
    EXPECT_TRUE(std::filesystem::is_directory(path + ".held"));
    HeldFolder second;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(second.Take(AT_FDCWD, path, lock, In(300ms)), kErrorTimeout);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s) << "the deadline is kept";
    EXPECT_FALSE(second.Held());
    first.Release();
    EXPECT_EQ(second.Take(AT_FDCWD, path, lock, In(300ms)), kErrorSuccess);
  }
  EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"VLM.INI.lock"}));
  ::close(lock);
}

// A folder left behind: by a process of this machine that has ended (taken over), by one that
// still runs (kept), and, without a word of who made it, by its age on the file system.
TEST(HeldFolder, AFolderWhoseMakerIsGoneIsTakenOver) {
  struct Case {
    const char* name;
    bool makerEnds;
    bool ownerFile;
    int ageSeconds;
    bool takenOver;
  };
  const Case cases[] = {
      {"its maker ended", true, true, 0, true},
      {"its maker still runs", false, true, 0, false},
      {"no owner, made just now", true, false, 0, false},
      {"no owner, made an hour ago", true, false, 3600, true},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    const std::string path = (dir / "VLM.INI").string();
    const int lock = OpenLock(path);
    ASSERT_GE(lock, 0) << c.name;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t maker = ::fork();
    ASSERT_GE(maker, 0);
    if (maker == 0) {
      HeldFolder held;
      const bool ok = held.Take(AT_FDCWD, path, lock, In(1000ms)) == kErrorSuccess;
      (void)::write(ready[1], ok ? "1" : "0", 1);
      if (c.makerEnds) ::_exit(0);  // dies holding it: nothing is released
      ::pause();
      ::_exit(0);
    }
    char got = 0;
    ASSERT_EQ(::read(ready[0], &got, 1), 1) << c.name;
    ASSERT_EQ(got, '1') << c.name;
    if (c.makerEnds) {
      ASSERT_EQ(::waitpid(maker, nullptr, 0), maker);
    }
    if (!c.ownerFile) std::filesystem::remove(path + ".held/owner");
    if (c.ageSeconds > 0) {
      struct timespec times[2];
      ::clock_gettime(CLOCK_REALTIME, &times[0]);
      times[0].tv_sec -= c.ageSeconds;
      times[1] = times[0];
      ASSERT_EQ(::utimensat(AT_FDCWD, (path + ".held").c_str(), times, 0), 0) << c.name;
    }
    HeldFolder taker;
    EXPECT_EQ(taker.Take(AT_FDCWD, path, lock, In(2500ms)) == kErrorSuccess, c.takenOver) << c.name;
    taker.Release();
    if (!c.makerEnds) {
      ::kill(maker, SIGKILL);
      ::waitpid(maker, nullptr, 0);
    }
    ::close(ready[0]);
    ::close(ready[1]);
    ::close(lock);
  }
}

// The store on a file system whose locks stay on one machine: a save waits for the folder of a
// writer elsewhere and is told when it does not come free; otherwise it saves and leaves no
// folder behind.
TEST(HeldFolder, TheStoreSavesOnlyWhileNoOtherMachineHoldsIt) {
  fakes::FakeCodePage utf8;
  test::TempDir dir;
  const std::string path = (dir / "VLM.INI").string();
  PosixProfileStore store(utf8);
  store.SetFileSystem(ClassifyFileSystem(0x65735546, kSshfs));
  store.SetLockTimeout(400ms);
  ASSERT_EQ(store.WritePrivateProfileStringA("S", "K", "1", path.c_str()), 1);
  EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"VLM.INI", "VLM.INI.lock"}));
  // Another machine's writer: its folder, made just now, its owner not of this machine.
  ASSERT_TRUE(std::filesystem::create_directory(path + ".held"));
  test::WriteFileBytes(path + ".held/owner", "another-boot pid:[1] 1\n");
  EXPECT_EQ(store.WritePrivateProfileStringA("S", "K", "2", path.c_str()), 0);
  EXPECT_EQ(store.GetLastError(), kErrorTimeout);
  EXPECT_EQ(test_support::GetString(store, path, "S", "K"), "1");
  std::filesystem::remove_all(path + ".held");
  EXPECT_EQ(store.WritePrivateProfileStringA("S", "K", "3", path.c_str()), 1);
  EXPECT_EQ(test_support::GetString(store, path, "S", "K"), "3");
  EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"VLM.INI", "VLM.INI.lock"}));
}

}  // namespace
}  // namespace velmora::platform::posix
