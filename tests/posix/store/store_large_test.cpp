// Files too large to be read whole: scanned a region at a time through a buffer (in parts, by
// several threads), their sections read when needed and copied file to file at a commit. Every
// answer and every byte written is the same as for the file read whole, whatever falls on a
// region's edge (a header, a CR LF, a first line, a line longer than the buffer).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "StoreTestSupport.h"
#include "fakes/FakeCodePage.h"
#include "platform/posix/codepage/IconvCodePage.h"
#include "platform/posix/store/PosixProfileStore.h"
#include "support/TempDir.h"

namespace velmora::platform::posix {
namespace {

using test::ReadFileBytes;
using test::WriteFileBytes;
using test_support::Bytes;
using test_support::Dump;

// Random files from pieces that matter to the scan: breaks of every kind, brackets, NULs,
// Shift-JIS characters whose trail bytes look like syntax, blanks.
std::string RandomFile(std::mt19937& random, size_t pieces) {
  const std::string parts[] = {"[S]",
                               "[s]",
                               "[T]",
                               " [U] ",
                               Bytes("[A\0B]"),
                               "[",
                               "]",
                               "K=v",
                               "k = w",
                               "=x",
                               "noeq",
                               ";c",
                               "\r\n",
                               "\r\n",
                               "\n",
                               "\r",
                               "\r\n\r\n",
                               std::string(1, '\0'),
                               "  ",
                               "\x95\x5C",
                               "\x96\x5D",
                               "x",
                               "CommandLine=\"/bin/tool\" %1",
                               "FileNames0=a",
                               "FileNames1=b"};
  std::string out;
  for (size_t i = 0; i < pieces; ++i) out += parts[random() % std::size(parts)];
  return out;
}

// The same file read whole, in pieces, in pieces and parsed at once, and in pieces with every
// section read through a key index until an edit parses it.
struct Stores {
  Stores(const CodePage& codePage, size_t scanBuffer, size_t workers)
      : whole(codePage), pieces(codePage), eager(codePage), indexed(codePage) {
    pieces.SetFileReading(0, scanBuffer, workers);
    eager.SetFileReading(0, scanBuffer, workers);
    eager.SetEagerParsing(true);
    indexed.SetFileReading(0, scanBuffer, workers, 0);
  }
  PosixProfileStore whole, pieces, eager, indexed;
};

TEST(StoreLargeFiles, ReadInPiecesAnswersAsReadWhole) {
  fakes::FakeCodePage utf8;
  IconvCodePage sjis(932);
  std::mt19937 random(99);
  test::TempDir dir;
  const std::string paths[] = {(dir / "w.ini").string(), (dir / "p.ini").string(),
                               (dir / "e.ini").string(), (dir / "i.ini").string()};
  for (const CodePage* codePage :
       {static_cast<const CodePage*>(&utf8), static_cast<const CodePage*>(&sjis)}) {
    for (int round = 0; round < 150; ++round) {
      const std::string file = RandomFile(random, 5 + random() % 60);
      const size_t buffer = 2 + random() % 24;
      const size_t workers = 1 + random() % 4;  // parts scanned by threads of their own
      for (const std::string& path : paths) WriteFileBytes(path, file);
      Stores stores(*codePage, buffer, workers);
      const std::string label = "round " + std::to_string(round) + ", buffer " +
                                std::to_string(buffer) + ", workers " + std::to_string(workers);
      const std::string expected = Dump(stores.whole, paths[0]);
      ASSERT_EQ(Dump(stores.pieces, paths[1]), expected) << label;
      ASSERT_EQ(Dump(stores.eager, paths[2]), expected) << label;
      ASSERT_EQ(Dump(stores.indexed, paths[3]), expected) << label;
      // The same writes through all three: the same bytes on disk, the same answers.
      const char* sections[] = {"S", "T", "U", "A", "New"};
      const char* keys[] = {"K", "k", "FileNames0", "CommandLine", "Z"};
      for (int step = 0; step < 6; ++step) {
        const char* section = sections[random() % std::size(sections)];
        const char* key = keys[random() % std::size(keys)];
        const std::string value = "v" + std::to_string(random() % 100);
        const int op = static_cast<int>(random() % 4);
        PosixProfileStore* all[] = {&stores.whole, &stores.pieces, &stores.eager, &stores.indexed};
        for (int s = 0; s < 4; ++s) {
          const char* path = paths[s].c_str();
          switch (op) {
            case 0:
              all[s]->WritePrivateProfileStringA(section, key, value.c_str(), path);
              break;
            case 1:
              all[s]->WritePrivateProfileStringA(section, key, nullptr, path);
              break;
            case 2:
              all[s]->WritePrivateProfileStringA(section, nullptr, nullptr, path);
              break;
            default:
              all[s]->WritePrivateProfileSectionA(section, Bytes("A=1\0B=2\0\0").data(), path);
              break;
          }
        }
        const std::string written = ReadFileBytes(paths[0]);
        ASSERT_EQ(ReadFileBytes(paths[1]), written) << label << ", step " << step;
        ASSERT_EQ(ReadFileBytes(paths[2]), written) << label << ", step " << step;
        ASSERT_EQ(ReadFileBytes(paths[3]), written) << label << ", step " << step;
        const std::string answers = Dump(stores.whole, paths[0]);
        ASSERT_EQ(Dump(stores.pieces, paths[1]), answers) << label << ", step " << step;
        ASSERT_EQ(Dump(stores.eager, paths[2]), answers) << label << ", step " << step;
        ASSERT_EQ(Dump(stores.indexed, paths[3]), answers) << label << ", step " << step;
        PosixProfileStore fresh(*codePage);
        ASSERT_EQ(Dump(fresh, paths[0]), answers) << label << ", step " << step;
      }
    }
  }
}

// Lines far longer than the scan's buffer: one that is no header is passed over to its break
// (never held whole), a header, or blanks that may lead to one, is held whole. Either way every
// answer and every byte written is that of the file read whole, long lines kept as they were.
TEST(StoreLargeFiles, LinesLongerThanTheBufferReadAsReadWhole) {
  const std::string x(3000, 'x');
  const std::string blanks(2000, ' ');
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"a long value", "[S]\r\nK=1\r\nL=" + x + "\r\n[T]\r\nK=2\r\n"},
      {"a long first line", "[S]\r\nL=" + x + "\r\nK=1\r\n[T]\r\nK=2\r\n"},
      {"headers inside a long line", "[S]\nL=" + x + "\n[T]" + x + "[U]\n[V]\nK=3\n"},
      {"a long comment before the first header", ";" + x + "\r[S]\rK=1\r"},
      {"a long header", "[S" + x + "]\r\nK=1\r\n[T]\r\nK=2\r\n"},
      {"blanks before a header", blanks + "[S]\r\nK=1\r\n" + blanks + "x\r\n[T]\r\nK=2"},
      {"long lines back to back", "[S]\r\n" + x + "\r\n" + x + "\r" + x + "\n\r\n[T]\r\nK=2"},
      {"a long last line without its break", "[S]\r\nK=1\r\n[T]\r\nL=" + x},
  };
  test::TempDir dir;
  fakes::FakeCodePage utf8;
  const std::string whole = (dir / "whole.ini").string();
  const std::string pieces = (dir / "pieces.ini").string();
  for (const Case& c : cases) {
    for (size_t buffer : {16, 700, 1000, 2999, 3001}) {
      for (size_t workers : {1, 3}) {
        const std::string label = std::string(c.name) + ", buffer " + std::to_string(buffer) +
                                  ", workers " + std::to_string(workers);
        WriteFileBytes(whole, c.text);
        WriteFileBytes(pieces, c.text);
        PosixProfileStore wholeStore(utf8);
        PosixProfileStore piecesStore(utf8);
        piecesStore.SetFileReading(0, buffer, workers);
        ASSERT_EQ(Dump(piecesStore, pieces), Dump(wholeStore, whole)) << label;
        for (PosixProfileStore* store : {&wholeStore, &piecesStore}) {
          const char* path = store == &wholeStore ? whole.c_str() : pieces.c_str();
          ASSERT_EQ(store->WritePrivateProfileStringA("T", "K", "9", path), 1) << label;
          ASSERT_EQ(store->WritePrivateProfileStringA("S", "New", "1", path), 1) << label;
        }
        const std::string written = ReadFileBytes(pieces);
        ASSERT_EQ(written, ReadFileBytes(whole)) << label;
        EXPECT_NE(written.find(c.text.find(x) != std::string::npos ? x : blanks), std::string::npos)
            << label;
        PosixProfileStore fresh(utf8);
        fresh.SetFileReading(0, buffer, workers);
        ASSERT_EQ(Dump(fresh, pieces), Dump(piecesStore, pieces)) << label;
      }
    }
  }
}

