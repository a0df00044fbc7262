// A settings file's version mark: the same while nothing writes the file (reads included),
// another after any save, in place or through a new file, by this store or another one; empty
// for no file and for what reads as none; through the deadline store, no answer from a file
// system that stopped answering, within the deadline.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "platform/posix/codepage/IconvCodePage.h"
#include "platform/posix/store/DeadlineProfileStore.h"
#include "platform/posix/store/PosixProfileStore.h"
#include "posix/store/GatedStore.h"
#include "support/TempDir.h"

namespace velmora::platform::posix {
namespace {

using Clock = std::chrono::steady_clock;

class StoreVersionTest : public ::testing::Test {
 protected:
  std::string Version() {
    std::string version = "unset";
    EXPECT_EQ(store_.GetFileVersion(path_.c_str(), version), 1);
    return version;
  }
  // File times move on the kernel's clock tick: a write a tick later is a new time.
  static void NextTick() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

  test::TempDir dir_;
  std::string path_ = (dir_ / "VLM.INI").string();
  IconvCodePage codePage_{932};
  PosixProfileStore store_{codePage_};
};

TEST_F(StoreVersionTest, ChangesWithEverySaveAndOnlyThen) {
  EXPECT_EQ(Version(), "") << "no file";
  ASSERT_EQ(store_.WritePrivateProfileStringA("P", "K", "one", path_.c_str()), 1);
  const std::string first = Version();
  EXPECT_NE(first, "");
  char buffer[32];
  store_.GetPrivateProfileStringA("P", "K", "", buffer, sizeof buffer, path_.c_str());
  store_.GetPrivateProfileSectionNamesA(buffer, sizeof buffer, path_.c_str());
  EXPECT_EQ(Version(), first) << "reads change nothing";

  struct Step {
    const char* name;
    std::function<void()> change;
  };
  PosixProfileStore other(codePage_);
  const Step steps[] = {
      {"a save of this store",
       [&] { store_.WritePrivateProfileStringA("P", "K", "two", path_.c_str()); }},
      {"another store's save of the same size",
       [&] { other.WritePrivateProfileStringA("P", "K", "six", path_.c_str()); }},
      {"a write in place of the same bytes",
       [&] {
         const std::string bytes = test::ReadFileBytes(path_);
         const int fd = ::open(path_.c_str(), O_WRONLY);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
         ::close(fd);
       }},
      {"a new file of the same bytes and times renamed over it",
       [&] {
         const std::string bytes = test::ReadFileBytes(path_);
         struct stat st {};
         ASSERT_EQ(::stat(path_.c_str(), &st), 0);
         const std::string temp = path_ + ".new";
         test::WriteFileBytes(temp, bytes);
         const struct timespec times[2] = {st.st_atim, st.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, temp.c_str(), times, 0), 0);
         ASSERT_EQ(::rename(temp.c_str(), path_.c_str()), 0);
       }},
  };
  std::string before = first;
  for (const Step& step : steps) {
    NextTick();
    step.change();
    const std::string after = Version();
    EXPECT_NE(after, before) << step.name;
    EXPECT_NE(after, "") << step.name;
    before = after;
  }

  // What the store reads as no file marks as none.
  std::filesystem::remove(path_);
  EXPECT_EQ(Version(), "") << "removed";
  test::WriteFileBytes(dir_ / "real.ini", "[P]\r\nK=v\r\n");
  std::filesystem::create_symlink(dir_ / "real.ini", path_);
  EXPECT_EQ(Version(), "") << "a symlink";
  std::filesystem::remove(path_);
  std::filesystem::create_directory(path_);
  EXPECT_EQ(Version(), "") << "a folder";
  EXPECT_EQ(store_.GetFileVersion((dir_ / "none/VLM.INI").string().c_str(), before), 1);
  EXPECT_EQ(before, "") << "no folder";
}

TEST_F(StoreVersionTest, TheDeadlineStoreGivesNoVersionFromAHungFileSystem) {
  ASSERT_EQ(store_.WritePrivateProfileStringA("P", "K", "one", path_.c_str()), 1);
  test::GatedStore gated(store_);
  DeadlineProfileStore deadlines(gated, codePage_);
  constexpr std::chrono::milliseconds kRead{300};
  deadlines.SetDeadlines({kRead, kRead});
  std::string version;
  ASSERT_EQ(deadlines.GetFileVersion(path_.c_str(), version), 1);
  EXPECT_EQ(version, Version()) << "the same mark through the worker";

  gated.Close();
  const auto start = Clock::now();
  version = "unset";
  EXPECT_EQ(deadlines.GetFileVersion(path_.c_str(), version), 0);
  EXPECT_EQ(version, "");
  EXPECT_LT(Clock::now() - start, kRead + std::chrono::seconds(5));
  gated.Open();
  ASSERT_TRUE(deadlines.WaitForAbandonedCall(std::chrono::seconds(30)));
}

}  // namespace
}  // namespace velmora::platform::posix
