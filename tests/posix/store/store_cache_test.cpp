// The posix store's cache and batches: reads see every write of other stores and editors, the
// cached image (lazy or eager) answers as a fresh parse does, and a batch reaches the disk as
// one replacement at its end while it holds the lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

#include "StoreTestSupport.h"
#include "fakes/FakeCodePage.h"
#include "platform/posix/codepage/IconvCodePage.h"
#include "platform/posix/store/PosixProfileStore.h"
#include "support/TempDir.h"

extern char** environ;

namespace velmora::platform::posix {
namespace {

using test::ReadFileBytes;
using test::WriteFileBytes;
using test_support::Dump;
using test_support::GetString;

class StoreCacheAndBatch : public ::testing::Test {
 protected:
  test::TempDir dir_;
  std::string path_ = (dir_ / "t.ini").string();
  fakes::FakeCodePage utf8_;
  PosixProfileStore store_{utf8_};
};

TEST_F(StoreCacheAndBatch, ReadsSeeWritesOfOtherStoresAndEditors) {
  PosixProfileStore other(utf8_);
  WriteFileBytes(path_, "[S]\r\nK=1\r\n");
  EXPECT_EQ(GetString(store_, path_, "S", "K"), "1");
  ASSERT_EQ(other.WritePrivateProfileStringA("S", "K", "2", path_.c_str()), 1);
  EXPECT_EQ(GetString(store_, path_, "S", "K"), "2");
  // An editor that rewrites the file in place, same size; only the time tells.
  WriteFileBytes(path_, "[S]\r\nK=3\r\n");
  struct timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 123456789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path_.c_str(), times, 0), 0);
  EXPECT_EQ(GetString(store_, path_, "S", "K"), "3");
  // Another size at the same time.
  WriteFileBytes(path_, "[S]\r\nK=44\r\n");
  ASSERT_EQ(::utimensat(AT_FDCWD, path_.c_str(), times, 0), 0);
  EXPECT_EQ(GetString(store_, path_, "S", "K"), "44");
  // The file removed: defaults.
  std::filesystem::remove(path_);
  EXPECT_EQ(GetString(store_, path_, "S", "K"), "<none>");
  // A write after another store's write builds on it.
  ASSERT_EQ(other.WritePrivateProfileStringA("S", "A", "a", path_.c_str()), 1);
  ASSERT_EQ(store_.WritePrivateProfileStringA("S", "B", "b", path_.c_str()), 1);
  EXPECT_EQ(ReadFileBytes(path_), "[S]\r\nA=a\r\nB=b\r\n");
}

// Random writes with awkward texts: after each, the cached image answers exactly as a fresh
// parse of the written file does. The same answers with the cache off are checked at the end.
// Random writes with awkward texts, through a lazy store and, on a copy of the file, an eager
// one: both write the same bytes, and after each write the cached image answers exactly as a
// fresh parse of the written file does. The same answers with the cache off at the end.
TEST(StoreCache, CachedImageMatchesTheFileAfterAnyWrite) {
  using test_support::Bytes;
  fakes::FakeCodePage utf8;
  IconvCodePage sjis(932);
  const char* pieces[] = {"a",        "A",    "b",  " ",  "\t",   "=",   "[",   "]", ";",
                          "\"",       "'",    "\r", "\n", "\r\n", "x=y", "[a]", "1", "\xE5\x80\xA4",
                          "\x95\x5C", "0x1f", "-",  "S",  "T"};
  const std::string starts[] = {
      "", "\xEF\xBB\xBF", "\xFF\xFE",
      Bytes("[S]\r\nA=1\0x\r\n\0\0\r\n;c\r\n[T\0U]\rB=2\n\n[s]\r\nA=3\0\0")};
  for (const CodePage* codePage :
       {static_cast<const CodePage*>(&utf8), static_cast<const CodePage*>(&sjis)}) {
    for (const std::string& start : starts) {
      test::TempDir dir;
      std::string path = (dir / "c.ini").string();
      std::string eagerPath = (dir / "e.ini").string();
      WriteFileBytes(path, start);
      WriteFileBytes(eagerPath, start);
      PosixProfileStore cached(*codePage);
      PosixProfileStore eager(*codePage);
      eager.SetEagerParsing(true);
      // A store that has never seen the file parses it once, as written.
      auto fresh = [&] {
        PosixProfileStore store(*codePage);
        return Dump(store, path);
      };
      std::mt19937 random(7);
      auto text = [&](int most) {
        std::string out;
        int count = static_cast<int>(random() % (most + 1));
        for (int i = 0; i < count; ++i) out += pieces[random() % std::size(pieces)];
        return out;
      };
      bool inBatch = false;
      for (int step = 0; step < 200; ++step) {
        std::string section = text(2), key = text(2), value = text(4);
        std::string lines = text(3) + '\0' + text(3) + '\0' + '\0';
        int op = static_cast<int>(random() % 8);
        for (PosixProfileStore* store : {&cached, &eager}) {
          const char* file = store == &cached ? path.c_str() : eagerPath.c_str();
          switch (op) {
            case 0:
              store->WritePrivateProfileStringA(section.c_str(), key.c_str(), nullptr, file);
              break;
            case 1:
              store->WritePrivateProfileStringA(section.c_str(), nullptr, nullptr, file);
              break;
            case 2:
              store->WritePrivateProfileSectionA(section.c_str(), lines.data(), file);
              break;
            case 3:
              if (inBatch) {
                store->EndBatch();
              } else {
                store->BeginBatch(file);
              }
              break;
            default:
              store->WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), file);
              break;
          }
        }
        if (op == 3) inBatch = !inBatch;
        ASSERT_EQ(Dump(cached, path), Dump(eager, eagerPath)) << "step " << step;
        if (!inBatch) {
          ASSERT_EQ(ReadFileBytes(path), ReadFileBytes(eagerPath)) << "step " << step;
          ASSERT_EQ(Dump(cached, path), fresh()) << "step " << step << ", start " << start.size();
        }
      }
      if (inBatch) {
        cached.EndBatch();
        eager.EndBatch();
      }
      ASSERT_EQ(Dump(cached, path), fresh());
      PosixProfileStore uncached(*codePage);
      uncached.SetCacheEnabled(false);
      ASSERT_EQ(Dump(uncached, path), fresh());
    }
  }
}

