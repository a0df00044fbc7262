// The deadline store inside batches: reads answered on the caller's thread and writes held for
// one hand-over give the same answers, results and file as the store itself; a read that needs
// the file stops before it and goes to the worker; a file system that hangs while a batch's
// writes are held still ends the batch at its deadline, with nothing written.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/codepage/IconvCodePage.h"
#include "platform/posix/store/DeadlineProfileStore.h"
#include "platform/posix/store/FileAccess.h"
#include "platform/posix/store/PosixProfileStore.h"
#include "posix/store/GatedStore.h"
#include "posix/store/StoreTestSupport.h"
#include "support/TempDir.h"

namespace velmora::platform::posix {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;
using test_support::Bytes;
using test_support::Dump;

constexpr milliseconds kRead{300};
constexpr milliseconds kWrite{500};
constexpr auto kMargin = std::chrono::seconds(5);

// Sections that a small file-reading limit leaves on disk, one of them with a first line that
// the header scan keeps (as start-up reads CommandLine), a Shift-JIS name, an empty section.
std::string SettingsText() {
  std::string text = "; settings\r\n";
  for (int p = 0; p < 12; ++p) {
    text += "[Program" + std::to_string(p) + "]\r\nCommandLine=\"tool" + std::to_string(p) +
            "\" %1\r\n";
    for (int e = 0; e < 6; ++e) {
      text += "FileNames" + std::to_string(e) + "=file-" + std::to_string(p) + "-" +
              std::to_string(e) + ".txt\r\n";
    }
    text += "Count=0x1F\r\nLong=abcdefghijklmnopqrstuvwxyz\r\n";
  }
  text += "[Empty]\r\n[\x93\xfa\x96\x7b]\r\nFileNames0=\x83\x5c.txt\r\n";
  return text;
}

// How the stores read the file: whole, or a section at a time from the disk.
enum class Reading { kWhole, kOnDisk };

void Configure(PosixProfileStore& store, Reading reading) {
  if (reading == Reading::kOnDisk) store.SetFileReading(64, 64, 1, 128);
}

// A buffer that is not all NULs: bytes a function leaves alone must stay as they were.
using Ask = std::function<DWORD(ProfileStore&, char*, const char*)>;
std::string Filled(ProfileStore& store, const Ask& call, const std::string& path) {
  std::string buffer(40, '\x7f');
  const DWORD count = call(store, buffer.data(), path.c_str());
  return std::to_string(count) + ":" + buffer;
}

class DeadlineBatchTest : public ::testing::Test {
 protected:
  DeadlineBatchTest() { test::WriteFileBytes(dir_ / "VLM.INI", SettingsText()); }

  std::string Path(const char* name = "VLM.INI") const { return (dir_ / name).string(); }

  test::TempDir dir_;
  IconvCodePage codePage_{932};
};

TEST_F(DeadlineBatchTest, ReadsInsideAScopeAreTheStoresOwnByteForByte) {
  const std::string path = Path();
  const std::string missing = Path("missing.ini");
  const struct {
    const char* name;
    Reading reading;
    bool writeBatch;
  } cases[] = {
      {"a read batch, the file read whole", Reading::kWhole, false},
      {"a read batch, sections read from the disk", Reading::kOnDisk, false},
      {"a batch, sections read from the disk", Reading::kOnDisk, true},
  };
  const std::vector<Ask> asks = {
      [](ProfileStore& s, char* b, const char* file) {
        return s.GetPrivateProfileStringA("Program3", "Long", "", b, 8, file);
      },
      [](ProfileStore& s, char* b, const char* file) {
        return s.GetPrivateProfileStringA("Program4", nullptr, "", b, 30, file);
      },
      [&](ProfileStore& s, char* b, const char*) {
        return s.GetPrivateProfileSectionNamesA(b, 16, missing.c_str());
      },
      [](ProfileStore& s, char* b, const char* file) {
        return s.GetPrivateProfileSectionA("Program5", b, 40, file);
      },
  };
  // The deadline store's own copy of the file: a batch holds its file's lock.
  const std::string copy = Path("copy.ini");
  test::WriteFileBytes(copy, SettingsText());
  for (const auto& c : cases) {
    PosixProfileStore direct(codePage_);
    PosixProfileStore inner(codePage_);
    Configure(direct, c.reading);
    Configure(inner, c.reading);
    DeadlineProfileStore deadlines(inner, codePage_);
    deadlines.SetDeadlines({kRead, kWrite});
    for (auto [store, file] : {std::pair<ProfileStore*, const std::string*>{&direct, &path},
                               std::pair<ProfileStore*, const std::string*>{&deadlines, &copy}}) {
      if (c.writeBatch) {
        store->BeginBatch(file->c_str());
      } else {
        store->BeginReadBatch(file->c_str());
      }
    }
    // Twice: the first reading of a section looks through its bytes, the second parses it.
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(Dump(deadlines, copy), Dump(direct, path)) << c.name << ", round " << round;
      for (size_t i = 0; i < asks.size(); ++i) {
        EXPECT_EQ(Filled(deadlines, asks[i], copy), Filled(direct, asks[i], path))
            << c.name << ", ask " << i;
      }
    }
    if (c.writeBatch) {
      EXPECT_EQ(deadlines.EndBatch(), direct.EndBatch()) << c.name;
    } else {
      EXPECT_EQ(deadlines.EndReadBatch(), direct.EndReadBatch()) << c.name;
    }
  }
}

