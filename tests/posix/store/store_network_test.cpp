// The posix profile store under the rules of a network file system's client, which a preload
// library of the tests imposes on this whole program and the workers it starts: no exclusive
// lock through a read-only descriptor, stale handles and a moment without the file after
// another machine's rename, no rename of a file held open. Nothing may be lost under them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "StoreTestSupport.h"
#include "fakes/FakeCodePage.h"
#include "platform/posix/store/PosixProfileStore.h"
#include "support/TempDir.h"

extern char** environ;

namespace velmora::platform::posix {
namespace {

using test_support::Listing;

constexpr const char* kShimName = "nfs_rules_shim.so";

// The program starts itself again with the shim preloaded, before any test runs.
const bool kUnderShim = [] {
  const std::string shim = test::HelperPath(kShimName).string();
  const char* preload = std::getenv("LD_PRELOAD");
  if (preload != nullptr && std::string(preload).find(kShimName) != std::string::npos) return true;
  if (!std::filesystem::exists(shim)) return false;  // the first test says so
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  for (size_t at = 0; at < all.size();) {
    size_t end = all.find('\0', at);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(at, end - at));
    at = end + 1;
  }
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  ::setenv("LD_PRELOAD", (preload == nullptr ? shim : shim + ":" + preload).c_str(), 1);
  // Under AddressSanitizer the shim comes before its runtime, which it then calls through.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string order = "verify_asan_link_order=0";
  ::setenv("ASAN_OPTIONS", (asan == nullptr ? order : std::string(asan) + ":" + order).c_str(), 1);
  ::execv("/proc/self/exe", argv.data());
  return false;
}();

// Replaces the file as another machine would: by raw system calls, which the shim does not see.
void ReplaceBehindTheShim(const std::string& path, const std::string& bytes) {
  const std::string temp = path + ".other";
  const int fd = static_cast<int>(::syscall(SYS_openat, AT_FDCWD, temp.c_str(),
                                            O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::syscall(SYS_write, fd, bytes.data(), bytes.size()), static_cast<long>(bytes.size()));
  ::syscall(SYS_close, fd);
  ASSERT_EQ(::syscall(SYS_renameat2, AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), 0), 0);
}

std::string GetString(PosixProfileStore& store, const std::string& path, const char* section,
                      const char* key) {
  std::string buffer(256, '\0');
  DWORD n = store.GetPrivateProfileStringA(section, key, "dflt", buffer.data(), 256, path.c_str());
  return buffer.substr(0, n);
}

TEST(NfsRules, TheShimImposesTheRules) {
  ASSERT_TRUE(kUnderShim) << kShimName << " is not preloaded: the rules below are not tested";
  test::TempDir dir;
  const std::string path = (dir / "rules.ini").string();
  test::WriteFileBytes(path, "old");
  const int reader = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const int writer = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ASSERT_GE(writer, 0);
  errno = 0;
  EXPECT_EQ(::flock(reader, LOCK_EX | LOCK_NB), -1);
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(::flock(writer, LOCK_EX | LOCK_NB), 0);
  ::close(writer);
  struct stat before;
  ASSERT_EQ(::fstatat(AT_FDCWD, path.c_str(), &before, AT_SYMLINK_NOFOLLOW), 0);
  // A rename refused while this process holds the file replaced open.
  test::WriteFileBytes(path + ".mine", "mine");
  errno = 0;
  EXPECT_EQ(::rename((path + ".mine").c_str(), path.c_str()), -1);
  EXPECT_EQ(errno, EEXIST);
  ReplaceBehindTheShim(path, "new");
  char byte = 0;
  errno = 0;
  EXPECT_EQ(::pread(reader, &byte, 1, 0), -1);
  EXPECT_EQ(errno, ESTALE);
  struct stat st;
  EXPECT_EQ(::fstat(reader, &st), -1);
  struct stat stale, fresh;
  ASSERT_EQ(::fstatat(AT_FDCWD, path.c_str(), &stale, AT_SYMLINK_NOFOLLOW), 0);
  EXPECT_EQ(stale.st_ino, before.st_ino) << "no stale attributes after the rename";
  ASSERT_EQ(::fstatat(AT_FDCWD, path.c_str(), &fresh, AT_SYMLINK_NOFOLLOW), 0);
  EXPECT_NE(fresh.st_ino, before.st_ino);
  ::close(reader);
  errno = 0;
  EXPECT_EQ(::open(path.c_str(), O_RDONLY | O_CLOEXEC), -1);
  EXPECT_EQ(errno, ENOENT);
  const int again = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(again, 0);
  ::close(again);
}

// A cached image read a section at a time, whose file another machine replaces: the next read
// of a section not read yet meets a stale handle, and must give the new file's answer.
TEST(NfsRules, ReadsAfterAnotherMachineReplacedTheFileGiveItsContent) {
  struct Case {
    const char* name;
    std::function<std::string(PosixProfileStore&, const std::string&)> read;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"a value",
       [](PosixProfileStore& s, const std::string& p) { return GetString(s, p, "B", "K"); }, "new"},
      {"a number",
       [](PosixProfileStore& s, const std::string& p) {
         return std::to_string(s.GetPrivateProfileIntA("B", "N", -1, p.c_str()));
       },
       "7"},
      {"a section",
       [](PosixProfileStore& s, const std::string& p) {
         std::string buffer(256, '\0');
         DWORD n = s.GetPrivateProfileSectionA("B", buffer.data(), 256, p.c_str());
         return buffer.substr(0, n);
       },
       std::string("Z=z\0K=new\0N=7\0", 14)},
  };
  fakes::FakeCodePage utf8;
  for (const Case& c : cases) {
    test::TempDir dir;
    const std::string path = (dir / "t.ini").string();
    test::WriteFileBytes(path, "[A]\r\nK=a\r\n[B]\r\nZ=z\r\nK=old\r\nN=1\r\n");
    PosixProfileStore store(utf8);
    // Sections stay in the file until read (but for their first lines, kept from the scan).
    store.SetFileReading(0, 4);
    ASSERT_EQ(GetString(store, path, "A", "K"), "a") << c.name;
    ReplaceBehindTheShim(path, "[A]\r\nK=a\r\n[B]\r\nZ=z\r\nK=new\r\nN=7\r\n");
    EXPECT_EQ(c.read(store, path), c.expected) << c.name;
  }
}

