// A private desktop for the recent-files tests: a home, a data folder (where recently-used.xbel
// lies), an applications folder and a settings folder, and a child process that sees only them.
// The code under test runs in the child (GLib reads its folders once per process); the test
// reads the file back in the parent with GLib's own reader.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace velmora::platform::posix::recent_test {

namespace fs = std::filesystem;

struct RecentWorld {
  test::TempDir dir;
  fs::path home = dir / "home";
  fs::path data = dir / "home/.local/share";
  fs::path systemData = dir / "system";  // first of XDG_DATA_DIRS: applications/
  fs::path config = dir / "home/.config";
  fs::path bin = dir / "bin";
  fs::path xbel = data / "recently-used.xbel";

  RecentWorld() {
    for (const fs::path& folder : {data, systemData / "applications", config, bin}) {
      fs::create_directories(folder);
    }
  }

  // An executable script in bin/ (its contents never run).
  fs::path Program(const std::string& name) const {
    const fs::path path = bin / name;
    test::WriteFileBytes(path, "#!/bin/sh\nexit 0\n");
    fs::permissions(path, fs::perms::owner_all);
    return path;
  }
  fs::path File(const std::string& name, const std::string& bytes = "text\n") const {
    const fs::path path = home / name;
    test::WriteFileBytes(path, bytes);
    return path;
  }

  // Runs body in a child whose environment names only this world's folders; returns what the
  // body returned (its output), or "child failed" when the child did not end normally.
  std::string InChild(const std::function<std::string()>& body,
                      const std::vector<std::pair<std::string, std::string>>& extra = {}) const {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return "pipe failed";
    const pid_t pid = fork();
    if (pid == 0) {
      close(pipeFds[0]);
      setenv("HOME", home.c_str(), 1);
      setenv("XDG_DATA_HOME", data.c_str(), 1);
      // The system's folder after ours, for its MIME database (shared-mime-info).
      setenv("XDG_DATA_DIRS", (systemData.string() + ":/usr/share").c_str(), 1);
      setenv("XDG_CONFIG_HOME", config.c_str(), 1);
      setenv("GSETTINGS_BACKEND", "memory", 1);
      setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
      unsetenv("GSETTINGS_SCHEMA_DIR");
      for (const auto& [name, value] : extra) setenv(name.c_str(), value.c_str(), 1);
      const std::string out = body();
      ssize_t ignored = write(pipeFds[1], out.data(), out.size());
      (void)ignored;
      _exit(0);
    }
    close(pipeFds[1]);
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, n);
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : "child failed";
  }
};

// recently-used.xbel as GLib's own reader reads it; null when it does not load.
struct BookmarkFree {
  void operator()(GBookmarkFile* p) const { g_bookmark_file_free(p); }
};
using Bookmarks = std::unique_ptr<GBookmarkFile, BookmarkFree>;
inline Bookmarks LoadBookmarks(const fs::path& path) {
  Bookmarks bookmarks(g_bookmark_file_new());
  if (!g_bookmark_file_load_from_file(bookmarks.get(), path.c_str(), nullptr)) return nullptr;
  return bookmarks;
}
inline std::string UriOf(const fs::path& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string result = uri != nullptr ? uri : "";
  g_free(uri);
  return result;
}
struct AppInfo {
  bool found = false;
  std::string exec;
  unsigned count = 0;
  gint64 stamp = 0;
};
inline AppInfo AppOf(GBookmarkFile* bookmarks, const std::string& uri, const std::string& app) {
  AppInfo info;
  char* exec = nullptr;
  GDateTime* stamp = nullptr;
  info.found = g_bookmark_file_get_application_info(bookmarks, uri.c_str(), app.c_str(), &exec,
                                                    &info.count, &stamp, nullptr) != FALSE;
  if (exec != nullptr) info.exec = exec;
  g_free(exec);
  if (stamp != nullptr) info.stamp = g_date_time_to_unix(stamp);
  return info;
}
// Adds an entry as another program would have: its application, count and time of use.
inline void AddEntry(GBookmarkFile* bookmarks, const std::string& uri, const std::string& app,
                     const std::string& exec, gint64 when) {
  GDateTime* stamp = g_date_time_new_from_unix_utc(when);
  g_bookmark_file_set_application_info(bookmarks, uri.c_str(), app.c_str(), exec.c_str(), 1, stamp,
                                       nullptr);
  g_bookmark_file_set_mime_type(bookmarks, uri.c_str(), "text/plain");
  g_date_time_unref(stamp);
}
inline void SaveBookmarks(GBookmarkFile* bookmarks, const fs::path& path) {
  ASSERT_TRUE(g_bookmark_file_to_file(bookmarks, path.c_str(), nullptr)) << path;
}

}  // namespace velmora::platform::posix::recent_test
