// The desktop's recent files as the dialog asks for them: a program's files out of a list of n
// entries (the first reading parses it, a later one of the same file does not), and one add.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/common/Utf8.h"
#include "platform/posix/recent/GlibRecentFiles.h"

namespace {

namespace fs = std::filesystem;
using velmora::platform::posix::DesktopPrivacy;
using velmora::platform::posix::GlibRecentFiles;

// A private data folder with recently-used.xbel of n entries by a few programs, a tenth of them
// by "viewer"; every file exists.
struct Desktop {
  fs::path root;
  explicit Desktop(int64_t n) {
    char pattern[] = "/tmp/velmora-recent-bench-XXXXXX";
    root = mkdtemp(pattern);
    fs::create_directories(root / "files");
    setenv("XDG_DATA_HOME", root.c_str(), 1);
    GBookmarkFile* bookmarks = g_bookmark_file_new();
    for (int64_t i = 0; i < n; ++i) {
      const fs::path file = root / "files" / ("file-" + std::to_string(i) + ".txt");
      FILE* f = fopen(file.c_str(), "w");
      if (f != nullptr) fclose(f);
      gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
      const std::string app = i % 10 == 0 ? "viewer" : "other-" + std::to_string(i % 7);
      GDateTime* stamp = g_date_time_new_from_unix_utc(1700000000 + i);
      g_bookmark_file_set_application_info(bookmarks, uri, app.c_str(), (app + " %u").c_str(), 1,
                                           stamp, nullptr);
      g_date_time_unref(stamp);
      g_free(uri);
    }
    g_bookmark_file_to_file(bookmarks, (root / "recently-used.xbel").c_str(), nullptr);
    g_bookmark_file_free(bookmarks);
  }
  ~Desktop() { fs::remove_all(root); }
};

DesktopPrivacy Remembering() {
  return {};
}

void BM_RecentDocsOfFirstRead(benchmark::State& state) {
  Desktop desktop(state.range(0));
  for (auto _ : state) {
    GlibRecentFiles recent(Remembering);
    benchmark::DoNotOptimize(recent.RecentDocsOf(u"viewer", 0));
  }
}
BENCHMARK(BM_RecentDocsOfFirstRead)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// As the dialog asks again at each change of the program text: the same file, kept parsed.
void BM_RecentDocsOfAgain(benchmark::State& state) {
  Desktop desktop(state.range(0));
  GlibRecentFiles recent(Remembering);
  recent.RecentDocsOf(u"viewer", 0);
  for (auto _ : state) benchmark::DoNotOptimize(recent.RecentDocsOf(u"viewer", 0));
}
BENCHMARK(BM_RecentDocsOfAgain)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_AddToRecentDocs(benchmark::State& state) {
  Desktop desktop(state.range(0));
  GlibRecentFiles recent(Remembering);
  const std::u16string file =
      velmora::text::FromUtf8((desktop.root / "files" / "file-1.txt").string());
  for (auto _ : state) benchmark::DoNotOptimize(recent.AddToRecentDocs(u"viewer", file));
}
BENCHMARK(BM_AddToRecentDocs)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