TEST_F(DeadlineBatchTest, AReadThatNeedsTheFileStopsBeforeIt) {
  const std::string path = Path();
  PosixProfileStore store(codePage_);
  Configure(store, Reading::kOnDisk);
  auto read = [&](const char* section, const char* key) {
    return test_support::GetString(store, path, section, key);
  };
  auto memoryOnly = [&](const char* section, const char* key) {
    MemoryOnlyCall call;
    return read(section, key);
  };
  // Outside a read batch every read looks at the file first.
  EXPECT_THROW(memoryOnly("Program2", "CommandLine"), NeedsFile);
  store.BeginReadBatch(path.c_str());
  // What the header scan kept answers from memory; a key further in needs the section's bytes.
  EXPECT_EQ(memoryOnly("Program2", "CommandLine"), "\"tool2\" %1");
  EXPECT_THROW(memoryOnly("Program2", "FileNames3"), NeedsFile);
  // The call stopped before changing anything: the same read where files may be used answers,
  // and a section read in full (parsed) answers from memory from then on.
  EXPECT_EQ(read("Program2", "FileNames3"), "file-2-3.txt");
  EXPECT_EQ(read("Program2", "FileNames4"), "file-2-4.txt");
  EXPECT_EQ(memoryOnly("Program2", "FileNames5"), "file-2-5.txt");
  EXPECT_THROW(memoryOnly("Program7", "Nothing"), NeedsFile) << "a key missing from a section";
  EXPECT_EQ(store.EndReadBatch(), 1);
}

// A batch as the launcher's OK makes it, each call's result and reason logged.
std::string RunBatches(ProfileStore& store, const std::string& path, const std::string& other,
                       const std::string& nowhere) {
  std::string log;
  auto note = [&](BOOL result) {
    log += std::to_string(result) + "/" + std::to_string(store.GetLastError()) + " ";
  };
  store.BeginBatch(path.c_str());
  note(store.WritePrivateProfileStringA("Program3", "FileNames0", "first", path.c_str()));
  for (int e = 0; e < 40; ++e) {
    const std::string key = "FileNames" + std::to_string(e);
    const std::string value = "new-" + std::to_string(e) + ".txt";
    note(store.WritePrivateProfileStringA("Program3", key.c_str(), value.c_str(), path.c_str()));
  }
  note(store.WritePrivateProfileStringA("Program3", "Bad", "two\r\nlines", path.c_str()));
  note(store.WritePrivateProfileStringA("Program3", "[Header]", "x", path.c_str()));
  note(store.WritePrivateProfileStringA(nullptr, "Key", "x", path.c_str()));
  note(store.WritePrivateProfileStringA("Program4", "Count", nullptr, path.c_str()));
  note(store.WritePrivateProfileStringA("Program5", nullptr, nullptr, path.c_str()));
  log += test_support::GetString(store, path, "Program3", "FileNames39") + " ";
  log += test_support::GetString(store, path, "Program4", "Count") + " ";
  note(store.WritePrivateProfileStringA("Other", "Key", "apart", other.c_str()));
  const std::string lines = Bytes("A=1\0B=2\0\0");
  note(store.WritePrivateProfileSectionA("Listed", lines.c_str(), path.c_str()));
  note(store.WritePrivateProfileStringA("  Listed ", "C", "3", path.c_str()));
  note(store.WritePrivateProfileStringA("Program3", "MaxRecentFiles", "40", path.c_str()));
  note(store.EndBatch());
  // A batch that cannot begin (its folder is missing): every write gives its reason.
  store.BeginBatch(nowhere.c_str());
  for (const char* key : {"A", "B", "C"}) {
    note(store.WritePrivateProfileStringA("S", key, "v", nowhere.c_str()));
  }
  note(store.EndBatch());
  return log;
}

