// Writing through the posix profile store: the file's text after each kind of write (in a plain
// folder, in place where the folder takes no new file, refused for a read-only file), texts that
// would change the file's structure, modes and owners, and what killed writers leave behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "StoreTestSupport.h"
#include "fakes/FakeCodePage.h"
#include "platform/posix/store/PosixProfileStore.h"
#include "support/TempDir.h"

namespace velmora::platform::posix {
namespace {

using test::ReadFileBytes;
using test::WriteFileBytes;
using test_support::Bytes;
using test_support::GetString;
using test_support::Listing;
using test_support::StampOf;

struct WriteCase {
  const char* name;
  std::string before;  // empty: no file
  // A write of (section, key, value); a null value deletes, a null key deletes the section.
  const char* section;
  const char* key;
  const char* value;
  std::string after;
};

const WriteCase kWriteCases[] = {
    {"new key after the last key line", "[S]\r\nA=1\r\n\r\n\r\n[T]\r\nB=2\r\n", "S", "New", "v1",
     "[S]\r\nA=1\r\nNew=v1\r\n\r\n\r\n[T]\r\nB=2\r\n"},
    {"new key before closing comments", "[S]\r\nA=1\r\nloose\r\n; about T\r\n[T]\r\n", "S", "B",
     "2", "[S]\r\nA=1\r\nloose\r\nB=2\r\n; about T\r\n[T]\r\n"},
    {"new key in an empty section", "[S]\r\n\r\n[T]\r\n", "S", "K", "v",
     "[S]\r\nK=v\r\n\r\n[T]\r\n"},
    {"new section at the end", "[S]\r\nA=1\r\n", "New", "K", "v", "[S]\r\nA=1\r\n[New]\r\nK=v\r\n"},
    {"new section after a last line without break", "[S]\r\nA=1", "New", "K", "v",
     "[S]\r\nA=1\r\n[New]\r\nK=v\r\n"},
    {"new file", "", "S", "K", "v", "[S]\r\nK=v\r\n"},
    {"caller's blanks removed from names", "", " S ", " K ", "v", "[S]\r\nK=v\r\n"},
    {"caller's tabs kept in names (the file's reader trims them)", "", "\tS\v", "\tK ", "v",
     "[\tS\v]\r\n\tK=v\r\n"},
    {"key keeps its spelling, the rest stays", "; c\r\n[S]\r\n  MyKey = old \r\nOther=1\r\n", "s",
     "mykey", "new", "; c\r\n[S]\r\nMyKey=new\r\nOther=1\r\n"},
    {"the written section's lines end in CR LF", "[S]\nA=1\nB=2", "S", "A", "3",
     "[S]\r\nA=3\r\nB=2\r\n"},
    {"untouched sections keep their bytes", "[S]\nA=1\n[T]\nB=2\n", "T", "B", "3",
     "[S]\nA=1\n[T]\r\nB=3\r\n"},
    {"NUL bytes of untouched lines stay", Bytes("[S]\r\nA=1\0junk\r\n\0\0\r\n[T]\r\nB=2\0"), "S",
     "C", "4", Bytes("[S]\r\nA=1\0junk\r\nC=4\r\n\0\0\r\n[T]\r\nB=2\0")},
    {"a value cut by a NUL is rewritten whole", Bytes("[S]\r\nA=1\0junk\r\n"), "S", "A", "5",
     "[S]\r\nA=5\r\n"},
    {"first of two sections written", "[S]\r\nA=1\r\n[s]\r\nA=2\r\n", "s", "A", "9",
     "[S]\r\nA=9\r\n[s]\r\nA=2\r\n"},
    {"first of two keys written", "[S]\r\nA=1\r\na=2\r\n", "S", "a", "9", "[S]\r\nA=9\r\na=2\r\n"},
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

class StoreWrite : public ::testing::Test {
 protected:
  test::TempDir dir_;
  std::string path_ = (dir_ / "t.ini").string();
  fakes::FakeCodePage utf8_;
  PosixProfileStore store_{utf8_};
};

TEST_F(StoreWrite, FileTextAfterEachWrite) {
  for (const WriteCase& c : kWriteCases) {
    std::filesystem::remove(path_);
    if (!c.before.empty()) WriteFileBytes(path_, c.before);
    EXPECT_EQ(store_.WritePrivateProfileStringA(c.section, c.key, c.value, path_.c_str()), 1)
        << c.name;
    EXPECT_EQ(store_.GetLastError(), kErrorSuccess) << c.name;
    EXPECT_EQ(ReadFileBytes(path_), c.after) << c.name;
  }
}

// A file without any write bit is refused as Windows refuses a read-only file, also for root,
// whom the bits do not stop: the write returns 0 and the file is not touched.
TEST_F(StoreWrite, ReadOnlyFileRefusesEveryWrite) {
  for (const WriteCase& c : kWriteCases) {
    if (c.before.empty()) continue;
    std::filesystem::remove(path_);
    WriteFileBytes(path_, c.before);
    ASSERT_EQ(::chmod(path_.c_str(), 0444), 0);
    auto stamp = StampOf(path_);
    EXPECT_EQ(store_.WritePrivateProfileStringA(c.section, c.key, c.value, path_.c_str()), 0)
        << c.name;
    EXPECT_EQ(store_.GetLastError(), kErrorAccessDenied) << c.name;
    EXPECT_EQ(ReadFileBytes(path_), c.before) << c.name;
    EXPECT_EQ(StampOf(path_), stamp) << c.name;
  }
  store_.BeginBatch(path_.c_str());
  EXPECT_EQ(store_.WritePrivateProfileStringA("S", "K", "v", path_.c_str()), 0);
  EXPECT_EQ(store_.EndBatch(), 0);
  EXPECT_EQ(store_.GetLastError(), kErrorAccessDenied);
  EXPECT_EQ(Listing(dir_.path()), (std::set<std::string>{"t.ini", "t.ini.lock"}));
}

// A folder that takes no new file (immutable, which stops root too) but a writable file in it:
// the file is written in place, with the same text as a replacement would give, and nothing
// else appears in the folder. Where there is no file yet, nothing can be created.
TEST_F(StoreWrite, FolderThatTakesNoNewFileIsWrittenInPlace) {
  const std::filesystem::path folder = dir_ / "install";
  std::filesystem::create_directory(folder);
  const std::string path = (folder / "t.ini").string();
  auto immutable = [&](bool on) {
    std::string command =
        std::string("chattr ") + (on ? "+i '" : "-i '") + folder.string() + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
  };
  if (!immutable(true)) GTEST_SKIP() << "chattr +i is not available here";
  const bool refusesNewFiles =
      ::access(folder.c_str(), W_OK) != 0 || std::fopen((folder / "probe").c_str(), "w") == nullptr;
  ASSERT_TRUE(immutable(false));
  ASSERT_TRUE(refusesNewFiles) << "the immutable folder took a new file";
  for (const WriteCase& c : kWriteCases) {
    std::filesystem::remove(path);
    if (!c.before.empty()) WriteFileBytes(path, c.before);
    const auto before = StampOf(path);
    ASSERT_TRUE(immutable(true));
    PosixProfileStore store(utf8_);
    BOOL result = store.WritePrivateProfileStringA(c.section, c.key, c.value, path.c_str());
    DWORD error = store.GetLastError();
    const std::string text = c.before.empty() ? "" : ReadFileBytes(path);
    const auto after = StampOf(path);
    const auto listing = Listing(folder);
    ASSERT_TRUE(immutable(false));
    if (c.before.empty()) {
      EXPECT_EQ(result, 0) << c.name;
      EXPECT_EQ(error, kErrorAccessDenied) << c.name;
      EXPECT_TRUE(listing.empty()) << c.name;
      continue;
    }
    EXPECT_EQ(result, 1) << c.name;
    EXPECT_EQ(text, c.after) << c.name;
    EXPECT_EQ(after.inode, before.inode) << c.name << ": not written in place";
    EXPECT_GT(after.mtimeNs, before.mtimeNs) << c.name;
    EXPECT_EQ(listing, (std::set<std::string>{"t.ini"})) << c.name;
    PosixProfileStore fresh(utf8_);
    EXPECT_EQ(test_support::Dump(fresh, path), test_support::Dump(store, path)) << c.name;
  }
  // A batch commits in place too; a shorter text leaves no tail of the longer one.
  WriteFileBytes(path, "[S]\r\nLong=" + std::string(200, 'x') + "\r\n");
  ASSERT_TRUE(immutable(true));
  store_.BeginBatch(path.c_str());
  store_.WritePrivateProfileStringA("S", "Long", nullptr, path.c_str());
  store_.WritePrivateProfileStringA("S", "K", "v", path.c_str());
  EXPECT_EQ(store_.EndBatch(), 1);
  ASSERT_TRUE(immutable(false));
  EXPECT_EQ(ReadFileBytes(path), "[S]\r\nK=v\r\n");
}

TEST_F(StoreWrite, WholeSectionWrites) {
  struct Case {
    const char* name;
    std::string before;
    const char* section;
    std::string lines;  // the NUL-separated list
    std::string after;
  };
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
  std::string buffer(64, '\x7F');
  DWORD n = store_.GetPrivateProfileSectionA("M", buffer.data(), 64, path_.c_str());
  EXPECT_EQ(buffer.substr(0, n + 1), Bytes(">a \0>\0k=v\0\0"));
}

// A line break in a name, key, value or section line, or a key or line that would read back as
// a section header, would give the file another structure: refused, the file untouched. In a
// batch only the refused call fails.
TEST_F(StoreWrite, TextsThatWouldChangeTheStructureAreRefused) {
  struct Case {
    const char* name;
    const char* section;
    const char* key;
    const char* value;
    const char* lines;  // non-null: WritePrivateProfileSectionA with these lines
  };
  const std::string lineBreak = Bytes("A=1\0B=2\n[X]\0\0");
  const std::string header = Bytes("A=1\0  [X] note\0\0");
  const Case cases[] = {
      {"LF in a value", "S", "K", "a\n[rec]\nUseCommand=1", nullptr},
      {"CR in a value", "S", "K", "a\rb", nullptr},
      {"CR LF in a key", "S", "K\r\n[X]", "v", nullptr},
      {"LF in a section name", "S\n[X]", "K", "v", nullptr},
      {"LF in a key to delete", "S", "K\n", nullptr, nullptr},
      {"CR in a section to delete", "S\r", nullptr, nullptr, nullptr},
      {"a key that reads as a header", "S", " [X]", "v", nullptr},
      {"a key and value that read as a header", "S", "[X", "] v", nullptr},
      {"CR in a section name of a section write", "S\r\n[X]", nullptr, nullptr, "A=1\0"},
      {"LF in a section line", "S", nullptr, nullptr, lineBreak.c_str()},
      {"a section line that reads as a header", "S", nullptr, nullptr, header.c_str()},
  };
  const std::string before = "[S]\r\nK=old\r\n";
  for (const Case& c : cases) {
    WriteFileBytes(path_, before);
    const auto stamp = StampOf(path_);
    BOOL result = c.lines != nullptr
                      ? store_.WritePrivateProfileSectionA(c.section, c.lines, path_.c_str())
                      : store_.WritePrivateProfileStringA(c.section, c.key, c.value, path_.c_str());
    EXPECT_EQ(result, 0) << c.name;
    EXPECT_EQ(store_.GetLastError(), kErrorInvalidParameter) << c.name;
    EXPECT_EQ(ReadFileBytes(path_), before) << c.name;
    EXPECT_EQ(StampOf(path_), stamp) << c.name;
  }
  // Brackets elsewhere are plain text.
  EXPECT_EQ(store_.WritePrivateProfileStringA("S", "[K", "v", path_.c_str()), 1);
  EXPECT_EQ(store_.WritePrivateProfileStringA("S", "K", "[X]", path_.c_str()), 1);
  EXPECT_EQ(store_.WritePrivateProfileSectionA("M", Bytes(">[X]\0\0").data(), path_.c_str()), 1);
  EXPECT_EQ(ReadFileBytes(path_), "[S]\r\nK=[X]\r\n[K=v\r\n[M]\r\n>[X]\r\n");
  store_.BeginBatch(path_.c_str());
  EXPECT_EQ(store_.WritePrivateProfileStringA("S", "K", "a\nb", path_.c_str()), 0);
  EXPECT_EQ(store_.GetLastError(), kErrorInvalidParameter);
  EXPECT_EQ(store_.WritePrivateProfileStringA("S", "K", "fine", path_.c_str()), 1);
  EXPECT_EQ(store_.EndBatch(), 1);
  EXPECT_EQ(GetString(store_, path_, "S", "K"), "fine");
}

TEST_F(StoreWrite, WritesThatChangeNothingLeaveTheFileAlone) {
  const std::string before = "[S]\nA=1\n";  // LF only: any rewrite would show as CR LF
  WriteFileBytes(path_, before);
  const auto stamp = StampOf(path_);
  EXPECT_EQ(store_.WritePrivateProfileStringA("S", "missing", nullptr, path_.c_str()), 1);
  EXPECT_EQ(store_.WritePrivateProfileStringA("T", "missing", nullptr, path_.c_str()), 1);
  EXPECT_EQ(store_.WritePrivateProfileStringA("T", nullptr, nullptr, path_.c_str()), 1);
  EXPECT_EQ(store_.WritePrivateProfileStringA("S", "A", "1", path_.c_str()), 1);
  EXPECT_EQ(ReadFileBytes(path_), before);
  EXPECT_EQ(StampOf(path_), stamp);
  // Deleting a key or a section of a missing file succeeds and creates the file, empty, as on
  // Windows; alone or in a batch.
  const std::string keyGone = (dir_ / "key.ini").string();
  const std::string sectionGone = (dir_ / "section.ini").string();
  const std::string batched = (dir_ / "batch.ini").string();
  EXPECT_EQ(store_.WritePrivateProfileStringA("S", "K", nullptr, keyGone.c_str()), 1);
  EXPECT_EQ(store_.WritePrivateProfileStringA("S", nullptr, nullptr, sectionGone.c_str()), 1);
  store_.BeginBatch(batched.c_str());
  EXPECT_EQ(store_.WritePrivateProfileStringA("S", "K", nullptr, batched.c_str()), 1);
  EXPECT_EQ(store_.EndBatch(), 1);
  for (const std::string& made : {keyGone, sectionGone, batched}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(made)) << made;
    EXPECT_EQ(ReadFileBytes(made), "") << made;
  }
  // In a missing folder it still fails and creates nothing.
  const std::string nowhere = (dir_ / "missing" / "t.ini").string();
  EXPECT_EQ(store_.WritePrivateProfileStringA("S", "K", nullptr, nowhere.c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));
}

// New files (and lock files) are the user's alone; a replacement keeps the old file's mode, and
// when root writes, its owner.
TEST_F(StoreWrite, ModesAndOwnersOfNewAndReplacedFiles) {
  const mode_t oldMask = ::umask(022);
  ASSERT_EQ(store_.WritePrivateProfileStringA("S", "K", "v", path_.c_str()), 1);
  ::umask(oldMask);
  struct stat st;
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_EQ(::stat((path_ + ".lock").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_EQ(::chmod(path_.c_str(), 0640), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(path_.c_str(), 65534, 65534), 0);
  }
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(store_.WritePrivateProfileStringA("S", "K", std::to_string(i).c_str(), path_.c_str()),
              1);
  }
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
  }
  EXPECT_EQ(Listing(dir_.path()), (std::set<std::string>{"t.ini", "t.ini.lock"}));
}

// A killed writer leaves its temporary file: the next commit removes it, whether it has the
// fixed name of earlier versions or a unique one. What is no regular file is left alone and
// blocks nothing, since every writer takes a new name.
TEST_F(StoreWrite, LeftoversOfKilledWritersGoAndNeverBlock) {
  WriteFileBytes(path_, "[S]\r\nK=1\r\n");
  WriteFileBytes(path_ + ".tmp~aB3xY9", "half a file");
  std::filesystem::create_directory(path_ + ".tmp~");  // another user's, say
  std::filesystem::create_directory(path_ + ".tmp~dir123");
  ASSERT_EQ(store_.WritePrivateProfileStringA("S", "K", "2", path_.c_str()), 1);
  EXPECT_EQ(ReadFileBytes(path_), "[S]\r\nK=2\r\n");
  EXPECT_EQ(Listing(dir_.path()),
            (std::set<std::string>{"t.ini", "t.ini.lock", "t.ini.tmp~", "t.ini.tmp~dir123"}));
  std::filesystem::remove(path_ + ".tmp~");
  WriteFileBytes(path_ + ".tmp~", "old fixed name");
  ASSERT_EQ(store_.WritePrivateProfileStringA("S", "K", "3", path_.c_str()), 1);
  EXPECT_EQ(Listing(dir_.path()),
            (std::set<std::string>{"t.ini", "t.ini.lock", "t.ini.tmp~dir123"}));
}

// Every kind of write, and a batch, to a file that cannot be written: 0, the reason, no trace.
void ExpectRefused(PosixProfileStore& store, const std::string& path, DWORD error,
                   const std::string& label) {
  EXPECT_EQ(store.WritePrivateProfileStringA("S", "K", "v", path.c_str()), 0) << label;
  EXPECT_EQ(store.GetLastError(), error) << label;
  EXPECT_EQ(store.WritePrivateProfileStringA("S", "A", nullptr, path.c_str()), 0) << label;
  EXPECT_EQ(store.WritePrivateProfileStringA("S", nullptr, nullptr, path.c_str()), 0) << label;
  EXPECT_EQ(store.WritePrivateProfileSectionA("S", Bytes("X=1\0\0").data(), path.c_str()), 0)
      << label;
  EXPECT_EQ(store.GetLastError(), error) << label;
  store.BeginBatch(path.c_str());
  EXPECT_EQ(store.WritePrivateProfileStringA("S", "K", "v", path.c_str()), 0) << label;
  EXPECT_EQ(store.EndBatch(), 0) << label;
  EXPECT_EQ(store.GetLastError(), error) << label;
}

TEST_F(StoreWrite, MissingFolderRefusesEveryWrite) {
  std::string missing = (dir_ / "nofolder" / "t.ini").string();
  ExpectRefused(store_, missing, kErrorPathNotFound, "missing folder");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "nofolder"));
  // A file where the folder should be.
  WriteFileBytes(dir_ / "plain", "x");
  ExpectRefused(store_, (dir_ / "plain" / "t.ini").string(), kErrorPathNotFound, "file as folder");
  EXPECT_EQ(ReadFileBytes(dir_ / "plain"), "x");
  EXPECT_EQ(Listing(dir_.path()), (std::set<std::string>{"plain"}));
  // No file name at all.
  EXPECT_EQ(store_.WritePrivateProfileStringA("S", "K", "v", ""), 0);
  EXPECT_EQ(store_.GetLastError(), kErrorPathNotFound);
  EXPECT_EQ(store_.WritePrivateProfileStringA("S", "K", "v", nullptr), 0);
  EXPECT_EQ(store_.GetLastError(), kErrorInvalidParameter);
}

}  // namespace
}  // namespace velmora::platform::posix
