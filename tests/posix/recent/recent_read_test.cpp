// Reading a program's files from recently-used.xbel, and the file in every hostile shape: never
// fatal, never written when it did not parse, never offering anything but an existing local file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/common/Utf8.h"
#include "platform/posix/recent/GlibRecentFiles.h"
#include "posix/recent/RecentWorld.h"

namespace velmora::platform::posix::recent_test {
namespace {

using Names = std::vector<std::string>;

// The files the child reads for the program, each as bytes.
Names ReadInChild(const RecentWorld& world, const std::string& program, size_t maxCount,
                  DesktopPrivacy privacy = {}) {
  const std::string out = world.InChild([&] {
    // The privacy setting comes from a lambda, so what the tests expect does not hang on the
    // settings of the desktop they run on.
    GlibRecentFiles recent([privacy] { return privacy; });
    std::string joined;
    for (const std::u16string& name : recent.RecentDocsOf(text::FromUtf8(program), maxCount)) {
      joined += text::ToUtf8(name);
      // A NUL ends each name, because a POSIX path may hold a line break, as one file below does,
      // but never a NUL.
      joined += '\0';
    }
    return joined;
  });
  Names names;
  // Cuts at each NUL: "a\0b\0" gives "a" from 0 to 1, then "b" from 2 to 3, and the next search
  // from 4 finds nothing and ends the loop. Text after the last NUL is dropped.
  for (size_t start = 0, end; (end = out.find('\0', start)) != std::string::npos; start = end + 1) {
    names.push_back(out.substr(start, end - start));
  }
  // This text holds no NUL, so the loop above drops it. Without this line a failed child would
  // look like an empty list, which is just what several tests expect.
  if (out == "child failed") names.push_back(out);
  return names;
}

// A desktop where three other programs recorded files: "viewer" (the same executable as ours,
// under another application name), "other", and one by a desktop entry's name.
struct SharedDesktop : RecentWorld {
  // Members are set up in the order they stand here, after the base, so the constructor's body
  // finds the program and the files already made.
  fs::path viewer = Program("viewer");
  fs::path newest = File("newest.txt");
  fs::path middle = File("middle.txt");
  fs::path oldest = File("oldest.txt");
  // Only a path: no file is made for it, unlike its neighbours.
  fs::path gone = home / "gone.txt";
  fs::path notOurs = File("not-ours.txt");

