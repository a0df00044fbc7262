// The launcher's start-up over the real store on very large settings files: the dialog loads
// (the program list: every section's name and template) with the program of the command line,
// whose history and options it reads. Each run is a child process of its own, so that its peak
// resident memory (getrusage of the child) is the start-up's alone; the counters give it in MiB
// and as a multiple of the file's size, beside the time to the loaded dialog.
//   one section of 10 million keys (about 290 MB), the program started being that section
//   one million sections of a program each (about 60 MB)
// The files are made once in VELMORA_BENCH_DIR (default /tmp) and removed at the end.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "fakes/FakePlatform.h"
#include "launcher/frmMain.h"
#include "platform/common/Utf8.h"
#include "platform/posix/codepage/IconvCodePage.h"
#include "platform/posix/store/PosixProfileStore.h"

namespace {

namespace fs = std::filesystem;

// The folder's name stays in storage that is never destroyed, so that the removal at exit can
// still read it.
char gFolder[4096];

const fs::path& Folder() {
  static const fs::path folder = [] {
    const char* base = std::getenv("VELMORA_BENCH_DIR");
    std::string pattern = std::string(base ? base : "/tmp") + "/velmora-memory-bench-XXXXXX";
    if (pattern.size() >= sizeof gFolder || ::mkdtemp(pattern.data()) == nullptr) std::abort();
    std::memcpy(gFolder, pattern.c_str(), pattern.size() + 1);
    std::atexit([] { fs::remove_all(gFolder); });
    return fs::path(pattern);
  }();
  return folder;
}

// The folder of a file of that shape, made on first use; VLM.INI in it.
fs::path Shape(const std::string& name, int sections, int keys) {
  const fs::path folder = Folder() / name;
  if (fs::exists(folder / "VLM.INI")) return folder;
  fs::create_directories(folder);
  std::ofstream out(folder / "VLM.INI", std::ios::binary);
  std::string chunk;
  for (int s = 0; s < sections; ++s) {
    chunk += "[/opt/tool" + std::to_string(s) + "]\r\nCommandLine=/opt/tool" + std::to_string(s) +
             " %1\r\n";
    for (int k = 0; k < keys; ++k) {
      chunk += "FileNames" + std::to_string(k) + "=/home/u/f" + std::to_string(k) + "\r\n";
      if (chunk.size() > (1 << 20)) {
        out << chunk;
        chunk.clear();
      }
    }
    chunk += "MaxRecentFiles=0\r\nWindowSize=0\r\n";
    if (chunk.size() > (1 << 20)) {
      out << chunk;
      chunk.clear();
    }
  }
  out << chunk;
  return folder;
}

// The start-up in this process: the dialog's load with the program's template typed in.
void StartUp(const fs::path& folder, const std::string& program) {
  namespace posix = velmora::platform::posix;
  posix::IconvCodePage codePage(65001);
  posix::PosixProfileStore store(codePage);
  velmora::fakes::FakePlatform fake;
  fake.platform.profile = &store;
  fake.platform.codePage = &codePage;
  fake.shell.appPath = velmora::text::FromUtf8(folder.string());
  velmora::frmMain frm(fake.platform);
  frm.Form_Load();
  frm.cmbProgram.UserType(velmora::text::FromUtf8(program + " %1"));
  if (frm.cmbOpenFile.ListCount() == 0) std::_Exit(3);  // the history was not loaded
}

void StartUpInAChild(benchmark::State& state, const std::string& name, int sections, int keys,
                     const std::string& program) {
  const fs::path folder = Shape(name, sections, keys);
  const double fileMiB = static_cast<double>(fs::file_size(folder / "VLM.INI")) / (1 << 20);
  double peakMiB = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
      StartUp(folder, program);
      std::_Exit(0);
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(took.count());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the start-up failed");
      return;
    }
    peakMiB = std::max(peakMiB, static_cast<double>(usage.ru_maxrss) / 1024);
  }
  state.counters["file_MiB"] = fileMiB;
  state.counters["peak_rss_MiB"] = peakMiB;
  state.counters["rss_per_file"] = peakMiB / fileMiB;
}

void BM_StartUp_OneSectionOf10MillionKeys(benchmark::State& state) {
  StartUpInAChild(state, "keys", 1, 10'000'000, "/opt/tool0");
}
void BM_StartUp_OneMillionSections(benchmark::State& state) {
  StartUpInAChild(state, "sections", 1'000'000, 1, "/opt/tool500000");
}

BENCHMARK(BM_StartUp_OneSectionOf10MillionKeys)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartUp_OneMillionSections)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
