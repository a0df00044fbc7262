// The posix profile store between processes: a writer killed at random moments never leaves a
// torn file, and eight processes committing batches at once lose none of them.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "fakes/FakeCodePage.h"
#include "helpers/store_versions.h"
#include "platform/posix/store/PosixProfileStore.h"
#include "support/TempDir.h"

extern char** environ;

namespace velmora::platform::posix {
namespace {

pid_t Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// The version a file's text claims, or -1.
int VersionOf(const std::string& bytes) {
  const std::string marker = "Version=";
  size_t at = bytes.find(marker);
  if (at == std::string::npos) return -1;
  return std::atoi(bytes.c_str() + at + marker.size());
}

// VELMORA_STORE_CRASH_ROUNDS=N runs N kills instead of 200 (outside ctest, for a longer run).
TEST(StoreProcesses, KilledWriterLeavesOldOrNewVersion) {
  namespace versions = test::store_versions;
  int rounds = 200;
  if (const char* env = std::getenv("VELMORA_STORE_CRASH_ROUNDS")) rounds = std::atoi(env);
  test::TempDir dir;
  std::string path = (dir / "crash.ini").string();
  std::string helper = test::HelperPath("store_crasher").string();
  ASSERT_TRUE(std::filesystem::exists(helper)) << helper;
  std::mt19937 random(2024);
  int next = 0;
  int lastSeen = -1;
  int killedBeforeCommit = 0;  // rounds in which the helper committed nothing
  // How long the helper takes to its first commit (much longer under sanitizers): the kills
  // land at random moments after that.
  auto start = std::chrono::steady_clock::now();
  pid_t first = Spawn({helper, path, "0"});
  ASSERT_GT(first, 0);
  while (!std::filesystem::exists(path) &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  auto startup = std::chrono::steady_clock::now() - start;
  ::kill(first, SIGKILL);
  ::waitpid(first, nullptr, 0);
  ASSERT_TRUE(std::filesystem::exists(path)) << "the helper never committed";
  next = VersionOf(test::ReadFileBytes(path)) + 1;
  for (int round = 0; round < rounds; ++round) {
    pid_t pid = Spawn({helper, path, std::to_string(next)});
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(startup / 2 + std::chrono::microseconds(random() % 12000));
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the helper ended by itself in round " << round;
    ASSERT_TRUE(std::filesystem::exists(path)) << "the file vanished in round " << round;
    std::string bytes = test::ReadFileBytes(path);
    int version = VersionOf(bytes);
    if (version == next - 1) ++killedBeforeCommit;
    ASSERT_GE(version, next - 1) << "round " << round;
    ASSERT_EQ(bytes, versions::Content(version))
        << "round " << round << ": not a version the helper wrote";
    lastSeen = version;
    next = version + 1;
  }
  EXPECT_GT(rounds - killedBeforeCommit, rounds / 10) << "too few commits to mean anything";
  // Nothing but the file, its lock and at most one unfinished temporary file.
  int others = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    std::string name = entry.path().filename().string();
    if (name != "crash.ini" && name != "crash.ini.lock") ++others;
  }
  EXPECT_LE(others, 1);
  // The store still reads and writes the file.
  fakes::FakeCodePage page;
  PosixProfileStore store(page);
  ASSERT_EQ(store.WritePrivateProfileStringA("S", "Version", "-1", path.c_str()), 1);
  EXPECT_EQ(static_cast<int32_t>(store.GetPrivateProfileIntA("S", "Version", 0, path.c_str())), -1);
  std::cout << "rounds " << rounds << ", last version " << lastSeen << ", rounds without a commit "
            << killedBeforeCommit << "\n";
}

TEST(StoreProcesses, ConcurrentBatchesAreAllKept) {
  constexpr int kWorkers = 8;
  constexpr int kBatches = 25;
  test::TempDir dir;
  std::string path = (dir / "shared.ini").string();
  std::string helper = test::HelperPath("store_worker").string();
  std::vector<pid_t> pids;
  for (int w = 0; w < kWorkers; ++w) {
    pids.push_back(Spawn({helper, path, "W" + std::to_string(w), std::to_string(kBatches)}));
    ASSERT_GT(pids.back(), 0);
  }
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a worker failed";
  }
  fakes::FakeCodePage page;
  PosixProfileStore store(page);
  std::string buffer(4096, '\0');
  DWORD n = store.GetPrivateProfileSectionNamesA(buffer.data(), 4096, path.c_str());
  EXPECT_EQ(std::count(buffer.begin(), buffer.begin() + n, '\0'), kWorkers);
  for (int w = 0; w < kWorkers; ++w) {
    std::string section = "W" + std::to_string(w);
    EXPECT_EQ(store.GetPrivateProfileIntA(section.c_str(), "Batch", -1, path.c_str()),
              static_cast<UINT>(kBatches - 1))
        << section;
    for (int i = 0; i < 10; ++i) {
      std::string key = "K" + std::to_string(i);
      n = store.GetPrivateProfileStringA(section.c_str(), key.c_str(), "", buffer.data(), 4096,
                                         path.c_str());
      EXPECT_EQ(buffer.substr(0, n),
                section + "-" + std::to_string(kBatches - 1) + "-" + std::to_string(i))
          << section << " " << key;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp~"));
}

}  // namespace
}  // namespace velmora::platform::posix