TEST_F(StoreCacheAndBatch, BatchReachesTheDiskAtItsEndAsOneReplacement) {
  WriteFileBytes(path_, "[S]\r\nA=1\r\n");
  struct stat before;
  ASSERT_EQ(::stat(path_.c_str(), &before), 0);
  {
    platform::ProfileBatch batch(store_, path_.c_str());
    EXPECT_EQ(store_.WritePrivateProfileStringA("S", "A", "2", path_.c_str()), 1);
    EXPECT_EQ(store_.WritePrivateProfileStringA("T", "B", "3", path_.c_str()), 1);
    EXPECT_EQ(store_.WritePrivateProfileStringA("S", "X", "gone", path_.c_str()), 1);
    EXPECT_EQ(store_.WritePrivateProfileStringA("S", "X", nullptr, path_.c_str()), 1);
    // Reads inside the batch see its writes; the disk does not yet.
    EXPECT_EQ(GetString(store_, path_, "S", "A"), "2");
    EXPECT_EQ(GetString(store_, path_, "T", "B"), "3");
    EXPECT_EQ(ReadFileBytes(path_), "[S]\r\nA=1\r\n");
    struct stat during;
    ASSERT_EQ(::stat(path_.c_str(), &during), 0);
    EXPECT_EQ(during.st_ino, before.st_ino);
  }
  EXPECT_EQ(ReadFileBytes(path_), "[S]\r\nA=2\r\n[T]\r\nB=3\r\n");
  PosixProfileStore fresh(utf8_);
  EXPECT_EQ(GetString(fresh, path_, "T", "B"), "3");
  // Nested batches end with the outer one; an unmatched end does nothing.
  store_.BeginBatch(path_.c_str());
  store_.BeginBatch(path_.c_str());
  store_.WritePrivateProfileStringA("S", "A", "4", path_.c_str());
  EXPECT_EQ(store_.EndBatch(), 1);
  EXPECT_EQ(GetString(fresh, path_, "S", "A"), "2");
  EXPECT_EQ(store_.EndBatch(), 1);
  EXPECT_EQ(GetString(fresh, path_, "S", "A"), "4");
  EXPECT_EQ(store_.EndBatch(), 1);
}

TEST_F(StoreCacheAndBatch, BatchHoldsTheLockAgainstOtherProcesses) {
  WriteFileBytes(path_, "[S]\r\nN=0\r\n");
  store_.BeginBatch(path_.c_str());
  store_.WritePrivateProfileStringA("S", "N", "1", path_.c_str());
  // The worker blocks on the lock until the batch ends, then builds on its result.
  std::string helper = test::HelperPath("store_worker").string();
  std::string section = "C";
  std::string batches = "1";
  char* argv[] = {helper.data(), path_.data(), section.data(), batches.data(), nullptr};
  pid_t child = -1;
  ASSERT_EQ(::posix_spawn(&child, argv[0], nullptr, nullptr, argv, environ), 0);
  ::usleep(300'000);
  EXPECT_EQ(ReadFileBytes(path_), "[S]\r\nN=0\r\n") << "the worker wrote during the batch";
  EXPECT_EQ(store_.EndBatch(), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  PosixProfileStore fresh(utf8_);
  EXPECT_EQ(GetString(fresh, path_, "S", "N"), "1");
  EXPECT_EQ(GetString(fresh, path_, "C", "K9"), "C-0-9");
}

}  // namespace
}  // namespace velmora::platform::posix
