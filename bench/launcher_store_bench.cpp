// The store's part of the launcher's start-up and OK with many programs: list the sections,
// read CommandLine from every one, load one program's history and options; at OK one batch
// that re-reads the history, moves the section to the end, writes it and deletes stale keys.
// Beside them a durable write of the same bytes, and a section of 40,000 keys.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/posix/codepage/IconvCodePage.h"
#include "platform/posix/store/DeadlineProfileStore.h"
#include "platform/posix/store/PosixProfileStore.h"
#include "settings/cIni.h"

namespace {

using velmora::platform::DWORD;
using velmora::platform::posix::DeadlineProfileStore;
using velmora::platform::posix::IconvCodePage;
using velmora::platform::posix::PosixProfileStore;

constexpr DWORD kBuffer = 32767;
constexpr int kHistory = 100;
constexpr const char* kOptions[] = {"MaxRecentFiles", "ShortFileName", "UseCommand", "AutoClose",
                                    "WindowSize"};

const std::filesystem::path& Folder() {
  static const std::filesystem::path folder = [] {
    const char* base = std::getenv("VELMORA_BENCH_DIR");
    std::string pattern = std::string(base ? base : "/tmp") + "/velmora-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return std::filesystem::path(pattern);
  }();
  return folder;
}

std::string Program(int p) {
  return "/opt/programs/tools/launcher-bench/program-" + std::to_string(p) + "/bin/tool";
}

std::string HistoryEntry(int p, int e, int round) {
  return "/home/user/documents/project-" + std::to_string(p) + "/file-" +
         std::to_string(e + round) + ".txt";
}

// A settings file of that many programs as the launcher writes it: CommandLine first, a
// history of 100, the five options. 10,000 programs make about 59 MB.
std::string SettingsText(int programs) {
  std::string text;
  for (int p = 0; p < programs; ++p) {
    text += "[" + Program(p) + "]\r\nCommandLine=\"" + Program(p) + "\" --open %1\r\n";
    for (int e = 0; e < kHistory; ++e) {
      text += "FileNames" + std::to_string(e) + "=" + HistoryEntry(p, e, 0) + "\r\n";
    }
    text +=
        "MaxRecentFiles=100\r\nShortFileName=0\r\nUseCommand=0\r\nAutoClose=1\r\nWindowSize=0\r\n";
  }
  return text;
}

std::string WriteSettings(const std::string& name, int programs) {
  std::string path = (Folder() / name).string();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::string text = SettingsText(programs);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  return path;
}

size_t HeapInUse() {
  struct mallinfo2 info = ::mallinfo2();
  return info.uordblks + info.hblkhd;
}

// The start-up reads: every section's name and CommandLine, then one program's history (until
// the first empty entry) and options, each of the two loads in a read batch as the launcher
// makes them.
void StartUpReads(PosixProfileStore& store, const std::string& path, int program,
                  std::vector<char>& names, std::vector<char>& buffer) {
  store.BeginReadBatch(path.c_str());
  const DWORD n = store.GetPrivateProfileSectionNamesA(
      names.data(), static_cast<DWORD>(names.size()), path.c_str());
  for (DWORD at = 0; at < n;) {
    const char* section = names.data() + at;
    benchmark::DoNotOptimize(store.GetPrivateProfileStringA(section, "CommandLine", "",
                                                            buffer.data(), kBuffer, path.c_str()));
    at += static_cast<DWORD>(std::strlen(section)) + 1;
  }
  benchmark::DoNotOptimize(store.EndReadBatch());
  store.BeginReadBatch(path.c_str());
  const std::string section = Program(program);
  for (int e = 0;; ++e) {
    std::string key = "FileNames" + std::to_string(e);
    if (store.GetPrivateProfileStringA(section.c_str(), key.c_str(), "", buffer.data(), kBuffer,
                                       path.c_str()) == 0) {
      break;
    }
  }
  for (const char* option : kOptions) {
    benchmark::DoNotOptimize(store.GetPrivateProfileIntA(section.c_str(), option, 0, path.c_str()));
  }
  benchmark::DoNotOptimize(store.EndReadBatch());
}

// A new store's start-up reads over a file that is in the page cache (a second start).
void BM_StartUp(benchmark::State& state) {
  const int programs = static_cast<int>(state.range(0));
  const std::string path = WriteSettings("startup-" + std::to_string(programs) + ".ini", programs);
  IconvCodePage codePage(932);
  std::vector<char> names(programs * 80 + 2);
  std::vector<char> buffer(kBuffer);
  size_t held = 0;
  for (auto _ : state) {
    const size_t before = HeapInUse();
    PosixProfileStore store(codePage);
    StartUpReads(store, path, programs / 2, names, buffer);
    held = HeapInUse() - before;
  }
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  state.counters["store_MB"] = static_cast<double>(held) / 1e6;
}

// The same reads through cIni, as the launcher makes them: each read in cIni's 32,767-byte
// buffer, the text conversions, the two loads in read batches.
void IniStartUpReads(velmora::platform::ProfileStore& store, IconvCodePage& codePage,
                     const std::string& path, int programs) {
  velmora::platform::Platform platform;
  platform.profile = &store;
  platform.codePage = &codePage;
  velmora::cIni ini(platform);
  ini.SetFileName(codePage.MultiByteToWideChar(path));
  ini.BeginReadBatch();
  std::vector<char> names(programs * 80 + 2);
  const DWORD n = store.GetPrivateProfileSectionNamesA(
      names.data(), static_cast<DWORD>(names.size()), path.c_str());
  for (DWORD at = 0; at < n;) {
    const char* section = names.data() + at;
    ini.SetSection(codePage.MultiByteToWideChar(section));
    benchmark::DoNotOptimize(ini.GetString(u"CommandLine"));
    at += static_cast<DWORD>(std::strlen(section)) + 1;
  }
  benchmark::DoNotOptimize(ini.EndReadBatch());
  ini.BeginReadBatch();
  ini.SetSection(codePage.MultiByteToWideChar(Program(programs / 2)));
  for (int e = 0; !ini.GetString(u"FileNames" +
                                 std::u16string(std::to_string(e).begin(), std::to_string(e).end()))
                       .empty();
       ++e) {
  }
  for (const char* option : kOptions) {
    benchmark::DoNotOptimize(ini.GetValue(std::u16string(option, option + std::strlen(option))));
  }
  benchmark::DoNotOptimize(ini.EndReadBatch());
}

void BM_StartUpThroughIni(benchmark::State& state) {
  const int programs = static_cast<int>(state.range(0));
  const std::string path = WriteSettings("ini-" + std::to_string(programs) + ".ini", programs);
  IconvCodePage codePage(932);
  for (auto _ : state) {
    PosixProfileStore store(codePage);
    IniStartUpReads(store, codePage, path, programs);
  }
}

// The same through the deadline store, as the program reaches the store; the second argument
// 0: every call crosses to the store's worker thread on its own (as before reads on the caller).
void BM_StartUpThroughIniWithDeadlines(benchmark::State& state) {
  const int programs = static_cast<int>(state.range(0));
  const std::string path = WriteSettings("ini-" + std::to_string(programs) + ".ini", programs);
  IconvCodePage codePage(932);
  for (auto _ : state) {
    PosixProfileStore store(codePage);
    DeadlineProfileStore deadlines(store, codePage);
    deadlines.SetBatchHandOver(state.range(1) != 0);
    IniStartUpReads(deadlines, codePage, path, programs);
  }
}

// One OK: the batch the launcher makes, for a program in the middle of the file each time.
void BM_OkCommit(benchmark::State& state) {
  const int programs = static_cast<int>(state.range(0));
  const std::string path = WriteSettings("ok-" + std::to_string(programs) + ".ini", programs);
  IconvCodePage codePage(932);
  PosixProfileStore store(codePage);
  std::vector<char> names(programs * 80 + 2);
  std::vector<char> buffer(kBuffer);
  std::vector<char> lines(kBuffer);
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ++round;
    const int program = (round * 7919) % programs;
    StartUpReads(store, path, program, names, buffer);  // the dialog as it was shown
    const std::string section = Program(program);
    std::vector<std::string> history;
    history.push_back(HistoryEntry(program, -1, round));
    for (int e = 0; e + 1 < kHistory; ++e) history.push_back(HistoryEntry(program, e, round));
    state.ResumeTiming();
    store.BeginBatch(path.c_str());
    for (int e = 0;; ++e) {  // the history as stored now, under the lock
      std::string key = "FileNames" + std::to_string(e);
      if (store.GetPrivateProfileStringA(section.c_str(), key.c_str(), "", buffer.data(), kBuffer,
                                         path.c_str()) == 0) {
        break;
      }
    }
    // The program's section moves to the end of the file.
    store.GetPrivateProfileSectionA(section.c_str(), lines.data(), kBuffer, path.c_str());
    store.WritePrivateProfileStringA(section.c_str(), nullptr, nullptr, path.c_str());
    store.WritePrivateProfileSectionA(section.c_str(), lines.data(), path.c_str());
    for (int e = 0; e < kHistory; ++e) {
      std::string key = "FileNames" + std::to_string(e);
      store.WritePrivateProfileStringA(section.c_str(), key.c_str(), history[e].c_str(),
                                       path.c_str());
    }
    for (const char* option : kOptions) {
      store.WritePrivateProfileStringA(section.c_str(), option, "1", path.c_str());
    }
    for (int e = kHistory;; ++e) {  // stale keys behind the history
      std::string key = "FileNames" + std::to_string(e);
      if (store.GetPrivateProfileStringA(section.c_str(), key.c_str(), "", buffer.data(), kBuffer,
                                         path.c_str()) == 0) {
        break;
      }
      store.WritePrivateProfileStringA(section.c_str(), key.c_str(), nullptr, path.c_str());
    }
    if (store.EndBatch() != 1) state.SkipWithError("the commit failed");
  }
}

// The same bytes written durably without the store: temporary file, fsync, rename, fsync of the
// folder.
void BM_DurableWrite(benchmark::State& state) {
  const int programs = static_cast<int>(state.range(0));
  const std::string text = SettingsText(programs);
  const std::string path = (Folder() / ("plain-" + std::to_string(programs) + ".ini")).string();
  const std::string temp = path + ".tmp";
  for (auto _ : state) {
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    benchmark::DoNotOptimize(::write(fd, text.data(), text.size()));
    ::fsync(fd);
    ::close(fd);
    ::rename(temp.c_str(), path.c_str());
    int folder = ::open(Folder().c_str(), O_RDONLY | O_DIRECTORY);
    ::fsync(folder);
    ::close(folder);
  }
}

BENCHMARK(BM_StartUp)->Arg(4)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_StartUpThroughIni)->Arg(4)->Arg(10000)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_StartUpThroughIniWithDeadlines)
    ->Args({4, 1})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5);
BENCHMARK(BM_OkCommit)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(5);
BENCHMARK(BM_DurableWrite)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(Folder());
  return 0;
}
