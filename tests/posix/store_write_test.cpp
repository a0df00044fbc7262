// Writing through the posix profile store: the file's text after each kind of write, refused
// writes that leave everything as it was, the cache against other writers, and batches.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "fakes/FakeCodePage.h"
#include "platform/posix/IconvCodePage.h"
#include "platform/posix/PosixProfileStore.h"
#include "support/TempDir.h"

// posix_spawn takes the child's environment as an argument, and POSIX leaves it to the program to
// declare environ. The worker process below is started with it.
extern char** environ;

namespace velmora::platform::posix {
namespace {

using test::ReadFileBytes;
using test::WriteFileBytes;

// Taking the array by reference keeps its length, so NULs inside the literal survive; a plain
// const char* would end the string at the first one. N - 1 drops the terminator the compiler adds:
// Bytes("X=1\0\0") has N = 6 and gives 5 bytes, X=1 and two NULs.
template <size_t N>
std::string Bytes(const char (&literal)[N]) {
  return std::string(literal, N - 1);
}

// A sorted set, so that the comparisons do not depend on the order in which the folder gives its
// entries. Hidden files are listed too, and nothing is filtered out, so a leftover shows whatever
// its name.
std::set<std::string> Listing(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

std::string GetString(PosixProfileStore& store, const std::string& path, const char* section,
                      const char* key) {
  std::string buffer(32767, '\0');
  DWORD n =
      store.GetPrivateProfileStringA(section, key, "<none>", buffer.data(), 32767, path.c_str());
  return buffer.substr(0, n);
}

struct WriteCase {
  const char* name;
  // Empty means that the file does not exist before the write, not that it is there with no bytes:
  // the loop writes it just when there is text.
  std::string before;
  // A write of (section, key, value); a null value deletes, a null key deletes the section.
  const char* section;
  const char* key;
  const char* value;
  std::string after;
};

// Members are built in the order they stand in: path_ needs dir_, and store_ is constructed from
// utf8_, so neither pair may be swapped. Each test gets a new fixture, and with it a new store.
class StoreWrite : public ::testing::Test {
 protected:
  test::TempDir dir_;
  std::string path_ = (dir_ / "t.ini").string();
  fakes::FakeCodePage utf8_;
  PosixProfileStore store_{utf8_};
};

TEST_F(StoreWrite, FileTextAfterEachWrite) {
  // A new key goes below the section's last line that is neither blank nor a comment, which is why
  // B lands after "loose" but above "; about T"; with no such line it goes right under the header.
  // In the UTF-16 row the value's UTF-8 bytes E5 80 A4 are U+5024, stored low byte first as 24 50,
  // and the old bare LF becomes CR LF.
  const WriteCase cases[] = {
      {"new key after the last key line", "[S]\r\nA=1\r\n\r\n\r\n[T]\r\nB=2\r\n", "S", "New", "v1",
       "[S]\r\nA=1\r\nNew=v1\r\n\r\n\r\n[T]\r\nB=2\r\n"},
      {"new key before closing comments", "[S]\r\nA=1\r\nloose\r\n; about T\r\n[T]\r\n", "S", "B",
       "2", "[S]\r\nA=1\r\nloose\r\nB=2\r\n; about T\r\n[T]\r\n"},
      {"new key in an empty section", "[S]\r\n\r\n[T]\r\n", "S", "K", "v",
       "[S]\r\nK=v\r\n\r\n[T]\r\n"},
      {"new section at the end", "[S]\r\nA=1\r\n", "New", "K", "v",
       "[S]\r\nA=1\r\n[New]\r\nK=v\r\n"},
      {"new file", "", "S", "K", "v", "[S]\r\nK=v\r\n"},
      {"caller's blanks removed from names", "", " S ", "\tK ", "v", "[S]\r\nK=v\r\n"},
      {"key keeps its spelling, the rest stays", "; c\r\n[S]\r\n  MyKey = old \r\nOther=1\r\n", "s",
       "mykey", "new", "; c\r\n[S]\r\nMyKey=new\r\nOther=1\r\n"},
      {"lines end in CR LF", "[S]\nA=1\nB=2", "S", "A", "3", "[S]\r\nA=3\r\nB=2\r\n"},
      {"first of two sections written", "[S]\r\nA=1\r\n[s]\r\nA=2\r\n", "s", "A", "9",
       "[S]\r\nA=9\r\n[s]\r\nA=2\r\n"},
      {"first of two keys written", "[S]\r\nA=1\r\na=2\r\n", "S", "a", "9",
       "[S]\r\nA=9\r\na=2\r\n"},
      {"value as given", "[S]\r\n", "S", "K", "  sp  ", "[S]\r\nK=  sp  \r\n"},
      {"empty value", "[S]\r\nK=v\r\n", "S", "K", "", "[S]\r\nK=\r\n"},
      {"value deleted", "[S]\r\nA=1\r\nB=2\r\n", "S", "A", nullptr, "[S]\r\nB=2\r\n"},
      {"last key deleted, header stays", "[S]\r\nA=1\r\n[T]\r\n", "S", "a", nullptr,
       "[S]\r\n[T]\r\n"},
      {"section deleted", "[S]\r\nA=1\r\n\r\n[T]\r\nB=2\r\n", "s", nullptr, nullptr,
       "[T]\r\nB=2\r\n"},
      {"only the first section deleted", "[S]\r\nA=1\r\n[s]\r\nB=2\r\n", "S", nullptr, nullptr,
       "[s]\r\nB=2\r\n"},
      {"unknown lines kept", "junk\r\n[S]\r\n#x\r\n;y\r\n\r\nK=1\r\n", "S", "K", "2",
       "junk\r\n[S]\r\n#x\r\n;y\r\n\r\nK=2\r\n"},
      {"UTF-8 mark kept", "\xEF\xBB\xBF[S]\r\nA=1\r\n", "S", "B", "\xE5\x80\xA4",
       "\xEF\xBB\xBF[S]\r\nA=1\r\nB=\xE5\x80\xA4\r\n"},
      {"UTF-16 mark kept", Bytes("\xFF\xFE[\0S\0]\0\n\0"), "S", "B", "\xE5\x80\xA4",
       Bytes("\xFF\xFE[\0S\0]\0\r\0\n\0B\0=\0\x24\x50\r\0\n\0")},
  };
  // One store and one path serve all the rows, so each row also needs the store to notice that the
  // file it last wrote has been removed or replaced.
  for (const WriteCase& c : cases) {
    std::filesystem::remove(path_);
    if (!c.before.empty()) WriteFileBytes(path_, c.before);
    EXPECT_EQ(store_.WritePrivateProfileStringA(c.section, c.key, c.value, path_.c_str()), 1)
        << c.name;
    // Compared as raw bytes, so that line ends, blanks and the mark at the start of the file count
    // as well.
    EXPECT_EQ(ReadFileBytes(path_), c.after) << c.name;
  }
}

TEST_F(StoreWrite, WholeSectionWrites) {
  struct Case {
    const char* name;
    std::string before;
    const char* section;
    // Held as std::string because a char pointer alone would lose the length. Each line ends in
    // NUL and one more NUL closes the list.
    std::string lines;  // the NUL-separated list
    std::string after;
  };
  // The new list takes the place of keys and comments alike, so ";c" goes, while the blank line in
  // front of [T] stays. On disk "Y = 2" keeps its blanks.
  const Case cases[] = {
      {"lines replaced, closing blank line kept", "[S]\r\nA=1\r\n;c\r\n\r\n[T]\r\n", "s",
       Bytes("X=1\0Y = 2\0\0"), "[S]\r\nX=1\r\nY = 2\r\n\r\n[T]\r\n"},
      {"missing section added", "[T]\r\n", "S", Bytes("X=1\0\0"), "[T]\r\n[S]\r\nX=1\r\n"},
      {"lines without equals unchanged", "", "S", Bytes(">first\0>  two \0>\0\0"),
       "[S]\r\n>first\r\n>  two \r\n>\r\n"},
      {"empty list empties the section", "[S]\r\nA=1\r\n[T]\r\n", "S", Bytes("\0\0"),
       "[S]\r\n[T]\r\n"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(path_);
    if (!c.before.empty()) WriteFileBytes(path_, c.before);
    EXPECT_EQ(store_.WritePrivateProfileSectionA(c.section, c.lines.data(), path_.c_str()), 1)
        << c.name;
    EXPECT_EQ(ReadFileBytes(path_), c.after) << c.name;
  }
  // The lines come back as they were written; blanks around "=" go.
  WriteFileBytes(path_, "");
  store_.WritePrivateProfileSectionA("M", Bytes(">a \0>\0k = v\0\0").data(), path_.c_str());
  // Filled with 0x7F rather than NUL, so that the NULs found below must have been put there by the
  // store.
  std::string buffer(64, '\x7F');
  DWORD n = store_.GetPrivateProfileSectionA("M", buffer.data(), 64, path_.c_str());
  // The count leaves out the NUL that closes the list, hence n + 1. Here ">a ", ">" and "k=v" with
  // a NUL each make 4 + 2 + 4 = 10, and the eleventh byte is the closing one.
  EXPECT_EQ(buffer.substr(0, n + 1), Bytes(">a \0>\0k=v\0\0"));
}

TEST_F(StoreWrite, WritesThatChangeNothingLeaveTheFileAlone) {
  const std::string before = "[S]\nA=1\n";  // LF only: any rewrite would show as CR LF
  WriteFileBytes(path_, before);
  struct stat st1;
  ASSERT_EQ(::stat(path_.c_str(), &st1), 0);
  // Deleting what is not there counts as success: a key missing from a section that exists, a key
  // in a missing section, then a missing section as a whole.
  EXPECT_EQ(store_.WritePrivateProfileStringA("S", "missing", nullptr, path_.c_str()), 1);
  EXPECT_EQ(store_.WritePrivateProfileStringA("T", "missing", nullptr, path_.c_str()), 1);
  EXPECT_EQ(store_.WritePrivateProfileStringA("T", nullptr, nullptr, path_.c_str()), 1);
  EXPECT_EQ(ReadFileBytes(path_), before);
  struct stat st2;
  ASSERT_EQ(::stat(path_.c_str(), &st2), 0);
  // A file renamed over this path would bring its own inode number, even if its bytes were the
  // same.
  EXPECT_EQ(st1.st_ino, st2.st_ino);
  // Deleting in a missing file creates nothing.
  std::string other = (dir_ / "other.ini").string();
  EXPECT_EQ(store_.WritePrivateProfileStringA("S", "K", nullptr, other.c_str()), 1);
  EXPECT_FALSE(std::filesystem::exists(other));
}

TEST_F(StoreWrite, FileModeIsKeptAndNoTemporaryFileStays) {
  WriteFileBytes(path_, "[S]\r\n");
  ASSERT_EQ(::chmod(path_.c_str(), 0640), 0);
  // The value differs on each round, so each write has something to change and the mode has to
  // survive three of them in a row.
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(store_.WritePrivateProfileStringA("S", "K", std::to_string(i).c_str(), path_.c_str()),
              1);
  }
  struct stat st;
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // The lock file stays beside the profile after the writes. The exact comparison allows it and
  // nothing else.
  EXPECT_EQ(Listing(dir_.path()), (std::set<std::string>{"t.ini", "t.ini.lock"}));
}

// Every kind of write, and a batch, to a file that cannot be written: 0, and no trace.
void ExpectRefused(PosixProfileStore& store, const std::string& path, const std::string& label) {
  EXPECT_EQ(store.WritePrivateProfileStringA("S", "K", "v", path.c_str()), 0) << label;
  // In a folder that exists, deleting from a missing file gives 1. Here the answer must be 0 even
  // though there may be nothing to delete.
  EXPECT_EQ(store.WritePrivateProfileStringA("S", "A", nullptr, path.c_str()), 0) << label;
  EXPECT_EQ(store.WritePrivateProfileStringA("S", nullptr, nullptr, path.c_str()), 0) << label;
  EXPECT_EQ(store.WritePrivateProfileSectionA("S", Bytes("X=1\0\0").data(), path.c_str()), 0)
      << label;
  // Inside a batch the refusal must show at the write itself, not just at the end. EndBatch is
  // still called, to keep begin and end paired.
  store.BeginBatch(path.c_str());
  EXPECT_EQ(store.WritePrivateProfileStringA("S", "K", "v", path.c_str()), 0) << label;
  EXPECT_EQ(store.EndBatch(), 0) << label;
}

TEST_F(StoreWrite, MissingFolderRefusesEveryWrite) {
  std::string missing = (dir_ / "nofolder" / "t.ini").string();
  ExpectRefused(store_, missing, "missing folder");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "nofolder"));
  // A file where the folder should be.
  WriteFileBytes(dir_ / "plain", "x");
  ExpectRefused(store_, (dir_ / "plain" / "t.ini").string(), "file as folder");
  EXPECT_EQ(ReadFileBytes(dir_ / "plain"), "x");
  // No lock file may be left either, unlike after a write that succeeds.
  EXPECT_EQ(Listing(dir_.path()), (std::set<std::string>{"plain"}));
  // No file name at all.
  EXPECT_EQ(store_.WritePrivateProfileStringA("S", "K", "v", ""), 0);
  EXPECT_EQ(store_.WritePrivateProfileStringA("S", "K", "v", nullptr), 0);
}

// Root ignores permission bits, so "no right to write" is an immutable folder (chattr +i),
// which refuses new entries and renames to root too.
TEST_F(StoreWrite, FolderWithoutWriteRightRefusesEveryWrite) {
  std::filesystem::path folder = dir_ / "locked";
  std::filesystem::create_directory(folder);
  std::string path = (folder / "t.ini").string();
  const std::string before = "[S]\r\nA=1\r\n";
  // The file has to be there before the folder is made immutable, since no entry can be added
  // afterwards.
  WriteFileBytes(path, before);
  std::string chattr = "chattr +i '" + folder.string() + "' 2>/dev/null";
  if (std::system(chattr.c_str()) != 0) GTEST_SKIP() << "chattr +i is not available here";
  std::string probe = (folder / "probe").string();
  bool writable = ::access(folder.c_str(), W_OK) == 0 && std::fopen(probe.c_str(), "w") != nullptr;
  // The outcome is kept and asserted further down. A fatal assertion here would leave the test
  // with the folder still immutable.
  if (!writable) {
    // Also a second store, whose cache has never seen the file.
    PosixProfileStore fresh(utf8_);
    ExpectRefused(store_, path, "immutable folder");
    ExpectRefused(fresh, path, "immutable folder, fresh store");
    EXPECT_EQ(ReadFileBytes(path), before);
    // The refused writes, among them the deletion of A and of the whole section, must not have
    // changed the store's cached image.
    EXPECT_EQ(GetString(store_, path, "S", "A"), "1");
  }
  // The flag must go before the fixture is torn down, because an immutable folder does not let its
  // entries be removed.
  std::string undo = "chattr -i '" + folder.string() + "'";
  ASSERT_EQ(std::system(undo.c_str()), 0);
  ASSERT_FALSE(writable) << "the immutable folder took a new file";
  EXPECT_EQ(Listing(folder), (std::set<std::string>{"t.ini"}));
}

TEST_F(StoreWrite, ReadsSeeWritesOfOtherStoresAndEditors) {
  PosixProfileStore other(utf8_);
  WriteFileBytes(path_, "[S]\r\nK=1\r\n");
  // This read fills the cache of store_, so that the later reads show whether it notices changes
  // made behind its back.
  EXPECT_EQ(GetString(store_, path_, "S", "K"), "1");
  ASSERT_EQ(other.WritePrivateProfileStringA("S", "K", "2", path_.c_str()), 1);
  EXPECT_EQ(GetString(store_, path_, "S", "K"), "2");
  // An editor that rewrites the file in place, same size; only the time tells.
  WriteFileBytes(path_, "[S]\r\nK=3\r\n");
  // UTIME_OMIT leaves the access time as it is; the modification time gets a fixed value. Both
  // texts are 10 bytes long, so the size cannot give the change away.
  struct timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 123456789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path_.c_str(), times, 0), 0);
  EXPECT_EQ(GetString(store_, path_, "S", "K"), "3");
  // Another size at the same time.
  WriteFileBytes(path_, "[S]\r\nK=44\r\n");
  // The modification time is set back to the same value, so it cannot tell the texts apart; the
  // size can, going from 10 to 11 bytes.
  ASSERT_EQ(::utimensat(AT_FDCWD, path_.c_str(), times, 0), 0);
  EXPECT_EQ(GetString(store_, path_, "S", "K"), "44");
  // The file removed: defaults.
  std::filesystem::remove(path_);
  EXPECT_EQ(GetString(store_, path_, "S", "K"), "<none>");
  // A write after another store's write builds on it.
  ASSERT_EQ(other.WritePrivateProfileStringA("S", "A", "a", path_.c_str()), 1);
  // store_ last saw the file missing. Had it written from that image, the other store's A=a would
  // be lost.
  ASSERT_EQ(store_.WritePrivateProfileStringA("S", "B", "b", path_.c_str()), 1);
  EXPECT_EQ(ReadFileBytes(path_), "[S]\r\nA=a\r\nB=b\r\n");
}