// The version of a file that another machine has just replaced by one of the same size: the
// name's attributes are still the old file's for one lookup, and the mark must not be the old
// one (a dialog loaded ahead would be shown with the replaced file's history).
TEST(NfsRules, AFileReplacedByAnotherMachineHasAnotherVersion) {
  fakes::FakeCodePage utf8;
  test::TempDir dir;
  const std::string path = (dir / "v.ini").string();
  test::WriteFileBytes(path, "[A]\r\nK=old\r\n");
  PosixProfileStore store(utf8);
  std::string before, after;
  ASSERT_EQ(store.GetFileVersion(path.c_str(), before), 1);
  ASSERT_NE(before, "");
  ReplaceBehindTheShim(path, "[A]\r\nK=new\r\n");
  ASSERT_EQ(store.GetFileVersion(path.c_str(), after), 1);
  EXPECT_NE(after, before);
}

// A write right after another machine replaced the file: the file is for a moment missing or
// stale, and must not be taken for none, which would drop the other machine's entries.
TEST(NfsRules, AWriteAfterAnotherMachineReplacedTheFileKeepsItsEntries) {
  fakes::FakeCodePage utf8;
  for (bool batch : {false, true}) {
    for (size_t wholeFile : {size_t{4} << 20, size_t{0}}) {
      const std::string label = std::string(batch ? "batch" : "write") + ", whole file up to " +
                                std::to_string(wholeFile);
      test::TempDir dir;
      const std::string path = (dir / "t.ini").string();
      PosixProfileStore store(utf8);
      store.SetFileReading(wholeFile, 4);
      ASSERT_EQ(store.WritePrivateProfileStringA("Mine", "A", "1", path.c_str()), 1) << label;
      ASSERT_EQ(GetString(store, path, "Mine", "A"), "1") << label;
      ReplaceBehindTheShim(path, "[Mine]\r\nA=1\r\n[Other]\r\nX=theirs\r\n");
      if (batch) store.BeginBatch(path.c_str());
      EXPECT_EQ(store.WritePrivateProfileStringA("Mine", "B", "2", path.c_str()), 1) << label;
      if (batch) {
        EXPECT_EQ(store.EndBatch(), 1) << label;
      }
      EXPECT_EQ(test::ReadFileBytes(path), "[Mine]\r\nA=1\r\nB=2\r\n[Other]\r\nX=theirs\r\n")
          << label;
      EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"t.ini", "t.ini.lock"})) << label;
    }
  }
}

