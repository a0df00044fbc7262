// A resident velmora gives back the pages of the font files it read between dialogs: the pages
// of read-only font mappings only, and the bytes read again are the file's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/qt/QtResident.h"

namespace velmora::platform::qt {
namespace {

// Sixteen pages in each fixture file. Five files of the first test count as fonts, so the release
// must give back at least 5 * 16 pages.
constexpr size_t kPages = 16;

// Resident kilobytes of the mapping that holds address, from /proc/self/smaps (-1: none).
long ResidentKilobytes(const void* address) {
  const auto at = reinterpret_cast<uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    std::istringstream fields(line);
    std::string first;
    fields >> first;
    if (first.empty()) continue;
    // In smaps each mapping starts with a "start-end" header line in hex, followed by fields such
    // as "Rss:". Only a field's name ends in a colon, so the last character of the first word
    // tells the two apart.
    if (first.back() != ':') {
      const size_t dash = first.find('-');
      if (dash == std::string::npos) continue;
      const uintptr_t start = std::stoull(first.substr(0, dash), nullptr, 16);
      const uintptr_t end = std::stoull(first.substr(dash + 1), nullptr, 16);
      // The end address is the first one past the mapping. The flag holds until the next header,
      // so the Rss line read later belongs to this mapping.
      inside = start <= at && at < end;
    } else if (inside && first == "Rss:") {
      long kilobytes = -1;
      fields >> kilobytes;
      return kilobytes;
    }
  }
  // No mapping holds the address. This differs from 0, which means mapped with no page in memory.
  return -1;
}

class FontPages : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = std::string(::testing::TempDir()) + "velmora-fontpages.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    pageSize_ = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  }
  // The order matters: rmdir removes only an empty folder, so each file is unlinked first.
  void TearDown() override {
    for (const Mapped& mapped : mapped_) ::munmap(mapped.data, mapped.size);
    for (const std::string& file : files_) ::unlink(file.c_str());
    ::rmdir(folder_.c_str());
  }

  struct Mapped {
    unsigned char* data = nullptr;
    size_t size = 0;
  };

  // The byte the fixture files hold at offset.
  static unsigned char ByteAt(size_t offset) { return static_cast<unsigned char>(offset * 7 + 3); }

  // A file of kPages pages under name, mapped private with prot, every page read.
  Mapped MapFile(const std::string& name, int prot) {
    const std::string path = folder_ + "/" + name;
    std::vector<unsigned char> bytes(kPages * pageSize_);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = ByteAt(i);
    // The stream is a temporary, closed and flushed at the end of this statement, so the file is
    // complete before it is opened and mapped.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    files_.push_back(path);
    const int fd = ::open(path.c_str(), (prot & PROT_WRITE) ? O_RDWR : O_RDONLY);
    EXPECT_NE(fd, -1) << path;
    void* data = ::mmap(nullptr, bytes.size(), prot, MAP_PRIVATE, fd, 0);
    ::close(fd);
    EXPECT_NE(data, MAP_FAILED) << path;
    Mapped mapped{static_cast<unsigned char*>(data), bytes.size()};
    mapped_.push_back(mapped);
    // One read in each page brings that page into memory. The volatile sum keeps the compiler from
    // dropping the reads.
    volatile unsigned sum = 0;
    for (size_t page = 0; page < kPages; ++page) sum = sum + mapped.data[page * pageSize_];
    return mapped;
  }

  static bool HoldsTheFile(const Mapped& mapped) {
    for (size_t i = 0; i < mapped.size; ++i) {
      if (mapped.data[i] != ByteAt(i)) return false;
    }
    return true;
  }

  std::string folder_;
  size_t pageSize_ = 4096;
  std::vector<std::string> files_;
  std::vector<Mapped> mapped_;
};

TEST_F(FontPages, TheReadPagesOfFontFilesGoAndReadBackAsTheFile) {
  struct Case {
    const char* name;
    bool released;
  };
  const Case cases[] = {
      {"face.ttf", true},     {"collection.ttc", true}, {"FACE.OTF", true},
      {"fonts.otc", true},    {"type1.pfb", true},      {"notes.txt", false},
      {"face.ttf.gz", false}, {"ttf", false},           {"face.ttfx", false},
  };
  std::vector<Mapped> mapped;
  for (const Case& c : cases) {
    mapped.push_back(MapFile(c.name, PROT_READ));
    // The pages must be resident beforehand, or a resident size of 0 afterwards would prove
    // nothing.
    ASSERT_GT(ResidentKilobytes(mapped.back().data), 0) << c.name;
  }
  // A lower bound, since the process may have font files of its own mapped. With pages of 4096
  // bytes it is 5 * 16 * 4096 = 327680 bytes.
  EXPECT_GE(ReleaseFontFilePages(), 5 * kPages * pageSize_);
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Measured before HoldsTheFile, whose reads bring released pages back into memory.
    const long resident = ResidentKilobytes(mapped[i].data);
    if (cases[i].released) {
      EXPECT_EQ(resident, 0) << cases[i].name;
    } else {
      EXPECT_GT(resident, 0) << cases[i].name;
    }
    EXPECT_TRUE(HoldsTheFile(mapped[i])) << cases[i].name;
  }
}

TEST_F(FontPages, AFontMappingWithWrittenPagesKeepsThem) {
  // Written while writable, then made read-only: its written pages are copies of its own.
  Mapped written = MapFile("written.ttf", PROT_READ | PROT_WRITE);
  // Writing to a private mapping gives the page a copy that is not in the file. With pages of 4096
  // bytes the file holds 4096 * 7 + 3 cut to one byte, which is 3, so a dropped copy would read
  // back as 3 and not 0xAB.
  written.data[pageSize_] = 0xAB;
  ASSERT_EQ(::mprotect(written.data, written.size, PROT_READ), 0);
  // Still writable: not a read-only mapping at all.
  Mapped writable = MapFile("writable.ttf", PROT_READ | PROT_WRITE);
  writable.data[0] = 0xCD;

  ReleaseFontFilePages();
  EXPECT_EQ(written.data[pageSize_], 0xAB);
  EXPECT_EQ(writable.data[0], 0xCD);
  EXPECT_GT(ResidentKilobytes(written.data), 0);
}

}  // namespace
}  // namespace velmora::platform::qt
