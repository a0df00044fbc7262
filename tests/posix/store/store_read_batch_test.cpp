// The posix store's read batches: the reads of one load answered from one view of the file
// without a lock, and the end telling whether another process (or an editor) changed the file
// meanwhile; writes of the store's own inside a batch are read back and are no change.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "StoreTestSupport.h"
#include "fakes/FakeCodePage.h"
#include "platform/posix/store/PosixProfileStore.h"
#include "support/TempDir.h"

extern char** environ;

namespace velmora::platform::posix {
namespace {

using test::WriteFileBytes;
using test_support::GetString;

// Another process saves [S] K=new through its own store (lock, new file, rename) and ends.
void CommitFromAnotherProcess(const std::string& path) {
  const std::string helper = test::HelperPath("store_probe").string();
  ASSERT_TRUE(std::filesystem::exists(helper)) << helper;
  std::vector<std::string> args{helper, path, "write"};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  ASSERT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

class StoreReadBatch : public ::testing::Test {
 protected:
  std::string Read(const char* key = "K") { return GetString(store_, path_, "S", key); }

  test::TempDir dir_;
  std::string path_ = (dir_ / "t.ini").string();
  fakes::FakeCodePage utf8_;
  PosixProfileStore store_{utf8_};
};

TEST_F(StoreReadBatch, AnotherProcessCommittingMeanwhileIsReportedAtTheEnd) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> before;  // the file as the batch begins
    std::string viewed;                              // what the batch's reads give
  };
  const Case cases[] = {
      {"an existing file", [](const std::string& p) { WriteFileBytes(p, "[S]\r\nK=old\r\n"); },
       "old"},
      {"no file yet", [](const std::string& p) { std::filesystem::remove(p); }, "<none>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.before(path_);
    EXPECT_EQ(Read(), c.viewed);  // cached before the batch, as the launcher's earlier reads
    store_.BeginReadBatch(path_.c_str());
    EXPECT_EQ(Read(), c.viewed);
    CommitFromAnotherProcess(path_);
    // The batch's reads stay with the version they began with: never half of each.
    EXPECT_EQ(Read(), c.viewed);
    EXPECT_EQ(Read("B"), "<none>");
    EXPECT_EQ(store_.EndReadBatch(), 0);
    EXPECT_EQ(Read(), "new");  // read again: the current version
    // The same file unchanged through a batch.
    store_.BeginReadBatch(path_.c_str());
    EXPECT_EQ(Read(), "new");
    EXPECT_EQ(store_.EndReadBatch(), 1);
  }
}

TEST_F(StoreReadBatch, AnEditorRewritingTheFileInPlaceIsAChange) {
  WriteFileBytes(path_, "[S]\r\nK=1\r\n");
  store_.BeginReadBatch(path_.c_str());
  EXPECT_EQ(Read(), "1");
  // Same inode, same size: only the time tells.
  WriteFileBytes(path_, "[S]\r\nK=2\r\n");
  struct timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 123456789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path_.c_str(), times, 0), 0);
  EXPECT_EQ(store_.EndReadBatch(), 0);
  EXPECT_EQ(Read(), "2");
}

TEST_F(StoreReadBatch, OwnWritesAreReadBackAndAreNoChange) {
  WriteFileBytes(path_, "[S]\r\nK=old\r\n");
  store_.BeginReadBatch(path_.c_str());
  EXPECT_EQ(Read(), "old");
  ASSERT_EQ(store_.WritePrivateProfileStringA("S", "K", "mine", path_.c_str()), 1);
  EXPECT_EQ(Read(), "mine");
  ASSERT_EQ(store_.WritePrivateProfileStringA("S", "K", "mine", path_.c_str()), 1);  // no change
  EXPECT_EQ(Read(), "mine");
  EXPECT_EQ(store_.EndReadBatch(), 1);

  // Another process's commit before an own write: the reads before it saw an older version.
  store_.BeginReadBatch(path_.c_str());
  EXPECT_EQ(Read(), "mine");
  CommitFromAnotherProcess(path_);
  ASSERT_EQ(store_.WritePrivateProfileStringA("S", "A", "a", path_.c_str()), 1);
  EXPECT_EQ(Read(), "new");
  EXPECT_EQ(Read("A"), "a");
  EXPECT_EQ(store_.EndReadBatch(), 0);
}

TEST_F(StoreReadBatch, InnerBatchesJoinTheOuterOne) {
  WriteFileBytes(path_, "[S]\r\nK=old\r\n");
  store_.BeginReadBatch(path_.c_str());
  store_.BeginReadBatch(path_.c_str());
  EXPECT_EQ(Read(), "old");
  CommitFromAnotherProcess(path_);
  EXPECT_EQ(store_.EndReadBatch(), 1);  // the inner end checks nothing and ends no view
  EXPECT_EQ(Read(), "old");
  EXPECT_EQ(store_.EndReadBatch(), 0);
  EXPECT_EQ(store_.EndReadBatch(), 1);  // one end too many: nothing open
  EXPECT_EQ(Read(), "new");
}

TEST_F(StoreReadBatch, ABatchOfAnotherFileLeavesThisOneCheckedAtEveryRead) {
  WriteFileBytes(path_, "[S]\r\nK=old\r\n");
  const std::string other = (dir_ / "other.ini").string();
  WriteFileBytes(other, "[S]\r\nK=o\r\n");
  store_.BeginReadBatch(other.c_str());
  EXPECT_EQ(Read(), "old");
  CommitFromAnotherProcess(path_);
  EXPECT_EQ(Read(), "new");
  EXPECT_EQ(GetString(store_, other, "S", "K"), "o");
  EXPECT_EQ(store_.EndReadBatch(), 1);
}

}  // namespace
}  // namespace velmora::platform::posix
