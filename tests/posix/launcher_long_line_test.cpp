// One OK of the launcher over the real store, as a process of its own with a deadline, on a
// settings file that holds a line far longer than any buffer of the launcher or the store: the
// line is written back byte for byte wherever it stands, and the new history is saved.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "posix/ProgramRun.h"
#include "support/TempDir.h"

namespace velmora::platform::posix {
namespace {

namespace fs = std::filesystem;
using test_support::RunProgram;

constexpr size_t kMiB = size_t{1} << 20;

// A line's bytes that no shift or cut can pass for: blocks of digits and multi-byte UTF-8,
// each block led by its number, never a break, whole characters only.
std::string LongText(size_t size) {
  std::string block;
  for (uint64_t i = 0; block.size() < 4000; ++i) {
    block += std::to_string(i * 2654435761u % 1000003);
    block += (i % 7 == 0) ? "\xE8\xA1\xA8 " : "-";  // 表
  }
  std::string text;
  text.reserve(size);
  for (uint64_t n = 0; text.size() + block.size() + 20 <= size; ++n) {
    text += std::to_string(n);
    text += block;
  }
  text.resize(size, 'x');
  return text;
}

// FNV-1a over 8-byte words, then the bytes left.
uint64_t Hash(std::string_view bytes) {
  uint64_t hash = 14695981039346656037u;
  size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    hash = (hash ^ word) * 1099511628211u;
  }
  for (; i < bytes.size(); ++i)
    hash = (hash ^ static_cast<unsigned char>(bytes[i])) * 1099511628211u;
  return hash;
}

struct Case {
  const char* name;
  size_t length;       // of the long text
  const char* before;  // the file: before, the long text, after
  const char* after;
  const char* lead;  // what stands in front of the long text in the file written
};

// The program started is "ED". Lines the store copies from file to file as they are take the
// largest text; lines the launcher itself reads and writes back (its history, the lines of its
// section when it moves the section to the end) take one of megabytes, past every buffer.
const Case kCases[] = {
    {"a value in another program's section", 300'000'000,
     "[AA]\r\nCommandLine=aa %1\r\nFileNames0=", "\r\n[ED]\r\nFileNames0=old.txt\r\n",
     "[AA]\r\nCommandLine=aa %1\r\nFileNames0="},
    {"a comment in front of the first header", 300'000'000, ";",
     "\r\n[ED]\r\nFileNames0=old.txt\r\n", ";"},
    {"a line without = at the end of the file", 300'000'000,
     "[ED]\r\nFileNames0=old.txt\r\n[ZZ]\r\nCommandLine=zz %1\r\n", "",
     "[ZZ]\r\nCommandLine=zz %1\r\n"},
    {"an entry of the program's history", 3 * kMiB, "[ED]\r\nFileNames0=old.txt\r\nFileNames1=",
     "\r\n[ZZ]\r\nCommandLine=zz %1\r\n", "\r\nFileNames2="},
    {"a key the launcher does not know, in the section it moves", 3 * kMiB,
     "[ED]\r\nFileNames0=old.txt\r\nNote=", "\r\n[ZZ]\r\nCommandLine=zz %1\r\n", "\r\nNote="},
};

TEST(LauncherLongLine, OKWritesBackEveryUntouchedLineWhole) {
  for (const Case& c : kCases) {
    test::TempDir dir;
    const fs::path folder = dir / "cfg";
    fs::create_directory(folder);
    const fs::path file = folder / "VLM.INI";
    uint64_t hash = 0;
    {
      const std::string text = LongText(c.length);
      hash = Hash(text);
      std::ofstream out(file, std::ios::binary);
      out << c.before << text << c.after;
      ASSERT_TRUE(out.good()) << c.name << ": the file could not be written";
    }
    const std::vector<std::string> args = {test::HelperPath("launcher_probe").string(),
                                           folder.string(), "ED %1", "/home/u/new.txt"};
    const auto start = std::chrono::steady_clock::now();
    const auto run = RunProgram(args, std::chrono::seconds(240));
    std::cout << c.name << ": "
              << std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now() - start)
                     .count()
              << " ms\n";
    ASSERT_TRUE(run.finished) << c.name << ": OK hung";
    EXPECT_EQ(run.output, "started=1\nended=1\n") << c.name;
    const std::string written = test::ReadFileBytes(file.string());
    const size_t at = written.find(c.lead);
    ASSERT_NE(at, std::string::npos) << c.name << ": the line is gone";
    const size_t begin = at + std::string_view(c.lead).size();
    ASSERT_LE(begin + c.length, written.size()) << c.name << ": the line was cut";
    EXPECT_EQ(Hash(std::string_view(written).substr(begin, c.length)), hash)
        << c.name << ": the line changed";
    const std::string_view rest = std::string_view(written).substr(begin + c.length);
    EXPECT_TRUE(rest.empty() || rest.starts_with("\r\n")) << c.name << ": the line grew";
    for (const char* line : {"\r\nFileNames0=/home/u/new.txt\r\n", "\r\nFileNames1=old.txt\r\n"}) {
      EXPECT_NE(written.find(line), std::string::npos) << c.name << ": " << line;
    }
  }
}

}  // namespace
}  // namespace velmora::platform::posix