TEST_F(DeadlineBatchTest, HeldWritesGiveTheStoresResultsAndFile) {
  const struct {
    const char* name;
    bool deadlines;
    bool handOver;
  } cases[] = {
      {"the store itself", false, false},
      {"through the deadline store, writes held", true, true},
      {"through the deadline store, every call on its own", true, false},
  };
  std::string firstLog, firstFile, firstOther;
  for (const auto& c : cases) {
    test::TempDir dir;
    const std::string path = (dir.path() / "VLM.INI").string();
    const std::string other = (dir.path() / "other.ini").string();
    const std::string nowhere = (dir.path() / "gone" / "VLM.INI").string();
    test::WriteFileBytes(path, SettingsText());
    PosixProfileStore files(codePage_);
    Configure(files, Reading::kOnDisk);
    DeadlineProfileStore deadlines(files, codePage_);
    deadlines.SetBatchHandOver(c.handOver);
    ProfileStore& store = c.deadlines ? static_cast<ProfileStore&>(deadlines) : files;
    const std::string log = RunBatches(store, path, other, nowhere);
    const std::string file = test::ReadFileBytes(path);
    const std::string otherFile = test::ReadFileBytes(other);
    EXPECT_NE(file, SettingsText()) << c.name << ": the batch was written";
    if (firstLog.empty()) {
      firstLog = log;
      firstFile = file;
      firstOther = otherFile;
      continue;
    }
    EXPECT_EQ(log, firstLog) << c.name;
    EXPECT_EQ(file, firstFile) << c.name;
    EXPECT_EQ(otherFile, firstOther) << c.name;
  }
}

TEST_F(DeadlineBatchTest, AFileSystemThatHangsWhileWritesAreHeldEndsTheBatchAtItsDeadline) {
  const std::string path = Path();
  PosixProfileStore files(codePage_);
  test::GatedStore gated(files);
  DeadlineProfileStore deadlines(gated, codePage_);
  deadlines.SetDeadlines({kRead, kWrite});
  const std::string before = test::ReadFileBytes(dir_ / "VLM.INI");
  const auto start = Clock::now();
  deadlines.BeginBatch(path.c_str());
  EXPECT_EQ(deadlines.WritePrivateProfileStringA("Program1", "FileNames0", "a", path.c_str()), 1);
  // From here on every call of the store waits, as for a server that stopped answering.
  gated.Close();
  for (int e = 1; e < 2000; ++e) {
    const std::string key = "FileNames" + std::to_string(e);
    EXPECT_EQ(deadlines.WritePrivateProfileStringA("Program1", key.c_str(), "b", path.c_str()), 1)
        << key << " is held, not waited for";
  }
  EXPECT_EQ(deadlines.EndBatch(), 0);
  EXPECT_EQ(deadlines.GetLastError(), kErrorSemTimeout);
  EXPECT_LT(Clock::now() - start, kWrite + kMargin);
  EXPECT_TRUE(deadlines.FileTimedOut(path.c_str()));
  // Given up: a later batch holds nothing and fails at once.
  deadlines.BeginBatch(path.c_str());
  EXPECT_EQ(deadlines.WritePrivateProfileStringA("Program1", "FileNames0", "c", path.c_str()), 0);
  EXPECT_EQ(deadlines.EndBatch(), 0);
  gated.Open();
  ASSERT_TRUE(deadlines.WaitForAbandonedCall(std::chrono::seconds(30)));
  EXPECT_EQ(test::ReadFileBytes(dir_ / "VLM.INI"), before) << "nothing was written";
}

}  // namespace
}  // namespace velmora::platform::posix