// Everything a reader can see of a file, as one text.
std::string Dump(PosixProfileStore& store, const std::string& path) {
  std::string buffer(32767, '\0');
  std::string out;
  // The count covers the NUL after each name but not the one closing the list. Sections S and T
  // give "S\0T\0" with n = 4, and begin below moves from 0 to 2 to 4, where the loop ends.
  DWORD n = store.GetPrivateProfileSectionNamesA(buffer.data(), 32767, path.c_str());
  std::string names = buffer.substr(0, n);
  out += names + "|";
  for (size_t begin = 0; begin < names.size();) {
    size_t end = names.find('\0', begin);
    std::string section = names.substr(begin, end - begin);
    begin = end + 1;
    // The buffer can be used again because names holds its own copy of the list.
    n = store.GetPrivateProfileSectionA(section.c_str(), buffer.data(), 32767, path.c_str());
    out += "[" + section + "]" + buffer.substr(0, n) + "|";
    // A null key asks for the section's key names, in the same NUL-separated form as the section
    // names.
    n = store.GetPrivateProfileStringA(section.c_str(), nullptr, "", buffer.data(), 32767,
                                       path.c_str());
    std::string keys = buffer.substr(0, n);
    for (size_t k = 0; k < keys.size();) {
      size_t e = keys.find('\0', k);
      std::string key = keys.substr(k, e - k);
      k = e + 1;
      out += key + "->" + GetString(store, path, section.c_str(), key.c_str()) + ";";
      // Reading the same value as a number compares that conversion too; 7 is the default for a
      // missing key.
      out += std::to_string(
                 store.GetPrivateProfileIntA(section.c_str(), key.c_str(), 7, path.c_str())) +
             ";";
    }
  }
  return out;
}