// Where a rename is refused (the file is held open, as on a share), the writer is told and its
// temporary file is gone; once the file is let go, the same write succeeds.
TEST(NfsRules, ARefusedRenameIsToldAndLeavesNoTemporaryFile) {
  fakes::FakeCodePage utf8;
  test::TempDir dir;
  const std::string path = (dir / "t.ini").string();
  test::WriteFileBytes(path, "[S]\r\nK=old\r\n");
  PosixProfileStore store(utf8);
  const int held = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  EXPECT_EQ(store.WritePrivateProfileStringA("S", "K", "new", path.c_str()), 0);
  EXPECT_NE(store.GetLastError(), kErrorSuccess);
  EXPECT_EQ(test::ReadFileBytes(path), "[S]\r\nK=old\r\n");
  EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"t.ini", "t.ini.lock"}));
  ::close(held);
  EXPECT_EQ(store.WritePrivateProfileStringA("S", "K", "new", path.c_str()), 1);
  EXPECT_EQ(GetString(store, path, "S", "K"), "new");
}

// Reads leave images open on the file; every write after them must still rename its new file
// over it, which the rules refuse while anything of this process holds the file open.
TEST(NfsRules, ImagesLeftByReadsNeverHoldTheFileAcrossARename) {
  fakes::FakeCodePage utf8;
  for (bool cache : {true, false}) {
    for (size_t wholeFile : {size_t{4} << 20, size_t{0}}) {
      const std::string label = std::string(cache ? "cache" : "no cache") + ", whole file up to " +
                                std::to_string(wholeFile);
      test::TempDir dir;
      const std::string path = (dir / "t.ini").string();
      test::WriteFileBytes(path, "[S]\r\nK=0\r\n[T]\r\nU=u\r\n");
      PosixProfileStore store(utf8);
      store.SetCacheEnabled(cache);
      store.SetFileReading(wholeFile, 4);
      for (int round = 1; round <= 3; ++round) {
        ASSERT_EQ(GetString(store, path, "S", "K"), std::to_string(round - 1)) << label;
        EXPECT_EQ(
            store.WritePrivateProfileStringA("S", "K", std::to_string(round).c_str(), path.c_str()),
            1)
            << label << ", round " << round << ", error " << store.GetLastError();
      }
      EXPECT_EQ(test::ReadFileBytes(path), "[S]\r\nK=3\r\n[T]\r\nU=u\r\n") << label;
    }
  }
}

