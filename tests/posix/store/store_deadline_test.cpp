// The deadline store: the same answers as the store it passes calls to, byte for byte; a call
// that does not come back gives its default (or fails) at its deadline, and the store then gives
// up on its files; a batch has one deadline for all its calls. Deadlines here are short, the
// margins generous: what is checked is that nothing waited past its deadline, not speed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "platform/posix/codepage/IconvCodePage.h"
#include "platform/posix/store/DeadlineProfileStore.h"
#include "platform/posix/store/PosixProfileStore.h"
#include "posix/store/GatedStore.h"
#include "posix/store/StoreTestSupport.h"
#include "support/TempDir.h"

namespace velmora::platform::posix {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;
using test::GatedStore;
using test_support::Bytes;

// Different values let a test tell the two limits apart by name: reads and folder work are timed
// against kRead, writes and batches against kWrite. SetDeadlines takes them in that order.
constexpr milliseconds kRead{300};
constexpr milliseconds kWrite{500};
// Far more than a call takes on a loaded machine, far less than a call that waited for ever.
constexpr auto kMargin = std::chrono::seconds(5);

// Count is hexadecimal so that reading it as an integer must give 31. Long has 26 letters, enough
// to overflow a small buffer. The last section has a four-byte Shift-JIS name, and its value
// starts with a two-byte character whose trail byte 5C is also a backslash.
constexpr char kIni[] =
    "[Tools]\r\nEditor=\"ed %1\"\r\nCount=0x1F\r\nLong=abcdefghijklmnopqrstuvwxyz\r\n"
    "[Empty]\r\n[\x93\xfa\x96\x7b]\r\nFileNames0=\x83\x5c.txt\r\n";

class DeadlineStoreTest : public ::testing::Test {
 protected:
  DeadlineStoreTest() {
    test::WriteFileBytes(dir_ / "VLM.INI", kIni);
    deadlines_.SetDeadlines({kRead, kWrite});
  }
  // Runs after every test, so the wait must also succeed when no call was abandoned. The gate is
  // opened first, because a call still held behind it could not end and the wait would run its
  // full 30 seconds.
  ~DeadlineStoreTest() override {
    // An abandoned call is let out and ends before the stores it uses go.
    gated_.Open();
    EXPECT_TRUE(deadlines_.WaitForAbandonedCall(std::chrono::seconds(30)));
  }

  std::string Path(const char* name = "VLM.INI") const { return (dir_ / name).string(); }

