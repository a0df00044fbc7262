// Tests of the descendant set that decides which windows belong to a started program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "X11Session.h"
#include "platform/x11/ProcessFamily.h"

namespace velmora::platform::x11 {
namespace {

TEST(ParentFromStat, ReadsTheFourthFieldAfterTheCommand) {
  struct Case {
    const char* name;
    std::string text;
    pid_t parent;
  };
  const Case cases[] = {
      {"plain", "123 (bash) S 45 123 123 0 -1", 45},
      {"command with blanks and parentheses", "7 (a) b) (c d) R 99 7 7", 99},
      {"trailing newline", "8 (x) S 1\n", 1},
      {"empty", "", -1},
      {"no closing parenthesis", "12 (x S 4", -1},
      {"parent missing", "12 (x) S", -1},
      {"parent not a number", "12 (x) S abc 1", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParentFromStat(c.text), c.parent) << c.name;
  }
}

// A process table of our own: folders named by pid with a stat file each.
class FakeProcessTable {
 public:
  FakeProcessTable() {
    char pattern[] = "/tmp/velmora-proc-XXXXXX";
    root_ = ::mkdtemp(pattern);
  }
  ~FakeProcessTable() { std::filesystem::remove_all(root_); }
  void Set(pid_t pid, pid_t parent) {
    std::filesystem::create_directories(root_ / std::to_string(pid));
    std::ofstream(root_ / std::to_string(pid) / "stat")
        << pid << " (proc " << pid << ") S " << parent << " 0 0\n";
  }
  void Remove(pid_t pid) { std::filesystem::remove_all(root_ / std::to_string(pid)); }
  std::string path() const { return root_.string(); }

 private:
  std::filesystem::path root_;
};

TEST(ProcessFamily, TakesInEveryGenerationAndNothingElse) {
  FakeProcessTable table;
  table.Set(1, 0);
  table.Set(10, 1);
  table.Set(11, 10);
  table.Set(12, 11);
  table.Set(13, 10);
  table.Set(20, 1);                                             // a sibling of the started process
  table.Set(21, 20);                                            // and its child
  std::filesystem::create_directories(table.path() + "/self");  // not a pid: skipped

  ProcessFamily family(10, table.path());
  family.Refresh();
  for (pid_t member : {10, 11, 12, 13}) EXPECT_TRUE(family.Contains(member)) << member;
  for (pid_t other : {1, 20, 21}) EXPECT_FALSE(family.Contains(other)) << other;
}

TEST(ProcessFamily, KeepsMembersWhoseParentHasEnded) {
  FakeProcessTable table;
  table.Set(10, 1);
  table.Set(11, 10);
  table.Set(12, 11);
  ProcessFamily family(10, table.path());
  family.Refresh();

  // 11 ends: 12 is handed to init, and then forks 14. Both still belong to the program.
  table.Remove(11);
  table.Set(12, 1);
  table.Set(14, 12);
  table.Set(15, 1);
  family.Refresh();
  for (pid_t member : {10, 11, 12, 14}) EXPECT_TRUE(family.Contains(member)) << member;
  EXPECT_FALSE(family.Contains(15));
}

TEST(ProcessFamily, SkipsEntriesThatCannotBeRead) {
  // A process that ends while its stat file is read makes the read fail; a folder in place of
  // the file fails the same way, every time.
  FakeProcessTable table;
  table.Set(10, 1);
  std::filesystem::create_directories(table.path() + "/11/stat");
  std::filesystem::create_directories(table.path() + "/12");  // ended: no stat at all
  table.Set(13, 10);
  ProcessFamily family(10, table.path());
  ASSERT_NO_THROW(family.Refresh());
  EXPECT_TRUE(family.Contains(13));
  EXPECT_FALSE(family.Contains(11));
  EXPECT_FALSE(family.Contains(12));
}

TEST(ProcessFamily, FindsRealGrandchildren) {
  // sh forks a sleep and waits for it: the sleep is a grandchild of the test.
  pid_t shell = test::SpawnProcess({"/bin/sh", "-c", "/bin/sleep 30 & wait"});
  ASSERT_GT(shell, 0);
  ProcessFamily family(shell);
  bool grandchildSeen = test::WaitUntil(
      [&] {
        family.Refresh();
        return family.members().size() >= 2;
      },
      10000);
  test::KillAndReap(shell);
  EXPECT_TRUE(grandchildSeen);
  EXPECT_FALSE(family.Contains(::getpid()));
  EXPECT_FALSE(family.Contains(1));
}

}  // namespace
}  // namespace velmora::platform::x11
