// Adding started files to recently-used.xbel: what GLib's own reader finds there afterwards.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/common/Utf8.h"
#include "platform/posix/recent/GlibRecentFiles.h"
#include "posix/recent/RecentWorld.h"

namespace velmora::platform::posix::recent_test {
namespace {

DesktopPrivacy Remembering() {
  return {};
}

// Adds each file in turn (as named, bytes) for the program in a child; the results, one digit
// each (RecentResult's order).
std::string AddInChild(const RecentWorld& world, const std::string& program,
                       const std::vector<std::string>& files,
                       std::function<DesktopPrivacy()> privacy = Remembering,
                       const std::string& cwd = {}) {
  return world.InChild([&] {
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) return std::string("chdir failed");
    GlibRecentFiles recent(privacy);
    std::string results;
    for (const std::string& file : files) {
      const RecentResult result =
          recent.AddToRecentDocs(text::FromUtf8(program), text::FromUtf8(file));
      results += static_cast<char>('0' + static_cast<int>(result));
    }
    return results;
  });
}

constexpr char kAdded = '0';
constexpr char kSkipped = '1';

TEST(RecentWrite, StartedFilesAreAddedAsGtkWouldAddThem) {
  struct Case {
    const char* name;
    int starts;  // of the same file
    bool fileExists;
    bool remember;  // the desktop's privacy setting
    int maxAgeDays;
    const char* results;
    unsigned count;  // our application's count afterwards; 0: no file at all
  };
  const Case cases[] = {
      {"one start adds one entry", 1, true, true, -1, "0", 1},
      {"two starts raise the count", 2, true, true, -1, "00", 2},
      {"a file that is not there adds nothing", 1, false, true, -1, "1", 0},
      {"the desktop keeping no recent files writes nothing", 1, true, false, -1, "1", 0},
      {"a maximum age of 0 days writes nothing", 1, true, true, 0, "1", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecentWorld world;
    const fs::path program = world.Program("editor");
    const fs::path file = world.home / "議事録.txt";
    if (c.fileExists) world.File("議事録.txt");
    const DesktopPrivacy privacy{c.remember, c.maxAgeDays};
    const std::vector<std::string> files(static_cast<size_t>(c.starts), file.string());
    EXPECT_EQ(AddInChild(world, program.string(), files, [privacy] { return privacy; }), c.results);
    if (c.count == 0) {
      EXPECT_FALSE(fs::exists(world.xbel));
      continue;
    }
    Bookmarks bookmarks = LoadBookmarks(world.xbel);
    ASSERT_TRUE(bookmarks);
    EXPECT_EQ(g_bookmark_file_get_size(bookmarks.get()), 1);
    const std::string uri = UriOf(file);
    ASSERT_TRUE(g_bookmark_file_has_item(bookmarks.get(), uri.c_str()));
    gchar* mime = g_bookmark_file_get_mime_type(bookmarks.get(), uri.c_str(), nullptr);
    EXPECT_STREQ(mime, "text/plain");
    g_free(mime);
    // No desktop entry starts the program: the template's program names the application.
    const AppInfo app = AppOf(bookmarks.get(), uri, program.string());
    EXPECT_TRUE(app.found);
    EXPECT_EQ(app.count, c.count);
    EXPECT_EQ(app.exec, "'" + program.string() + "' " + uri);  // GLib expands %u on reading
    EXPECT_LE(std::abs(app.stamp - g_get_real_time() / G_USEC_PER_SEC), 60);
    EXPECT_EQ(fs::status(world.xbel).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
  }
}

// GIO's own tooling lists the desktop's recent files through gvfs's recent:/// where that is
// installed and running; elsewhere it is left out, and said so.
TEST(RecentWrite, GiosRecentFolderListsTheAddedFile) {
  RecentWorld world;
  const fs::path program = world.Program("editor");
  const fs::path file = world.File("gio.txt");
  ASSERT_EQ(AddInChild(world, program.string(), {file.string()}), std::string(1, kAdded));
  // gvfs answers over the session bus: without one, GDBus would start a bus of its own.
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (bus == nullptr || *bus == '\0') {
    std::printf("no session bus: gio's recent:/// (gvfs) listing left out\n");
    return;
  }
  const std::string listed = world.InChild([] {
    std::string out;
    FILE* pipe = popen("gio list -u recent:/// 2>/dev/null", "r");
    if (pipe == nullptr) return std::string("no gio");
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    return pclose(pipe) == 0 ? out : std::string("no gio");
  });
  if (listed == "no gio") {
    std::printf("gio's recent:/// is not available here (gvfs): its listing left out\n");
    return;
  }
  EXPECT_NE(listed.find("gio.txt"), std::string::npos) << listed;
}

TEST(RecentWrite, NamesBecomeFileUrisFromTheirBytes) {
  struct Case {
    const char* name;
    std::string file;  // bytes, relative to the home folder
    bool relative;     // given relative to the current folder (the home)
  };
  const Case cases[] = {
      {"blanks and Japanese", "第137回 議事録.txt", false},
      {"a byte that is not UTF-8", "sjis-\x82\xa0.txt", false},
      {"a name relative to the current folder", "notes.txt", true},
      {"a folder", "書類", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecentWorld world;
    const fs::path program = world.Program("viewer");
    const fs::path file = world.home / c.file;
    if (c.file == "書類") {
      fs::create_directory(file);
    } else {
      world.File(c.file);
    }
    EXPECT_EQ(AddInChild(world, program.string(), {c.relative ? c.file : file.string()},
                         Remembering, world.home.string()),
              std::string(1, kAdded));
    Bookmarks bookmarks = LoadBookmarks(world.xbel);
    ASSERT_TRUE(bookmarks);
    const std::string uri = UriOf(file);
    EXPECT_TRUE(g_bookmark_file_has_item(bookmarks.get(), uri.c_str())) << uri;
    gchar* back = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
    EXPECT_STREQ(back, file.c_str());
    g_free(back);
  }
}

TEST(RecentWrite, OtherProgramsEntriesStayAsTheyWere) {
  RecentWorld world;
  const fs::path program = world.Program("editor");
  const fs::path mine = world.File("mine.txt");
  const std::string theirs = UriOf(world.File("theirs.txt"));
  {
    Bookmarks before(g_bookmark_file_new());
    AddEntry(before.get(), theirs, "Other", "other %u", 1700000000);
    g_bookmark_file_add_group(before.get(), theirs.c_str(), "Graphics");
    g_bookmark_file_set_is_private(before.get(), theirs.c_str(), TRUE);
    g_bookmark_file_set_title(before.get(), theirs.c_str(), "その他");
    SaveBookmarks(before.get(), world.xbel);
  }
  // Another program's entry of the same file gets our application beside its own.
  EXPECT_EQ(AddInChild(world, program.string(), {mine.string(), world.home / "theirs.txt"}), "00");
  Bookmarks after = LoadBookmarks(world.xbel);
  ASSERT_TRUE(after);
  EXPECT_EQ(g_bookmark_file_get_size(after.get()), 2);
  const AppInfo other = AppOf(after.get(), theirs, "Other");
  EXPECT_TRUE(other.found);
  EXPECT_EQ(other.count, 1u);
  EXPECT_EQ(other.stamp, 1700000000);
  EXPECT_TRUE(g_bookmark_file_has_group(after.get(), theirs.c_str(), "Graphics", nullptr));
  EXPECT_TRUE(g_bookmark_file_get_is_private(after.get(), theirs.c_str(), nullptr));
  gchar* title = g_bookmark_file_get_title(after.get(), theirs.c_str(), nullptr);
  EXPECT_STREQ(title, "その他");
  g_free(title);
  EXPECT_TRUE(AppOf(after.get(), theirs, program.string()).found);
}

TEST(RecentWrite, ADesktopEntryOfTheProgramNamesTheApplication) {
  // Named after the program, or by another id: found by its Exec either way.
  for (const char* id : {"fooedit.desktop", "org.example.FooEditor.desktop"}) {
    SCOPED_TRACE(id);
    RecentWorld world;
    world.Program("fooedit");
    test::WriteFileBytes(world.systemData / "applications" / id,
                         "[Desktop Entry]\nType=Application\nName=Foo Editor\nName[ja]=フー\n"
                         "Exec=fooedit --new %F\n");
    const fs::path file = world.File("a.txt");
    // Named bare, found on PATH as the entry's Exec is.
    EXPECT_EQ(AddInChild(world, "fooedit", {file.string()}, Remembering), "0");
    Bookmarks bookmarks = LoadBookmarks(world.xbel);
    ASSERT_TRUE(bookmarks);
    const AppInfo app = AppOf(bookmarks.get(), UriOf(file), "Foo Editor");
    EXPECT_TRUE(app.found);
    EXPECT_EQ(app.exec, "fooedit --new " + file.string());
  }
}

// The desktop's own setting through GSettings: the schema compiled into a private folder, the
// values in a key file (GLib's keyfile backend); without the schema, files are remembered.
TEST(RecentWrite, TheDesktopsPrivacySettingIsReadWhereItsSchemaIsInstalled) {
  if (std::system("command -v glib-compile-schemas >/dev/null 2>&1") != 0) {
    std::printf("glib-compile-schemas is not installed (libglib2.0-bin): GSettings left out\n");
    return;
  }
  struct Case {
    const char* name;
    bool schema;
    const char* keyfile;
    const char* results;
  };
  const Case cases[] = {
      {"no schema installed", false, "", "0"},
      {"schema, remembering", true, "remember-recent-files=true\n", "0"},
      {"schema, not remembering", true, "remember-recent-files=false\n", "1"},
      {"schema, maximum age 0", true, "recent-files-max-age=0\n", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecentWorld world;
    const fs::path schemas = world.dir / "schemas";
    fs::create_directories(schemas);
    if (c.schema) {
      test::WriteFileBytes(
          schemas / "org.gnome.desktop.privacy.gschema.xml",
          "<schemalist><schema id='org.gnome.desktop.privacy' path='/org/gnome/desktop/privacy/'>"
          "<key name='remember-recent-files' type='b'><default>true</default></key>"
          "<key name='recent-files-max-age' type='i'><default>-1</default></key>"
          "</schema></schemalist>");
      ASSERT_EQ(std::system(("glib-compile-schemas " + schemas.string()).c_str()), 0);
    }
    fs::create_directories(world.config / "glib-2.0/settings");
    test::WriteFileBytes(world.config / "glib-2.0/settings/keyfile",
                         std::string("[org/gnome/desktop/privacy]\n") + c.keyfile);
    const fs::path file = world.File("a.txt");
    const std::string results = world.InChild(
        [&] {
          GlibRecentFiles recent;  // the real setting
          return std::string(
              1, static_cast<char>('0' + static_cast<int>(recent.AddToRecentDocs(
                                             u"/bin/true", text::FromUtf8(file.string())))));
        },
        {{"GSETTINGS_SCHEMA_DIR", schemas.string()},
         {"GSETTINGS_BACKEND", "keyfile"},
         {"XDG_DATA_DIRS", world.systemData.string()}});  // no schema of the system's
    EXPECT_EQ(results, c.results);
    EXPECT_EQ(fs::exists(world.xbel), std::string(c.results) == "0");
  }
}

}  // namespace
}  // namespace velmora::platform::posix::recent_test