// Random writes with awkward texts: after each, the cached image answers exactly as a fresh
// parse of the written file does. The same answers with the cache off are checked at the end.
TEST(StoreCache, CachedImageMatchesTheFileAfterAnyWrite) {
  fakes::FakeCodePage utf8;
  // In code page 932 a character's second byte can equal an ASCII one: the piece 95 5C below is a
  // single character ending in the byte of a backslash.
  IconvCodePage sjis(932);
  // Most pieces mean something in the file format: blanks, quotes, brackets, comment signs and
  // line ends. Joined at random, they can put what looks like a key line or a header inside a name
  // or a value.
  const char* pieces[] = {"a",        "A",    "b",  " ",  "\t",   "=",   "[",   "]", ";",
                          "\"",       "'",    "\r", "\n", "\r\n", "x=y", "[a]", "1", "\xE5\x80\xA4",
                          "\x95\x5C", "0x1f", "-"};
  for (const CodePage* codePage :
       {static_cast<const CodePage*>(&utf8), static_cast<const CodePage*>(&sjis)}) {
    // An empty file, a UTF-8 mark and a UTF-16 little-endian mark. A failure message tells them
    // apart by length: 0, 3 or 2.
    for (const char* start : {"", "\xEF\xBB\xBF", "\xFF\xFE"}) {
      test::TempDir dir;
      std::string path = (dir / "c.ini").string();
      WriteFileBytes(path, start);
      PosixProfileStore cached(*codePage);
      // A store that has never seen the file parses it once, as written.
      auto fresh = [&] {
        PosixProfileStore store(*codePage);
        return Dump(store, path);
      };
      // The fixed seed repeats the same steps on each run, so a failing step can be reached again.
      // It starts anew for each pairing of code page and file start.
      std::mt19937 random(7);
      // Joins 0 to most pieces: with most = 2 the remainder of a division by 3 is 0, 1 or 2. Empty
      // names and values are therefore tried as well.
      auto text = [&](int most) {
        std::string out;
        int count = static_cast<int>(random() % (most + 1));
        for (int i = 0; i < count; ++i) out += pieces[random() % std::size(pieces)];
        return out;
      };
      bool inBatch = false;
      for (int step = 0; step < 200; ++step) {
        std::string section = text(2), key = text(2), value = text(4);
        // Of eight equally likely numbers, 4 to 7 fall to the default, so about half of the steps
        // write a value. Results are not checked, since what counts is that cache and file agree
        // afterwards.
        switch (random() % 8) {
          case 0:
            cached.WritePrivateProfileStringA(section.c_str(), key.c_str(), nullptr, path.c_str());
            break;
          case 1:
            cached.WritePrivateProfileStringA(section.c_str(), nullptr, nullptr, path.c_str());
            break;
          case 2: {
            std::string lines = text(3) + '\0' + text(3) + '\0' + '\0';
            cached.WritePrivateProfileSectionA(section.c_str(), lines.data(), path.c_str());
            break;
          }
          case 3:
            if (inBatch) {
              cached.EndBatch();
            } else {
              cached.BeginBatch(path.c_str());
            }
            inBatch = !inBatch;
            break;
          default:
            cached.WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(),
                                              path.c_str());
            break;
        }
        // During a batch the file lags behind the cached image, so the two are compared again once
        // the batch has ended.
        if (!inBatch) {
          ASSERT_EQ(Dump(cached, path), fresh())
              << "step " << step << ", file start " << std::string(start).size();
        }
      }
      // The last step may leave a batch open; ending it brings the file up to date for the
      // comparisons that follow.
      if (inBatch) cached.EndBatch();
      ASSERT_EQ(Dump(cached, path), fresh());
      PosixProfileStore uncached(*codePage);
      uncached.SetCacheEnabled(false);
      ASSERT_EQ(Dump(uncached, path), fresh());
    }
  }
}

