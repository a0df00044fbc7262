// The dialog's main road with the real INI store: loading at every keystroke, and one OK.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fakes/FakePlatform.h"
#include "launcher/frmMain.h"
#include "platform/common/Utf8.h"
#include "platform/posix/store/PosixProfileStore.h"
#include "support/TempDir.h"

namespace {

using velmora::frmMain;
using velmora::platform::posix::PosixProfileStore;
using velmora::text::FromUtf8;

// A 40-character program path.
std::string ProgramPath(int index) {
  std::string path = "/opt/programs/tools/launcher-bench/p" + std::to_string(index);
  path.resize(40, 'x');
  return path;
}

// Every program has a history of 100 entries but the last one, whose history has lastEntries.
void WriteIni(const std::filesystem::path& file, int programs, int lastEntries) {
  std::ofstream out(file, std::ios::binary);
  for (int p = 0; p < programs; ++p) {
    out << '[' << ProgramPath(p) << "]\r\nCommandLine=" << ProgramPath(p) << " -x %1\r\n";
    const int entries = p == programs - 1 ? lastEntries : 100;
    for (int e = 0; e < entries; ++e) {
      out << "FileNames" << e << "=/home/user/documents/project-" << p << "/file-" << e
          << ".txt\r\n";
    }
    out << "MaxRecentFiles=0\r\nShortFileName=0\r\nUseCommand=0\r\nAutoClose=1\r\nWindowSize=0\r\n";
  }
}

struct Dialog {
  Dialog(int programs, int entries) {
    fake.shell.appPath = FromUtf8(dir.path().string());
    fake.platform.profile = &store;
    WriteIni(dir / "VLM.INI", programs, entries);
  }
  velmora::test::TempDir dir;
  velmora::fakes::FakePlatform fake;
  PosixProfileStore store{fake.codePage};
};

// Typing the last program's 40-character path; every keystroke loads its partial name.
void BM_TypeProgramPath(benchmark::State& state) {
  const int programs = static_cast<int>(state.range(0));
  const int entries = static_cast<int>(state.range(1));
  Dialog dialog(programs, entries);
  const std::u16string path = FromUtf8(ProgramPath(programs - 1));
  for (auto _ : state) {
    frmMain frm(dialog.fake.platform);
    frm.Form_Load();
    for (size_t n = 1; n <= path.size(); ++n) frm.cmbProgram.UserType(path.substr(0, n));
    benchmark::DoNotOptimize(frm.cmbOpenFile.ListCount());
  }
  state.counters["keystrokes"] = static_cast<double>(path.size());
}

// Start-up up to the first show: the program list (every section's template) and, with a
// command line, that program's history of the given length, as a shortcut opens it.
void BM_StartUp(benchmark::State& state) {
  const int programs = static_cast<int>(state.range(0));
  const int entries = static_cast<int>(state.range(1));
  Dialog dialog(programs, entries);
  dialog.fake.shell.commandLine = FromUtf8(ProgramPath(programs - 1)) + u" -x %1";
  for (auto _ : state) {
    frmMain frm(dialog.fake.platform);
    frm.Form_Load();
    benchmark::DoNotOptimize(frm.cmbOpenFile.ListCount());
  }
}

// One keystroke that loads a program with the given history, in a file of that many programs.
void BM_LoadOnKeystroke(benchmark::State& state) {
  const int programs = static_cast<int>(state.range(0));
  const int entries = static_cast<int>(state.range(1));
  Dialog dialog(programs, entries);
  frmMain frm(dialog.fake.platform);
  frm.Form_Load();
  const std::u16string path = FromUtf8(ProgramPath(programs - 1));
  const std::u16string other = path.substr(0, path.size() - 1);
  bool flip = false;
  for (auto _ : state) {
    frm.cmbProgram.UserType((flip = !flip) ? path : other);
    benchmark::DoNotOptimize(frm.cmbOpenFile.ListCount());
  }
}

// One OK: the file moves to the top of the history, the section is stored, the command starts.
void BM_CommitOK(benchmark::State& state) {
  const int programs = static_cast<int>(state.range(0));
  const int entries = static_cast<int>(state.range(1));
  Dialog dialog(programs, entries);
  const std::u16string path = FromUtf8(ProgramPath(programs - 1));
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    frmMain frm(dialog.fake.platform);
    frm.Form_Load();
    frm.cmbProgram.UserType(path);
    frm.cmbOpenFile.UserType(u"/home/user/new-" + FromUtf8(std::to_string(round++)));
    state.ResumeTiming();
    frm.cmdOK.UserClick();
    benchmark::DoNotOptimize(dialog.fake.starter.calls.size());
  }
}

}  // namespace

BENCHMARK(BM_TypeProgramPath)->Args({2000, 100})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommitOK)->Args({1, 32767})->Args({1, 40000})->Unit(benchmark::kMillisecond);
// A section of 40,000 keys beside one of 100; a file of 4 programs beside one of 10,000.
BENCHMARK(BM_StartUp)
    ->Args({1, 100})
    ->Args({1, 40000})
    ->Args({4, 100})
    ->Args({10000, 100})
    ->Unit(benchmark::kMillisecond);
// Growth with the history (in a file of 100 programs) and with the file (histories of 100).
BENCHMARK(BM_LoadOnKeystroke)
    ->ArgsProduct({{100}, {10, 100, 1000, 10000, 32767}})
    ->ArgsProduct({{10, 1000, 10000}, {100}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CommitOK)
    ->ArgsProduct({{100}, {10, 100, 1000, 10000, 32767}})
    ->ArgsProduct({{10, 1000, 10000}, {100}})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