// A header that ends one part of the scan has its first line at the start of the next part; the
// first line of the file (a key before any header) must not pass for it.
TEST(StoreLargeFiles, AHeaderAtTheEndOfAPartGetsTheNextPartsFirstLine) {
  test::TempDir dir;
  fakes::FakeCodePage utf8;
  const std::string path = (dir / "t.ini").string();
  // 242 bytes: two parts cut at the first line start from byte 121, which lies inside "[S]".
  const std::string prefix = "K=wrong\r\n[A]\r\nF=" + std::string(101, 'x') + "\r\n";
  const std::string text =
      prefix + "[S]\r\n" + "K=right\r\n[B]\r\nG=" + std::string(100, 'y') + "\r\n";
  ASSERT_EQ(text.size(), 242u);
  ASSERT_EQ(prefix.size(), 119u);
  WriteFileBytes(path, text);
  PosixProfileStore store(utf8);
  store.SetFileReading(0, 16, 2);
  EXPECT_EQ(test_support::GetString(store, path, "S", "K"), "right");
  EXPECT_EQ(test_support::GetString(store, path, "B", "G"), std::string(100, 'y'));
}

// The image kept after a write that changed nothing reads through a descriptor of its own: one
// that shared the locked descriptor would keep the file locked, and the next write would wait
// for a lock that nobody gives back.
TEST(StoreLargeFiles, AnImageKeptAfterAWriteHoldsNoLock) {
  test::TempDir dir;
  fakes::FakeCodePage utf8;
  const std::string path = (dir / "t.ini").string();
  WriteFileBytes(path, "[S]\r\nK=1\r\n");
  PosixProfileStore store(utf8);
  store.SetFileReading(0, 4);
  store.SetLockTimeout(std::chrono::milliseconds(200));
  EXPECT_EQ(store.WritePrivateProfileStringA("S", "Missing", nullptr, path.c_str()), 1);
  EXPECT_EQ(store.WritePrivateProfileStringA("S", "K", "2", path.c_str()), 1);
  EXPECT_EQ(store.GetLastError(), kErrorSuccess);
  PosixProfileStore other(utf8);
  other.SetLockTimeout(std::chrono::milliseconds(200));
  EXPECT_EQ(other.WritePrivateProfileStringA("S", "K", "3", path.c_str()), 1);
  EXPECT_EQ(ReadFileBytes(path), "[S]\r\nK=3\r\n");
}

