// Adding a started file to recently-used.xbel and reading a program's files from it.
#include "platform/posix/recent/GlibRecentFiles.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <optional>

#include "platform/common/Utf8.h"
#include "platform/posix/recent/DesktopPrograms.h"
#include "platform/posix/recent/GioFunctions.h"
#include "platform/posix/recent/XbelFolder.h"

namespace velmora::platform::posix {

namespace {

struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};
using GChars = std::unique_ptr<char, GFreeDeleter>;
struct BookmarkDeleter {
  void operator()(GBookmarkFile* p) const { g_bookmark_file_free(p); }
};
using Bookmarks = std::unique_ptr<GBookmarkFile, BookmarkDeleter>;

// The file as an absolute name, "." and ".." taken out; empty for an empty name.
std::string AbsoluteName(std::u16string_view file) {
  const std::string bytes = text::ToUtf8(file);
  if (bytes.empty()) return {};
  GChars absolute(g_canonicalize_filename(bytes.c_str(), nullptr));
  return absolute ? absolute.get() : std::string();
}

std::string MimeTypeOf(const GioFunctions& gio, const std::string& path, const struct stat& info) {
  if (S_ISDIR(info.st_mode)) return "inode/directory";
  GChars type(gio.contentTypeGuess(path.c_str(), nullptr, 0, nullptr));
  GChars mime(type ? gio.contentTypeGetMimeType(type.get()) : nullptr);
  return mime ? mime.get() : "application/octet-stream";
}

// A name the list may offer: absolute, and nothing in it that is no part of a name one types
// (a line break would split the history's line; other control bytes hide what is shown).
bool IsPlainLocalName(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  return std::none_of(path.begin(), path.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
}

// The local file an entry's URI names; none for another scheme, another host, or a name that
// is no plain local name.
std::optional<std::string> LocalFileOf(const char* uri) {
  if (g_ascii_strncasecmp(uri, "file:", 5) != 0) return std::nullopt;
  char* host = nullptr;
  GChars path(g_filename_from_uri(uri, &host, nullptr));
  GChars hostName(host);
  if (!path) return std::nullopt;
  if (hostName && *hostName.get() != '\0' && g_ascii_strcasecmp(hostName.get(), "localhost") != 0) {
    return std::nullopt;
  }
  if (!IsPlainLocalName(path.get())) return std::nullopt;
  return std::string(path.get());
}

// A local file the desktop recorded as opened by a program, and when that program last did.
struct RecentMatch {
  gint64 stamp;
  std::string path;
};

// The entries of the program (by its desktop entry's name or Exec, or its executable), most
// recent first.
std::vector<RecentMatch> MatchesOf(GBookmarkFile* bookmarks, const std::string& program) {
  const std::optional<DesktopEntry> entry = DesktopEntryFor(program, false);
  const std::string entryExecutable = entry ? ExecutableOf(entry->exec) : std::string();
  // Many entries name the same few executables: each is looked up on PATH once.
  std::map<std::string, bool> sameExecutable;
  std::vector<RecentMatch> found;
  gsize count = 0;
  gchar** uris = g_bookmark_file_get_uris(bookmarks, &count);
  for (gsize i = 0; i < count; ++i) {
    std::optional<std::string> path = LocalFileOf(uris[i]);
    if (!path) continue;
    gsize appCount = 0;
    gchar** apps = g_bookmark_file_get_applications(bookmarks, uris[i], &appCount, nullptr);
    std::optional<gint64> newest;
    for (gsize a = 0; apps != nullptr && a < appCount; ++a) {
      char* exec = nullptr;
      GDateTime* stamp = nullptr;
      if (!g_bookmark_file_get_application_info(bookmarks, uris[i], apps[a], &exec, nullptr, &stamp,
                                                nullptr)) {
        continue;
      }
      GChars execText(exec);
      const std::string executable = exec != nullptr ? ExecutableOf(exec) : std::string();
      const bool byEntry = entry && (entry->name == apps[a] ||
                                     (!executable.empty() && executable == entryExecutable));
      auto same = sameExecutable.find(executable);
      if (same == sameExecutable.end()) {
        same = sameExecutable.emplace(executable, SameExecutable(executable, program)).first;
      }
      if (byEntry || same->second) {
        const gint64 when = stamp != nullptr ? g_date_time_to_unix(stamp) : 0;
        newest = std::max(newest.value_or(when), when);
      }
    }
    g_strfreev(apps);
    if (newest) found.push_back({*newest, std::move(*path)});
  }
  g_strfreev(uris);
  std::stable_sort(found.begin(), found.end(),
                   [](const RecentMatch& a, const RecentMatch& b) { return a.stamp > b.stamp; });
  return found;
}

}  // namespace

struct GlibRecentFiles::Parsed {
  XbelRead identity;  // without its bytes
  Bookmarks bookmarks;
  std::map<std::string, std::vector<RecentMatch>> matches;  // by program
};

GlibRecentFiles::GlibRecentFiles(std::function<DesktopPrivacy()> privacy)
    : privacy_(std::move(privacy)) {}

GlibRecentFiles::~GlibRecentFiles() = default;

bool GlibRecentFiles::Remembers() {
  const DesktopPrivacy privacy = privacy_();
  return privacy.remember && privacy.maxAgeDays != 0;
}

RecentResult GlibRecentFiles::AddToRecentDocs(std::u16string_view program,
                                              std::u16string_view file) {
  if (!Remembers()) return RecentResult::kSkipped;
  const std::string path = AbsoluteName(file);
  struct stat info {};
  if (path.empty() || stat(path.c_str(), &info) != 0) return RecentResult::kSkipped;
  GChars uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  if (!uri) return RecentResult::kSkipped;
  // The file's type and the program's desktop entry come from GIO: without it no entry is made
  // (the user is told the add failed).
  const GioFunctions* gio = Gio();
  if (gio == nullptr) return RecentResult::kWriteFailed;

  const std::string programName = text::ToUtf8(program);
  std::string appName = programName;
  GChars quoted(g_shell_quote(programName.c_str()));
  std::string appExec = std::string(quoted.get()) + " %u";
  if (std::optional<DesktopEntry> entry = DesktopEntryFor(programName, true)) {
    appName = entry->name;
    appExec = entry->exec;
  }
  // The bookmark file holds UTF-8 only: a name of other bytes goes in escaped.
  if (!g_utf8_validate(appName.c_str(), -1, nullptr)) {
    GChars escaped(g_strescape(appName.c_str(), nullptr));
    appName = escaped.get();
  }
  if (!g_utf8_validate(appExec.c_str(), -1, nullptr)) appExec = appName;

  XbelFolder folder(XbelFolderPath(), true);
  if (!folder.IsOpen()) return RecentResult::kWriteFailed;
  XbelRead read = folder.Read();
  if (read.state == XbelRead::State::kRefused) return RecentResult::kFileRefused;
  Bookmarks bookmarks(g_bookmark_file_new());
  // A file that does not parse is left as it is: writing would drop every entry in it. One of
  // blanks only (cut to nothing) holds none to lose and is written anew.
  const bool blank =
      std::all_of(read.bytes.begin(), read.bytes.end(), [](char c) { return g_ascii_isspace(c); });
  if (read.state == XbelRead::State::kRead && !blank &&
      !g_bookmark_file_load_from_data(bookmarks.get(), read.bytes.data(), read.bytes.size(),
                                      nullptr)) {
    return RecentResult::kFileDamaged;
  }
  const bool known = g_bookmark_file_has_item(bookmarks.get(), uri.get());
  // Registers the application on the entry (the entry too when new), or raises its count and
  // stamps it now.
  g_bookmark_file_add_application(bookmarks.get(), uri.get(), appName.c_str(), appExec.c_str());
  if (!known) {
    g_bookmark_file_set_mime_type(bookmarks.get(), uri.get(), MimeTypeOf(*gio, path, info).c_str());
  }
  GDateTime* now = g_date_time_new_now_utc();
  g_bookmark_file_set_visited_date_time(bookmarks.get(), uri.get(), now);
  g_date_time_unref(now);

  gsize length = 0;
  GChars data(g_bookmark_file_to_data(bookmarks.get(), &length, nullptr));
  if (!data) return RecentResult::kWriteFailed;
  parsed_.reset();
  return folder.Replace(std::string(data.get(), length), read.mode) ? RecentResult::kAdded
                                                                    : RecentResult::kWriteFailed;
}

std::vector<std::u16string> GlibRecentFiles::RecentDocsOf(std::u16string_view program,
                                                          size_t maxCount) {
  // The file first: without one, neither the desktop's settings nor its entries are asked.
  XbelFolder folder(XbelFolderPath(), false);
  XbelRead read = folder.Read(kXbelMaxBytes, parsed_ ? &parsed_->identity : nullptr);
  if (read.state != XbelRead::State::kRead) return {};
  const DesktopPrivacy privacy = privacy_();
  if (!privacy.remember || privacy.maxAgeDays == 0) return {};
  if (!read.unchanged) {
    Bookmarks bookmarks(g_bookmark_file_new());
    if (!g_bookmark_file_load_from_data(bookmarks.get(), read.bytes.data(), read.bytes.size(),
                                        nullptr)) {
      parsed_.reset();
      return {};
    }
    read.bytes.clear();
    parsed_ = std::make_unique<Parsed>(Parsed{std::move(read), std::move(bookmarks), {}});
  }
  // The matches of a program stay while the file does (the list is asked at every change of
  // the program text); whether each file is still there is asked every time.
  const std::string programName = text::ToUtf8(program);
  auto matches = parsed_->matches.find(programName);
  if (matches == parsed_->matches.end()) {
    matches =
        parsed_->matches.emplace(programName, MatchesOf(parsed_->bookmarks.get(), programName))
            .first;
  }
  const gint64 oldest = privacy.maxAgeDays > 0
                            ? g_get_real_time() / G_USEC_PER_SEC -
                                  static_cast<gint64>(privacy.maxAgeDays) * 24 * 60 * 60
                            : G_MININT64;
  std::vector<std::u16string> files;
  for (const RecentMatch& match : matches->second) {
    if (maxCount != 0 && files.size() >= maxCount) break;
    struct stat info {};
    if (match.stamp < oldest || stat(match.path.c_str(), &info) != 0) continue;
    std::u16string name = text::FromUtf8(match.path);
    if (std::find(files.begin(), files.end(), name) == files.end()) files.push_back(name);
  }
  return files;
}

}  // namespace velmora::platform::posix