  // The order of these members matters: each store is built on ones declared above it, and
  // destruction runs in reverse, so deadlines_ goes first, while the gate, the file store and the
  // code page it uses still exist.
  test::TempDir dir_;
  IconvCodePage codePage_{932};
  PosixProfileStore files_{codePage_};
  GatedStore gated_{files_};
  DeadlineProfileStore deadlines_{gated_, codePage_};
};

// One call of a buffer-filling function: what it returns and every byte of its buffer after it.
struct Answer {
  DWORD count;
  std::string buffer;
  bool operator==(const Answer&) const = default;
};

using BufferCall = std::function<DWORD(ProfileStore&, char*, DWORD)>;

// The buffer has four bytes more than the size passed on. A size of 8 gives 12 bytes, so if one
// store writes past the limit and the other does not, the two answers differ.
Answer Ask(ProfileStore& store, const BufferCall& call, DWORD size) {
  // A buffer that is not all NULs: bytes a function leaves alone must stay as they were.
  std::string buffer(size + 4, '\x7f');
  const DWORD count = call(store, buffer.data(), size);
  return {count, buffer};
}

TEST_F(DeadlineStoreTest, EveryAnswerIsTheStoresOwnByteForByte) {
  const std::string path = Path();
  const std::string missing = Path("missing.ini");
  // Sizes are chosen for the edge they hit. For Long, 8 leaves room for "abcdefg" and its NUL. For
  // the Shift-JIS value, 2 leaves one byte beside the NUL, which falls inside the first character.
  // The key list, cut at 10, ends within "Count".
  struct Case {
    const char* name;
    BufferCall call;
    DWORD size;
  };
  const Case cases[] = {
      {"a value",
       [&](ProfileStore& s, char* b, DWORD n) {
         return s.GetPrivateProfileStringA("tools", "editor", "", b, n, path.c_str());
       },
       64},
      {"a value cut to the buffer",
       [&](ProfileStore& s, char* b, DWORD n) {
         return s.GetPrivateProfileStringA("Tools", "Long", "", b, n, path.c_str());
       },
       8},
      {"a Shift-JIS value cut inside a character",
       [&](ProfileStore& s, char* b, DWORD n) {
         return s.GetPrivateProfileStringA("\x93\xfa\x96\x7b", "FileNames0", "", b, n,
                                           path.c_str());
       },
       2},
      {"the default with its trailing blanks gone",
       [&](ProfileStore& s, char* b, DWORD n) {
         return s.GetPrivateProfileStringA("Tools", "None", "dflt  ", b, n, path.c_str());
       },
       64},
      {"the keys of a section",
       [&](ProfileStore& s, char* b, DWORD n) {
         return s.GetPrivateProfileStringA("Tools", nullptr, "", b, n, path.c_str());
       },
       64},
      {"the keys of a section, cut",
       [&](ProfileStore& s, char* b, DWORD n) {
         return s.GetPrivateProfileStringA("Tools", nullptr, "", b, n, path.c_str());
       },
       10},
      {"a section's lines",
       [&](ProfileStore& s, char* b, DWORD n) {
         return s.GetPrivateProfileSectionA("Tools", b, n, path.c_str());
       },
       128},
      {"an empty section's lines",
       [&](ProfileStore& s, char* b, DWORD n) {
         return s.GetPrivateProfileSectionA("Empty", b, n, path.c_str());
       },
       16},
      {"the section names",
       [&](ProfileStore& s, char* b, DWORD n) {
         return s.GetPrivateProfileSectionNamesA(b, n, path.c_str());
       },
       64},
      {"the section names filling the buffer exactly",
       [&](ProfileStore& s, char* b, DWORD n) {
         // The three names with their NULs take 6 + 6 + 5 = 17 bytes, and the NUL closing the list
         // makes 18; one byte less would cut the list.
         return s.GetPrivateProfileSectionNamesA(b, n, path.c_str());
       },
       18},
      {"the section names of no file (the byte after the NUL as it was)",
       [&](ProfileStore& s, char* b, DWORD n) {
         return s.GetPrivateProfileSectionNamesA(b, n, missing.c_str());
       },
       16},
      {"a buffer of one byte",
       [&](ProfileStore& s, char* b, DWORD n) {
         return s.GetPrivateProfileSectionA("Tools", b, n, path.c_str());
       },
       1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Ask(deadlines_, c.call, c.size), Ask(files_, c.call, c.size)) << c.name;
  }
  // The default 7 differs from the stored 0x1F, which is 31, so a default returned by mistake
  // cannot pass for the value.
  EXPECT_EQ(deadlines_.GetPrivateProfileIntA("Tools", "Count", 7, path.c_str()), 31u);
  EXPECT_EQ(deadlines_.GetPrivateProfileIntA("Tools", "None", 7, path.c_str()), 7u);
  // A store that had given up would answer with defaults, so this confirms the comparisons above
  // were made with a working one.
  EXPECT_FALSE(deadlines_.FileTimedOut(path.c_str()));
}

TEST_F(DeadlineStoreTest, WritesAndTheirErrorsReachTheCallersThread) {
  const std::string path = Path();
  EXPECT_EQ(deadlines_.WritePrivateProfileStringA("New", "Key", "value", path.c_str()), 1);
  EXPECT_EQ(deadlines_.GetLastError(), kErrorSuccess);
  // A line break inside a value is refused with a reason of its own, which must replace the
  // success left by the write before it.
  EXPECT_EQ(deadlines_.WritePrivateProfileStringA("New", "Key", "two\nlines", path.c_str()), 0);
  EXPECT_EQ(deadlines_.GetLastError(), kErrorInvalidParameter);
  // Bytes keeps the NULs inside the literal; a string built from a plain char pointer would end
  // after "A=1" and lose the second line.
  const std::string lines = Bytes("A=1\0B=2\0\0");
  EXPECT_EQ(deadlines_.WritePrivateProfileSectionA("List", lines.c_str(), path.c_str()), 1);
  deadlines_.BeginBatch(path.c_str());
  EXPECT_EQ(deadlines_.WritePrivateProfileStringA("New", "Key", "batched", path.c_str()), 1);
  // Read while the batch is still open: a batch's own writes must be visible to its reads before
  // EndBatch.
  EXPECT_EQ(test_support::GetString(deadlines_, path, "New", "Key"), "batched");
  EXPECT_EQ(deadlines_.EndBatch(), 1);
  // Asked of the file store directly, past the deadline store, to show that the write was really
  // passed on.
  EXPECT_EQ(test_support::GetString(files_, path, "New", "Key"), "batched");
  EXPECT_EQ(test_support::GetString(files_, path, "List", "B"), "2");
  // A folder that does not exist: the store's own reason.
  const std::string nowhere = Path("gone/VLM.INI");
  // The deadline store must report the cause the file store found, not a timeout, as the call did
  // come back.
  EXPECT_EQ(deadlines_.WritePrivateProfileStringA("S", "K", "v", nowhere.c_str()), 0);
  EXPECT_EQ(deadlines_.GetLastError(), kErrorPathNotFound);
}

TEST_F(DeadlineStoreTest, AHungReadGivesItsDefaultAtItsDeadlineAndTheStoreGivesUp) {
  const std::string path = Path();
  gated_.Close();
  std::string buffer(64, '\x7f');
  const auto start = Clock::now();
  const DWORD count = deadlines_.GetPrivateProfileStringA("Tools", "Editor", "dflt", buffer.data(),
                                                          64, path.c_str());
  EXPECT_LT(Clock::now() - start, kRead + kMargin);
  // The count is 4, so the five bytes compared are "dflt" and its NUL.
  EXPECT_EQ(buffer.substr(0, count + 1), Bytes("dflt\0"));
  EXPECT_TRUE(deadlines_.FileTimedOut(path.c_str()));

  // Given up: every later call answers at once, as for a missing file, and none reaches the
  // store that holds the first.
  const std::string lines = Bytes("A=1\0\0");
  const struct {
    const char* name;
    std::function<bool()> answered;
    // kErrorSuccess here means that the last error is not checked: the loop below compares it only
    // for the entries that must fail with a timeout.
    DWORD error;
  } after[] = {
      {"a value",
       [&] { return test_support::GetString(deadlines_, path, "Tools", "Editor") == "<none>"; },
       kErrorSuccess},
      {"an integer",
       [&] { return deadlines_.GetPrivateProfileIntA("Tools", "Count", 5, path.c_str()) == 5u; },
       kErrorSuccess},
      {"the section names",
       [&] {
         std::string names(8, '\x7f');
         // The empty list writes one NUL and leaves the next byte at 7F.
         return deadlines_.GetPrivateProfileSectionNamesA(names.data(), 8, path.c_str()) == 0 &&
                names.substr(0, 2) == Bytes("\0\x7f");
       },
       kErrorSuccess},
      {"a read batch, not to be read again",
       [&] {
         deadlines_.BeginReadBatch(path.c_str());
         return deadlines_.EndReadBatch() == 1;
       },
       kErrorSuccess},
      {"a write",
       [&] { return deadlines_.WritePrivateProfileStringA("S", "K", "v", path.c_str()) == 0; },
       kErrorSemTimeout},
      {"a section written",
       [&] {
         return deadlines_.WritePrivateProfileSectionA("S", lines.c_str(), path.c_str()) == 0;
       },
       kErrorSemTimeout},
      {"a batch",
       [&] {
         deadlines_.BeginBatch(path.c_str());
         return deadlines_.EndBatch() == 0;
       },
       kErrorSemTimeout},
      {"work on the folder", [&] { return !deadlines_.RunFileWork([] {}); }, kErrorSemTimeout},
  };
  for (const auto& call : after) {
    // The clock restarts for each entry, so a call that waits is reported under its own name.
    const auto asked = Clock::now();
    EXPECT_TRUE(call.answered()) << call.name;
    EXPECT_LT(Clock::now() - asked, kMargin) << call.name;
    if (call.error != kErrorSuccess) {
      EXPECT_EQ(deadlines_.GetLastError(), call.error) << call.name;
    }
  }
  // Only the first read got into the gated store; a second entry would mean that a later call was
  // sent after the hung one.
  EXPECT_EQ(gated_.Entered(), 1);

  // The abandoned call ends once the server answers again, into a buffer of its own.
  gated_.Open();
  // The late call must have ended before the buffer and the file are looked at, or the checks
  // could pass simply by running too early.
  ASSERT_TRUE(deadlines_.WaitForAbandonedCall(std::chrono::seconds(30)));
  EXPECT_EQ(buffer.substr(0, count + 1), Bytes("dflt\0"));
  EXPECT_EQ(test::ReadFileBytes(dir_ / "VLM.INI"), kIni) << "nothing was written";
}

TEST_F(DeadlineStoreTest, ABatchHasOneDeadlineForAllItsCalls) {
  const std::string path = Path();
  // Each call well within a write's deadline, the batch's calls together past it.
  gated_.SetDelay(kWrite / 4);
  for (const char* key : {"A", "B"}) {
    EXPECT_EQ(deadlines_.WritePrivateProfileStringA("Alone", key, "1", path.c_str()), 1) << key;
  }
  // Taken after the two separate writes, so that only the batch could make the file differ.
  const std::string before = test::ReadFileBytes(dir_ / "VLM.INI");
  const auto start = Clock::now();
  deadlines_.BeginBatch(path.c_str());
  for (const char* key : {"A", "B", "C", "D", "E", "F"}) {
    // Results are not checked here, since the deadline may pass at any point among these calls;
    // the verdict that counts is EndBatch's.
    deadlines_.WritePrivateProfileStringA("Batch", key, "1", path.c_str());
  }
  EXPECT_EQ(deadlines_.EndBatch(), 0);
  EXPECT_EQ(deadlines_.GetLastError(), kErrorSemTimeout);
  EXPECT_LT(Clock::now() - start, kWrite + kMargin);
  // The delay is dropped before the wait, so that what remains of the abandoned batch need not be
  // slowed further.
  gated_.SetDelay(milliseconds(0));
  gated_.Open();
  ASSERT_TRUE(deadlines_.WaitForAbandonedCall(std::chrono::seconds(30)));
  EXPECT_EQ(test::ReadFileBytes(dir_ / "VLM.INI"), before) << "the batch never reached the file";
}

TEST_F(DeadlineStoreTest, FolderWorkPastItsDeadlineMakesTheStoreGiveUp) {
  // The work outlives RunFileWork, which returns at the deadline while the work still waits. It
  // therefore holds its own shared copies of the promises and the future rather than references to
  // this test's locals.
  auto release = std::make_shared<std::promise<void>>();
  auto left = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  std::future<void> ended = left->get_future();
  const auto start = Clock::now();
  EXPECT_FALSE(deadlines_.RunFileWork([released, left] {
    released.wait();
    left->set_value();
  }));
  EXPECT_LT(Clock::now() - start, kRead + kMargin);
  EXPECT_TRUE(deadlines_.FileTimedOut(Path().c_str()));
  EXPECT_EQ(test_support::GetString(deadlines_, Path(), "Tools", "Editor"), "<none>");
  // Must come before both waits: the work blocks on this promise, not on the gate, so opening the
  // gate in the destructor would not let it out.
  release->set_value();
  EXPECT_EQ(ended.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_TRUE(deadlines_.WaitForAbandonedCall(std::chrono::seconds(30)));
}

}  // namespace
}  // namespace velmora::platform::posix