// A file above the size that is read whole, with the default buffer of 1 MiB: the first read
// ends between the CR and the LF that end a header, so its first line is in the next, and a
// line of 1.5 MiB makes the buffer grow.
TEST(StoreLargeFiles, AFileOfMegabytesWithEverythingOnTheEdges) {
  test::TempDir dir;
  fakes::FakeCodePage utf8;
  const size_t mebibyte = size_t{1} << 20;
  std::string text = "[First]\r\nK=1\r\n";
  // "[Edge]" fills the 6 bytes before the CR at the last byte of the first MiB.
  std::string filler = "F=" + std::string(mebibyte - text.size() - 7 - 2 - 2, 'f') + "\r\n";
  text += filler;
  text += "[Edge]\r\nCommandLine=edge\r\nA=1\r\n";
  text += "[Long]\r\nL=" + std::string(mebibyte + mebibyte / 2, 'l') + "\r\nAfter=1\r\n";
  ASSERT_EQ(text.find("[Edge]\r\n"), mebibyte - 7);
  for (int i = 0; i < 100000; ++i) text += "[P" + std::to_string(i) + "]\r\nCommandLine=p\r\n";
  text += "[Last]\r\nEnd=1";  // no break at the end
  ASSERT_GT(text.size(), size_t{4} << 20);
  const std::string path = (dir / "big.ini").string();
  const std::string copy = (dir / "copy.ini").string();
  WriteFileBytes(path, text);
  WriteFileBytes(copy, text);
  PosixProfileStore pieces(utf8);  // the default reading: this file is read in pieces
  PosixProfileStore whole(utf8);
  whole.SetFileReading(SIZE_MAX, mebibyte);
  ASSERT_EQ(Dump(pieces, path), Dump(whole, copy));
  EXPECT_EQ(test_support::GetString(pieces, path, "Edge", "CommandLine"), "edge");
  EXPECT_EQ(test_support::GetString(pieces, path, "Long", "After"), "1");
  EXPECT_EQ(test_support::GetString(pieces, path, "P99999", "CommandLine"), "p");
  // A batch that moves a section to the end and writes others: the same bytes as through the
  // whole file, and the untouched parts as they were.
  for (auto [store, file] : {std::pair{&pieces, &path}, std::pair{&whole, &copy}}) {
    store->BeginBatch(file->c_str());
    store->WritePrivateProfileStringA("Edge", nullptr, nullptr, file->c_str());
    store->WritePrivateProfileSectionA("Edge", Bytes("CommandLine=moved\0A=2\0\0").data(),
                                       file->c_str());
    store->WritePrivateProfileStringA("Last", "End", "2", file->c_str());
    store->WritePrivateProfileStringA("P5", "CommandLine", "q", file->c_str());
    ASSERT_EQ(store->EndBatch(), 1);
  }
  const std::string written = ReadFileBytes(path);
  EXPECT_EQ(written, ReadFileBytes(copy));
  EXPECT_NE(written.find(filler), std::string::npos);
  EXPECT_TRUE(written.ends_with("[Edge]\r\nCommandLine=moved\r\nA=2\r\n"));
  PosixProfileStore fresh(utf8);
  EXPECT_EQ(Dump(fresh, path), Dump(pieces, path));
  EXPECT_EQ(test_support::GetString(fresh, path, "Last", "End"), "2");
}

}  // namespace
}  // namespace velmora::platform::posix