TEST_F(StoreWrite, BatchReachesTheDiskAtItsEndAsOneReplacement) {
  WriteFileBytes(path_, "[S]\r\nA=1\r\n");
  struct stat before;
  ASSERT_EQ(::stat(path_.c_str(), &before), 0);
  {
    // The batch ends when this object goes out of scope, so the checks inside the block still find
    // the old file.
    platform::ProfileBatch batch(store_, path_.c_str());
    EXPECT_EQ(store_.WritePrivateProfileStringA("S", "A", "2", path_.c_str()), 1);
    EXPECT_EQ(store_.WritePrivateProfileStringA("T", "B", "3", path_.c_str()), 1);
    EXPECT_EQ(store_.WritePrivateProfileStringA("S", "X", "gone", path_.c_str()), 1);
    // X is added and deleted within the batch, so it must leave no trace in the text that reaches
    // the disk.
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
  // The inner end reports success, yet another store still reads the old value, so nothing has
  // been written so far.
  EXPECT_EQ(GetString(fresh, path_, "S", "A"), "2");
  EXPECT_EQ(store_.EndBatch(), 1);
  EXPECT_EQ(GetString(fresh, path_, "S", "A"), "4");
  EXPECT_EQ(store_.EndBatch(), 1);
}

TEST_F(StoreWrite, BatchHoldsTheLockAgainstOtherProcesses) {
  WriteFileBytes(path_, "[S]\r\nN=0\r\n");
  // The batch begins before the worker is started; otherwise the worker could take the lock first.
  store_.BeginBatch(path_.c_str());
  store_.WritePrivateProfileStringA("S", "N", "1", path_.c_str());
  // The worker blocks on the lock until the batch ends, then builds on its result.
  std::string helper = test::HelperPath("store_worker").string();
  std::string section = "C";
  std::string batches = "1";
  // posix_spawn wants pointers to non-const char, hence data() on named strings, which also stay
  // alive through the call. The null pointer ends the list.
  char* argv[] = {helper.data(), path_.data(), section.data(), batches.data(), nullptr};
  pid_t child = -1;
  ASSERT_EQ(::posix_spawn(&child, argv[0], nullptr, nullptr, argv, environ), 0);
  ::usleep(300'000);
  // A worker that starts slowly cannot make this check fail; the pause gives it time to write if
  // the lock did not hold it back.
  EXPECT_EQ(ReadFileBytes(path_), "[S]\r\nN=0\r\n") << "the worker wrote during the batch";
  // This has to come before waitpid: the worker waits for the lock and this process would wait for
  // the worker, so neither would go on.
  EXPECT_EQ(store_.EndBatch(), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The exit status means something only if the process ended by exiting, so that is tested first.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  PosixProfileStore fresh(utf8_);
  // Had the worker read the file before it got the lock, its write would have put N=0 back.
  EXPECT_EQ(GetString(fresh, path_, "S", "N"), "1");
  EXPECT_EQ(GetString(fresh, path_, "C", "K9"), "C-0-9");
}

}  // namespace
}  // namespace velmora::platform::posix