  SharedDesktop() {
    Bookmarks bookmarks(g_bookmark_file_new());
    // The quoted path with %u and the bare path with %f below are two ways to record the same
    // program; both must lead to the same executable.
    const std::string exec = "'" + viewer.string() + "' %u";
    // The stamps run 200, 100, 300 in the order of adding, so neither that order nor its reverse
    // gives newest, middle, oldest; only sorting by time does.
    AddEntry(bookmarks.get(), UriOf(middle), "Viewer", exec, 1700000200);
    AddEntry(bookmarks.get(), UriOf(oldest), "Viewer", exec, 1700000100);
    AddEntry(bookmarks.get(), UriOf(newest), "viewer", viewer.string() + " %f", 1700000300);
    // With 400 this is the latest of the viewer's entries, so it would come first if files gone
    // from the disk were not left out.
    AddEntry(bookmarks.get(), UriOf(gone), "Viewer", exec, 1700000400);
    // The latest stamp of all, so a reader that did not tell programs apart would put this file at
    // the top.
    AddEntry(bookmarks.get(), UriOf(notOurs), "Other", "other %u", 1700000500);
    SaveBookmarks(bookmarks.get(), xbel);
  }
};

TEST(RecentRead, TheProgramsFilesComeMostRecentFirstAndGoneOnesStayOut) {
  struct Case {
    const char* name;
    std::string program;  // as the template names it
    size_t maxCount;
    DesktopPrivacy privacy;
    Names expected;  // relative to the home
  };
  // A maxCount of 0 sets no limit. With 2, the gone file must not use up a place: the viewer's
  // entries run gone (400), newest (300), middle (200), oldest (100), and counting before the
  // check on disk would leave only newest.txt.
  const Case cases[] = {
      {"by its path", "", 0, {}, {"newest.txt", "middle.txt", "oldest.txt"}},
      {"bare, found on PATH", "viewer", 0, {}, {"newest.txt", "middle.txt", "oldest.txt"}},
      {"up to the history length", "", 2, {}, {"newest.txt", "middle.txt"}},
      {"another program", "/usr/bin/env", 0, {}, {}},
      {"the desktop keeping no recent files", "", 0, {false, -1}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a desktop of its own, so its paths are known only from here on; the table
    // therefore holds names relative to the home.
    SharedDesktop desktop;
    Names expected;
    for (const std::string& name : c.expected) expected.push_back((desktop.home / name).string());
    // An empty program in the table stands for the viewer's full path, which does not exist before
    // the desktop does.
    const std::string program = c.program.empty() ? desktop.viewer.string() : c.program;
    EXPECT_EQ(ReadInChild(desktop, program, c.maxCount, c.privacy), expected);
  }
}

// The list is asked at every change of the program text and kept parsed between: a change of
// the file, or a file gone from the disk, shows at the next reading.
TEST(RecentRead, AReadingAgainSeesTheFileAsItIsNow) {
  SharedDesktop desktop;
  const std::string viewer = desktop.viewer.string();
  const std::string out = desktop.InChild([&] {
    // One object serves all three readings, since what it keeps between them is under test; a new
    // one each time would have nothing stale to show.
    GlibRecentFiles recent([] { return DesktopPrivacy{}; });
    auto read = [&] {
      std::string names;
      for (const std::u16string& name : recent.RecentDocsOf(text::FromUtf8(viewer), 0)) {
        // Only file names are joined, with a bar after each reading, so one comparison covers all
        // three lists and their order.
        names += fs::path(text::ToUtf8(name)).filename().string() + " ";
      }
      return names + "| ";
    };
    std::string seen = read();
    // The list itself is not touched here, so noticing a change of recently-used.xbel is not
    // enough: each reading has to look for the files again.
    fs::remove(desktop.middle);
    seen += read();
    Bookmarks bookmarks = LoadBookmarks(desktop.xbel);
    // The stamp is later than all the others, so the new file must come first. The entry of
    // middle.txt is still in the saved list and must stay hidden.
    AddEntry(bookmarks.get(), UriOf(desktop.File("later.txt")), "Viewer", viewer + " %u",
             1700000900);
    SaveBookmarks(bookmarks.get(), desktop.xbel);
    return seen + read();
  });
  EXPECT_EQ(out,
            "newest.txt middle.txt oldest.txt | newest.txt oldest.txt | "
            "later.txt newest.txt oldest.txt | ");
}

TEST(RecentRead, AMaximumAgeLeavesOutOlderEntries) {
  RecentWorld world;
  const fs::path viewer = world.Program("viewer");
  const fs::path recent = world.File("recent.txt");
  const fs::path old = world.File("old.txt");
  Bookmarks bookmarks(g_bookmark_file_new());
  // Ages are counted from the real clock, so the entries must be stamped relative to it; fixed
  // stamps would grow older with each run.
  const gint64 now = g_get_real_time() / G_USEC_PER_SEC;
  AddEntry(bookmarks.get(), UriOf(recent), "v", viewer.string() + " %u", now - 3600);
  // 40 days of 86400 seconds, which is past the limit of 30 days below, while the other entry is
  // one hour old.
  AddEntry(bookmarks.get(), UriOf(old), "v", viewer.string() + " %u", now - 40 * 86400);
  SaveBookmarks(bookmarks.get(), world.xbel);
  EXPECT_EQ(ReadInChild(world, viewer.string(), 0, {true, 30}), Names{recent.string()});
  // The same list with -1 as the age, which means no limit: the old file was left out above for
  // its age and nothing else.
  EXPECT_EQ(ReadInChild(world, viewer.string(), 0, {true, -1}),
            (Names{recent.string(), old.string()}));
}

TEST(RecentRead, ADesktopEntrysNameMatchesItsProgram) {
  RecentWorld world;
  world.Program("fooedit");
  // The entry ties the two names together: its Exec leads from the program "fooedit" to the Name
  // "Foo Editor", under which the file is recorded.
  test::WriteFileBytes(world.systemData / "applications/fooedit.desktop",
                       "[Desktop Entry]\nType=Application\nName=Foo Editor\nExec=fooedit %F\n");
  const fs::path file = world.File("by-name.txt");
  Bookmarks bookmarks(g_bookmark_file_new());
  // Recorded under the entry's name, through a wrapper of another name.
  AddEntry(bookmarks.get(), UriOf(file), "Foo Editor", "flatpak run foo %u", 1700000000);
  SaveBookmarks(bookmarks.get(), world.xbel);
  EXPECT_EQ(ReadInChild(world, "fooedit", 0), Names{file.string()});
}

// Entries whose URI is no plain local name: other schemes and hosts, line breaks and control
// characters, a relative path. Only the plain local file is offered.
TEST(RecentHostile, OnlyExistingLocalFilesAreOffered) {
  RecentWorld world;
  const fs::path viewer = world.Program("viewer");
  const fs::path plain = world.File("plain.txt");
  // This file and the next are really there on the disk, so they can be left out only for the
  // characters in their names.
  const fs::path broken = world.File("line\nbreak.txt");
  const fs::path tab = world.File("tab\there.txt");
  const std::string exec = viewer.string() + " %u";
  std::string entries;
  // The otherhost URI carries the path of plain.txt, which exists here, so only the host can rule
  // it out. A reader that took the path alone would offer the same file twice.
  for (const std::string& uri :
       {UriOf(plain), std::string("https://example.com/plain.txt"), std::string("sftp://host/x"),
        "file://otherhost" + plain.string(), UriOf(broken), UriOf(tab),
        std::string("file:relative.txt"), std::string("file:///nonexistent/x.txt"),
        std::string("javascript:alert(1)")}) {
    // The URI stands inside an XML attribute, so its markup characters must be escaped or the
    // whole list might not parse. The result is ours to free.
    gchar* escaped = g_markup_escape_text(uri.c_str(), -1);
    // Application, command and dates are the same in every entry, so only the URI decides which
    // one is offered.
    entries += std::string("<bookmark href=\"") + escaped +
               "\" added=\"2024-01-01T00:00:00Z\" modified=\"2024-01-01T00:00:00Z\" "
               "visited=\"2024-01-01T00:00:00Z\"><info><metadata "
               "owner=\"http://freedesktop.org\"><bookmark:applications><bookmark:application "
               "name=\"v\" exec=\"" +
               exec +
               "\" modified=\"2024-01-01T00:00:00Z\" count=\"1\"/>"
               "</bookmark:applications></metadata></info></bookmark>\n";
    g_free(escaped);
  }
  test::WriteFileBytes(world.xbel,
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xbel version=\"1.0\" "
                       "xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\" "
                       "xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\">\n" +
                           entries + "</xbel>\n");
  // GLib itself must accept the handmade XML; otherwise an empty answer below would say nothing
  // about how single entries are judged.
  ASSERT_TRUE(LoadBookmarks(world.xbel)) << "the fixture is valid";
  EXPECT_EQ(ReadInChild(world, viewer.string(), 0), Names{plain.string()});
}

// A list cut to nothing holds no entry to lose: an add writes it anew, as GTK does.
TEST(RecentHostile, AnEmptyListIsWrittenAnew) {
  for (const char* bytes : {"", "\n  \n"}) {
    RecentWorld world;
    test::WriteFileBytes(world.xbel, bytes);
    const fs::path viewer = world.Program("viewer");
    const fs::path file = world.File("a.txt");
    EXPECT_EQ(ReadInChild(world, viewer.string(), 0), Names{});
    // The child hands back text only, so the result travels as one digit: a value of 0, meaning
    // added, arrives as "0".
    const std::string added = world.InChild([&] {
      GlibRecentFiles recent([] { return DesktopPrivacy{}; });
      return std::string(1, static_cast<char>('0' + static_cast<int>(recent.AddToRecentDocs(
                                                        text::FromUtf8(viewer.string()),
                                                        text::FromUtf8(file.string())))));
    });
    EXPECT_EQ(added, "0");
    Bookmarks bookmarks = LoadBookmarks(world.xbel);
    ASSERT_TRUE(bookmarks);
    // No desktop entry exists for the viewer in this world, so the application is looked up under
    // the program's own path.
    EXPECT_TRUE(AppOf(bookmarks.get(), UriOf(file), viewer.string()).found);
  }
}

// A damaged or planted file: reading offers nothing, adding refuses and leaves it as it was.
TEST(RecentHostile, DamagedOrPlantedFilesAreNeverFatalAndNeverRewritten) {
  struct Case {
    const char* name;
    std::function<void(RecentWorld&)> plant;
    char addResult;  // RecentResult's digit
  };
  // An empty list as GLib writes it. It parses, so the case of the link to it can be refused only
  // for being a link.
  const std::string valid = [] {
    Bookmarks bookmarks(g_bookmark_file_new());
    gsize length = 0;
    gchar* data = g_bookmark_file_to_data(bookmarks.get(), &length, nullptr);
    std::string bytes(data, length);
    g_free(data);
    return bytes;
  }();
  // '2' stands for content that does not parse, '3' for something that is refused before its
  // content counts. The FIFO has no writer, so a plain blocking open for reading would hang the
  // child rather than fail.
  const Case cases[] = {
      {"malformed XML",
       [](RecentWorld& w) { test::WriteFileBytes(w.xbel, "<xbel><bookmark href='file:///a'"); },
       '2'},
      {"not XML at all",
       [](RecentWorld& w) { test::WriteFileBytes(w.xbel, std::string("\0\xff\xfe garbage", 12)); },
       '2'},
      {"a symbolic link to a valid list",
       [valid](RecentWorld& w) {
         test::WriteFileBytes(w.dir / "target.xbel", valid);
         fs::create_symlink(w.dir / "target.xbel", w.xbel);
       },
       '3'},
      {"a dangling symbolic link",
       [](RecentWorld& w) { fs::create_symlink(w.dir / "nowhere.xbel", w.xbel); }, '3'},
      {"a folder", [](RecentWorld& w) { fs::create_directory(w.xbel); }, '3'},
      {"a FIFO", [](RecentWorld& w) { ASSERT_EQ(mkfifo(w.xbel.c_str(), 0600), 0); }, '3'},
      {"larger than any desktop's list",
       [](RecentWorld& w) {
         test::WriteFileBytes(w.xbel, "<?xml version=\"1.0\"?>\n<xbel version=\"1.0\">");
         // 16777217 bytes, one more than 16 MiB. The content is no complete XML either, so '3'
         // rather than '2' shows that the size was judged first.
         fs::resize_file(w.xbel, (16u << 20) + 1);  // sparse: quick to make
       },
       '3'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecentWorld world;
    c.plant(world);
    const fs::path viewer = world.Program("viewer");
    const fs::path file = world.File("a.txt");
    // The status is that of the name itself, not of what a link points to, so a link later
    // replaced by a plain file shows as a change of type.
    const auto before = fs::symlink_status(world.xbel);
    // Only a plain file is read here: a FIFO would block the test, and the link's target is
    // compared separately below.
    const std::string bytesBefore =
        fs::is_regular_file(before) ? test::ReadFileBytes(world.xbel) : std::string();
    EXPECT_EQ(ReadInChild(world, viewer.string(), 0), Names{});
    const std::string added = world.InChild([&] {
      GlibRecentFiles recent([] { return DesktopPrivacy{}; });
      return std::string(1, static_cast<char>('0' + static_cast<int>(recent.AddToRecentDocs(
                                                        text::FromUtf8(viewer.string()),
                                                        text::FromUtf8(file.string())))));
    });
    EXPECT_EQ(added, std::string(1, c.addResult));
    const auto after = fs::symlink_status(world.xbel);
    EXPECT_EQ(after.type(), before.type());
    if (fs::is_regular_file(after)) {
      EXPECT_EQ(test::ReadFileBytes(world.xbel), bytesBefore);
    }
    // Only the case of the link to a valid list makes this file. An add that wrote through the
    // link would change it and leave the link in place, which the check of the type cannot see.
    if (fs::exists(world.dir / "target.xbel")) {
      EXPECT_EQ(test::ReadFileBytes(world.dir / "target.xbel"), valid);
    }
    // No temporary file is left beside it.
    for (const auto& entry : fs::directory_iterator(world.data)) {
      EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    }
  }
}

}  // namespace
}  // namespace velmora::platform::posix::recent_test