// Writers exclude each other by the lock file's open-file lock (which a network client passes
// on to its server) and, on a local file system, by the flock of earlier versions; a lock on
// the settings file itself, which the store never takes, holds nothing up. The lock is held by
// a child process (the rules refuse a rename over a file this process holds open).
TEST(NfsRules, OnlyTheLockFileSerialisesWriters) {
  struct Case {
    const char* name;
    const char* suffix;  // the file locked: the lock file or the settings file
    bool ofd;            // an open-file-description lock, else a flock
    BOOL result;
  };
  const std::vector<Case> cases = {
      {"open-file lock on the lock file", ".lock", true, 0},
      {"flock on the lock file", ".lock", false, 0},
      {"open-file lock on the settings file", "", true, 1},
      {"flock on the settings file", "", false, 1},
  };
  fakes::FakeCodePage utf8;
  for (const Case& c : cases) {
    test::TempDir dir;
    const std::string path = (dir / "t.ini").string();
    test::WriteFileBytes(path, "[S]\r\nK=old\r\n");
    const std::string locked = path + c.suffix;
    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
      const int fd = ::open(locked.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      struct flock whole {};
      whole.l_type = F_WRLCK;
      whole.l_whence = SEEK_SET;
      const bool held = fd >= 0 && (c.ofd ? ::fcntl(fd, F_OFD_SETLK, &whole)
                                          : ::flock(fd, LOCK_EX | LOCK_NB)) == 0;
      const char byte = held ? 'y' : 'n';
      if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
      ::pause();
      ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << c.name;
    ::close(ready[0]);
    ASSERT_EQ(byte, 'y') << c.name << ": the child holds no lock";
    PosixProfileStore store(utf8);
    store.SetLockTimeout(std::chrono::milliseconds(150));
    EXPECT_EQ(store.WritePrivateProfileStringA("S", "K", "new", path.c_str()), c.result) << c.name;
    EXPECT_EQ(store.GetLastError(), c.result ? kErrorSuccess : kErrorTimeout) << c.name;
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    EXPECT_EQ(test::ReadFileBytes(path), c.result ? "[S]\r\nK=new\r\n" : "[S]\r\nK=old\r\n")
        << c.name;
  }
}

// A folder that takes no new file (immutable): the file is locked, read and written in place
// through one read-write descriptor, and a batch and a later write build on each other.
TEST(NfsRules, AFolderThatTakesNoNewFileIsWrittenInPlace) {
  test::TempDir dir;
  const std::filesystem::path folder = dir / "install";
  std::filesystem::create_directory(folder);
  const std::string path = (folder / "t.ini").string();
  test::WriteFileBytes(path, "[S]\r\nK=old\r\n");
  auto immutable = [&](bool on) {
    std::string command =
        std::string("chattr ") + (on ? "+i '" : "-i '") + folder.string() + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
  };
  if (!immutable(true)) GTEST_SKIP() << "chattr +i is not available here";
  struct stat before, after;
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  fakes::FakeCodePage utf8;
  PosixProfileStore store(utf8);
  EXPECT_EQ(store.WritePrivateProfileStringA("S", "K", "new", path.c_str()), 1)
      << store.GetLastError();
  store.BeginBatch(path.c_str());
  EXPECT_EQ(store.WritePrivateProfileStringA("S", "B", "1", path.c_str()), 1);
  EXPECT_EQ(store.WritePrivateProfileStringA("T", "C", "2", path.c_str()), 1);
  EXPECT_EQ(store.EndBatch(), 1) << store.GetLastError();
  EXPECT_EQ(GetString(store, path, "T", "C"), "2");
  const std::set<std::string> listing = Listing(folder);
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  ASSERT_TRUE(immutable(false));
  EXPECT_EQ(test::ReadFileBytes(path), "[S]\r\nK=new\r\nB=1\r\n[T]\r\nC=2\r\n");
  EXPECT_EQ(after.st_ino, before.st_ino) << "not written in place";
  EXPECT_EQ(listing, (std::set<std::string>{"t.ini"}));
}

// Processes committing batches into one file at once, each replacing it under the others'
// cached images: every batch is kept.
TEST(NfsRules, ConcurrentBatchesUnderTheRulesAreAllKept) {
  constexpr int kWorkers = 6;
  constexpr int kBatches = 20;
  test::TempDir dir;
  const std::string path = (dir / "shared.ini").string();
  const std::string helper = test::HelperPath("store_worker").string();
  std::vector<pid_t> pids;
  for (int w = 0; w < kWorkers; ++w) {
    std::vector<std::string> args = {helper, path, "W" + std::to_string(w),
                                     std::to_string(kBatches)};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a worker failed";
  }
  fakes::FakeCodePage page;
  PosixProfileStore store(page);
  for (int w = 0; w < kWorkers; ++w) {
    const std::string section = "W" + std::to_string(w);
    EXPECT_EQ(store.GetPrivateProfileIntA(section.c_str(), "Batch", -1, path.c_str()),
              static_cast<UINT>(kBatches - 1))
        << section;
    for (int i = 0; i < 10; ++i) {
      const std::string key = "K" + std::to_string(i);
      EXPECT_EQ(GetString(store, path, section.c_str(), key.c_str()),
                section + "-" + std::to_string(kBatches - 1) + "-" + std::to_string(i))
          << section << " " << key;
    }
  }
  EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"shared.ini", "shared.ini.lock"}));
}

}  // namespace
}  // namespace velmora::platform::posix
