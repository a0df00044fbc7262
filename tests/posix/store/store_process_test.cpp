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

// The unfinished temporary files in the folder: the settings file's name and ".tmp~".
int Leftovers(const std::filesystem::path& folder) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with("crash.ini.tmp~")) ++count;
  }
  return count;
}

// A writer is killed at random moments, most often after it has committed at least once (the
// test waits for a new version to appear), every fifth time at a random moment of its start.
// The file is always one whole version the writer committed. Each killed writer leaves at most
// one temporary file (the one it was writing), and a commit that completes removes every one
// left before it: the store creates them only under the file's lock, so any it finds there
// belongs to a writer that is gone. VELMORA_STORE_CRASH_ROUNDS=N runs N kills instead of 200.
TEST(StoreProcesses, KilledWriterLeavesOldOrNewVersion) {
  namespace versions = test::store_versions;
  int rounds = 200;
  if (const char* env = std::getenv("VELMORA_STORE_CRASH_ROUNDS")) rounds = std::atoi(env);
  test::TempDir dir;
  std::string path = (dir / "crash.ini").string();
  std::string helper = test::HelperPath("store_crasher").string();
  ASSERT_TRUE(std::filesystem::exists(helper)) << helper;
  std::mt19937 random(2024);
  auto versionNow = [&] {
    return std::filesystem::exists(path) ? VersionOf(test::ReadFileBytes(path)) : -1;
  };
  // Waits until the file holds at least version want; false at the deadline.
  auto waitFor = [&](int want) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (versionNow() < want) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  };
  // How long the helper takes to its first commit (much longer under sanitizers or load).
  auto start = std::chrono::steady_clock::now();
  pid_t first = Spawn({helper, path, "0"});
  ASSERT_GT(first, 0);
  const bool committed = waitFor(0);
  const auto startup = std::chrono::steady_clock::now() - start;
  ::kill(first, SIGKILL);
  ::waitpid(first, nullptr, 0);
  ASSERT_TRUE(committed) << "the helper never committed";
  int next = versionNow() + 1;
  int lastSeen = next - 1;
  int killedBeforeCommit = 0;  // rounds in which the helper committed nothing
  int left = Leftovers(dir.path());
  ASSERT_LE(left, 1);
  const auto startupUs = std::chrono::duration_cast<std::chrono::microseconds>(startup).count();
  for (int round = 0; round < rounds; ++round) {
    const std::string label = "round " + std::to_string(round);
    pid_t pid = Spawn({helper, path, std::to_string(next)});
    ASSERT_GT(pid, 0);
    if (round % 5 == 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(random() % (startupUs + 1)));
    } else {
      ASSERT_TRUE(waitFor(next)) << label << ": no commit within a minute";
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
    }
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the helper ended by itself in " << label;
    ASSERT_TRUE(std::filesystem::exists(path)) << "the file vanished in " << label;
    std::string bytes = test::ReadFileBytes(path);
    int version = VersionOf(bytes);
    ASSERT_GE(version, next - 1) << label;
    ASSERT_EQ(bytes, versions::Content(version)) << label << ": not a version the helper wrote";
    const int before = left;
    left = Leftovers(dir.path());
    ASSERT_LE(left, before + 1) << label << ": a killed writer left more than one file";
    if (version == next - 1) {
      ++killedBeforeCommit;
    } else {
      // It committed: the files of earlier writers are gone, unless the kill came between its
      // last rename and the removal.
      ASSERT_TRUE(left <= 1 || left <= before) << label << ": " << left << " files left";
    }
    lastSeen = version;
    next = version + 1;
  }
  EXPECT_GT(rounds - killedBeforeCommit, rounds / 2) << "too few commits to mean anything";
  // The store still reads and writes the file, and its commit removes what the writers left.
  fakes::FakeCodePage page;
  PosixProfileStore store(page);
  ASSERT_EQ(store.WritePrivateProfileStringA("S", "Version", "-1", path.c_str()), 1);
  EXPECT_EQ(static_cast<int32_t>(store.GetPrivateProfileIntA("S", "Version", 0, path.c_str())), -1);
  EXPECT_EQ(Leftovers(dir.path()), 0);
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
