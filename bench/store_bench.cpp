// Timings of the posix profile store: the reads of one keystroke with and without the cache
// beside their floor, the commit of a full history in one batch beside a plain write, cold reads;
// the keystroke and the commit also through the deadline store, as the program makes them.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/codepage/IconvCodePage.h"
#include "platform/posix/store/DeadlineProfileStore.h"
#include "platform/posix/store/PosixProfileStore.h"

namespace {

using velmora::platform::DWORD;
using velmora::platform::ProfileStore;
using velmora::platform::posix::DeadlineProfileStore;
using velmora::platform::posix::IconvCodePage;
using velmora::platform::posix::PosixProfileStore;

constexpr DWORD kBuffer = 32767;
constexpr int kSections = 2000;
constexpr int kHistory = 95;  // with the 5 options, 100 entries a section
constexpr int kBigHistory = 32767;
constexpr const char* kOptions[] = {"MaxRecentFiles", "ShortFileName", "UseCommand", "AutoClose",
                                    "WindowSize"};

// Texts built by appending (GCC 12 warns falsely on some chains of string +).
std::string Join(std::initializer_list<std::string_view> pieces) {
  std::string out;
  for (std::string_view piece : pieces) out.append(piece);
  return out;
}

std::string SectionName(int i) {
  return Join({"C:\\Program Files\\Tool", std::to_string(i), "\\tool", std::to_string(i), ".exe"});
}

std::string HistoryValue(int generation, int i) {
  return Join({"D:\\Documents\\Projects\\Project", std::to_string((i + generation) % 977),
               "\\Report ", std::to_string(i + generation), ".txt"});
}

// The benchmark folder: on the disk that holds /tmp unless VELMORA_BENCH_DIR names another.
const std::filesystem::path& Folder() {
  static const std::filesystem::path folder = [] {
    const char* base = std::getenv("VELMORA_BENCH_DIR");
    std::string pattern = std::string(base ? base : "/tmp") + "/velmora-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return std::filesystem::path(pattern);
  }();
  return folder;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// 2,000 program sections of 100 entries each.
const std::string& LargeFile() {
  static const std::string path = [] {
    std::string text;
    for (int s = 0; s < kSections; ++s) {
      text += Join({"[", SectionName(s), "]\r\n"});
      for (int i = 0; i < kHistory; ++i) {
        text += Join({"FileNames", std::to_string(i), "=", HistoryValue(s, i), "\r\n"});
      }
      for (const char* option : kOptions) text += Join({option, "=1\r\n"});
    }
    std::string file = (Folder() / "large.ini").string();
    WriteFile(file, text);
    return file;
  }();
  return path;
}

// One keystroke in the program box: the program's history and options, as cIni reads them.
void KeystrokeReads(ProfileStore& store, const std::string& path, std::vector<char>& buffer,
                    benchmark::State& state) {
  const std::string section = SectionName(kSections / 2);
  for (int i = 0; i < kHistory; ++i) {
    std::memset(buffer.data(), 0, kBuffer);
    std::string key = "FileNames" + std::to_string(i);
    benchmark::DoNotOptimize(store.GetPrivateProfileStringA(section.c_str(), key.c_str(), "",
                                                            buffer.data(), kBuffer, path.c_str()));
  }
  for (int i = 0; i < 5; ++i) {
    std::memset(buffer.data(), 0, kBuffer);
    std::string key = "FileNames" + std::to_string(kHistory + i);
    benchmark::DoNotOptimize(store.GetPrivateProfileStringA(section.c_str(), key.c_str(), "",
                                                            buffer.data(), kBuffer, path.c_str()));
  }
  for (const char* option : kOptions) {
    std::memset(buffer.data(), 0, kBuffer);
    benchmark::DoNotOptimize(store.GetPrivateProfileIntA(section.c_str(), option, 0, path.c_str()));
  }
  benchmark::ClobberMemory();
  state.counters["calls"] = kHistory + 5 + 5;
}

void BM_KeystrokeCached(benchmark::State& state) {
  IconvCodePage codePage(932);
  PosixProfileStore store(codePage);
  std::vector<char> buffer(kBuffer);
  const std::string& path = LargeFile();
  KeystrokeReads(store, path, buffer, state);  // the first read parses the file
  for (auto _ : state) KeystrokeReads(store, path, buffer, state);
}

// The same through the deadline store, as the program makes them: each call handed to its thread.
void BM_KeystrokeCachedWithDeadlines(benchmark::State& state) {
  IconvCodePage codePage(932);
  PosixProfileStore files(codePage);
  DeadlineProfileStore store(files, codePage);
  std::vector<char> buffer(kBuffer);
  const std::string& path = LargeFile();
  KeystrokeReads(store, path, buffer, state);
  for (auto _ : state) KeystrokeReads(store, path, buffer, state);
}

void BM_KeystrokeUncached(benchmark::State& state) {
  IconvCodePage codePage(932);
  PosixProfileStore store(codePage);
  store.SetCacheEnabled(false);
  std::vector<char> buffer(kBuffer);
  const std::string& path = LargeFile();
  for (auto _ : state) KeystrokeReads(store, path, buffer, state);
}

// What no store can beat: a stat and a filled buffer per call.
void BM_KeystrokeFloor(benchmark::State& state) {
  std::vector<char> buffer(kBuffer);
  const std::string& path = LargeFile();
  for (auto _ : state) {
    for (int i = 0; i < kHistory + 10; ++i) {
      std::memset(buffer.data(), 0, kBuffer);
      struct stat st;
      benchmark::DoNotOptimize(::stat(path.c_str(), &st));
      benchmark::DoNotOptimize(buffer.data());
    }
    benchmark::ClobberMemory();
  }
}

// The history file, holding generation g of a 32,767-entry history.
std::string HistoryFile(const std::string& name, int generation) {
  std::string text = "[Other]\r\nKey=1\r\n[C:\\Tools\\editor.exe]\r\n";
  for (int i = 0; i < kBigHistory; ++i) {
    text += Join({"FileNames", std::to_string(i), "=", HistoryValue(generation, i), "\r\n"});
  }
  for (const char* option : kOptions) {
    text += Join({option, "=", std::to_string(generation % 2), "\r\n"});
  }
  std::string path = (Folder() / name).string();
  WriteFile(path, text);
  return text;
}

void CommitHistoryBatches(ProfileStore& store, benchmark::State& state) {
  HistoryFile("history.ini", 0);
  std::string path = (Folder() / "history.ini").string();
  const char* section = "C:\\Tools\\editor.exe";
  std::vector<std::string> keys;
  for (int i = 0; i < kBigHistory; ++i) keys.push_back("FileNames" + std::to_string(i));
  // Two generations of values, prepared outside the timing, written in turn.
  std::vector<std::string> values[2];
  for (int g = 0; g < 2; ++g) {
    for (int i = 0; i < kBigHistory; ++i) values[g].push_back(HistoryValue(g + 1, i));
  }
  int generation = 0;
  for (auto _ : state) {
    ++generation;
    const std::vector<std::string>& next = values[generation % 2];
    const char* flag = generation % 2 == 0 ? "0" : "1";
    store.BeginBatch(path.c_str());
    for (int i = 0; i < kBigHistory; ++i) {
      store.WritePrivateProfileStringA(section, keys[i].c_str(), next[i].c_str(), path.c_str());
    }
    for (const char* option : kOptions) {
      store.WritePrivateProfileStringA(section, option, flag, path.c_str());
    }
    if (store.EndBatch() != 1) state.SkipWithError("commit failed");
  }
}

void BM_CommitHistoryBatch(benchmark::State& state) {
  IconvCodePage codePage(932);
  PosixProfileStore store(codePage);
  CommitHistoryBatches(store, state);
}

void BM_CommitHistoryBatchWithDeadlines(benchmark::State& state) {
  IconvCodePage codePage(932);
  PosixProfileStore files(codePage);
  DeadlineProfileStore store(files, codePage);
  CommitHistoryBatches(store, state);
}

// The same with every write crossing to the worker on its own, as before batches held them.
void BM_CommitHistoryBatchWithDeadlinesPerCall(benchmark::State& state) {
  IconvCodePage codePage(932);
  PosixProfileStore files(codePage);
  DeadlineProfileStore store(files, codePage);
  store.SetBatchHandOver(false);
  CommitHistoryBatches(store, state);
}

// The OK of a program whose section holds that many history keys: one batch that reads them
// all, writes four fifths anew and deletes the fifth behind them, as the launcher does when the
// history is cut. The cost per key stays the same from 10,000 to 40,000 keys.
void BM_BigSectionOk(benchmark::State& state) {
  const int keys = static_cast<int>(state.range(0));
  const int kept = keys / 5 * 4;
  IconvCodePage codePage(932);
  PosixProfileStore store(codePage);
  const std::string path = (Folder() / ("big-" + std::to_string(keys) + ".ini")).string();
  const char* section = "C:\\Tools\\editor.exe";
  std::string text = "[Other]\r\nKey=1\r\n[C:\\Tools\\editor.exe]\r\n";
  std::vector<std::string> names;
  std::vector<std::string> values;
  for (int i = 0; i < keys; ++i) {
    names.push_back("FileNames" + std::to_string(i));
    values.push_back(HistoryValue(1, i));
  }
  std::vector<char> buffer(kBuffer);
  for (auto _ : state) {
    state.PauseTiming();
    text.resize(text.find("exe]\r\n") + 7);
    for (int i = 0; i < keys; ++i) text += Join({names[i], "=", HistoryValue(0, i), "\r\n"});
    WriteFile(path, text);
    state.ResumeTiming();
    store.BeginBatch(path.c_str());
    for (int i = 0; i < keys; ++i) {
      store.GetPrivateProfileStringA(section, names[i].c_str(), "", buffer.data(), kBuffer,
                                     path.c_str());
    }
    for (int i = 0; i < kept; ++i) {
      store.WritePrivateProfileStringA(section, names[i].c_str(), values[i].c_str(), path.c_str());
    }
    for (int i = kept; i < keys; ++i) {
      if (store.GetPrivateProfileStringA(section, names[i].c_str(), "", buffer.data(), kBuffer,
                                         path.c_str()) == 0) {
        break;
      }
      store.WritePrivateProfileStringA(section, names[i].c_str(), nullptr, path.c_str());
    }
    if (store.EndBatch() != 1) state.SkipWithError("commit failed");
  }
  state.counters["keys"] = keys;
  state.counters["ns_per_key"] =
      benchmark::Counter(static_cast<double>(keys), benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

// The same final file written the way the store writes it, without the store: a temporary file,
// fsync, rename, fsync of the folder.
void BM_PlainDurableWrite(benchmark::State& state) {
  std::string text = HistoryFile("plain.ini", 1);
  std::string path = (Folder() / "plain.ini").string();
  std::string temp = path + ".tmp";
  for (auto _ : state) {
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    benchmark::DoNotOptimize(::write(fd, text.data(), text.size()));
    ::fsync(fd);
    ::close(fd);
    ::rename(temp.c_str(), path.c_str());
    int folder = ::open(Folder().c_str(), O_RDONLY | O_DIRECTORY);
    ::fsync(folder);
    ::close(folder);
  }
}

// The same file written with no care for crashes: open, write, close.
void BM_PlainWriteNoSync(benchmark::State& state) {
  std::string text = HistoryFile("bare.ini", 1);
  std::string path = (Folder() / "bare.ini").string();
  for (auto _ : state) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    benchmark::DoNotOptimize(::write(fd, text.data(), text.size()));
    ::close(fd);
  }
}

// A fresh store's first read: the whole file read and parsed.
void BM_ColdRead(benchmark::State& state, bool history) {
  IconvCodePage codePage(932);
  std::string path = history ? (Folder() / "cold.ini").string() : LargeFile();
  if (history) HistoryFile("cold.ini", 3);
  const char* section = history ? "C:\\Tools\\editor.exe" : "C:\\Program Files\\Tool7\\tool7.exe";
  std::vector<char> buffer(kBuffer);
  for (auto _ : state) {
    PosixProfileStore store(codePage);
    benchmark::DoNotOptimize(store.GetPrivateProfileStringA(section, "FileNames0", "",
                                                            buffer.data(), kBuffer, path.c_str()));
  }
}

BENCHMARK(BM_KeystrokeFloor)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_KeystrokeCached)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_KeystrokeCachedWithDeadlines)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_KeystrokeUncached)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(3);
BENCHMARK(BM_CommitHistoryBatch)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(5);
BENCHMARK(BM_CommitHistoryBatchWithDeadlines)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(5);
BENCHMARK(BM_CommitHistoryBatchWithDeadlinesPerCall)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(5);
BENCHMARK(BM_PlainDurableWrite)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(5);
BENCHMARK(BM_BigSectionOk)
    ->Arg(10000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(5);
BENCHMARK(BM_PlainWriteNoSync)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(5);
BENCHMARK_CAPTURE(BM_ColdRead, large_2000x100, false)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5);
BENCHMARK_CAPTURE(BM_ColdRead, history_32767, true)->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(Folder());
  return 0;
}
