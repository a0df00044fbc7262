// The dialog over the real recent-files service: OK on a file leaves an entry in
// recently-used.xbel that GLib's own reader reads back with the started program, and the file
// box offers what another program recorded for the same executable.
#include <gtest/gtest.h>

#include "fakes/FakePlatform.h"
#include "launcher/frmMain.h"
#include "platform/common/Utf8.h"
#include "platform/posix/recent/GlibRecentFiles.h"
#include "posix/recent/RecentWorld.h"
#include "support/SystemServices.h"

namespace velmora::platform::posix::recent_test {
namespace {

// Puts the real store, code page and recent-files service under the dialog, while the shell and
// the starter stay fakes. Member order matters: the store is made from the code page, and frm
// comes last so that it is destroyed before the services its platform points to.
struct Dialog {
  fakes::FakePlatform fake;
  std::unique_ptr<CodePage> codePage = test::MakeStoreCodePage();
  std::unique_ptr<ProfileStore> store = test::MakeSystemStore(*codePage);
  // Fixed default privacy settings, so that the outcome does not hang on those of the desktop
  // running the test.
  GlibRecentFiles recent{[] { return DesktopPrivacy{}; }};
  std::unique_ptr<frmMain> frm;

  explicit Dialog(const fs::path& appFolder, const std::u16string& commandLine) {
    // The dialog finds VLM.INI through this folder and its template through the command line, so
    // both are set, with the services, before the form is built and loaded.
    fake.shell.appPath = appFolder.u16string();
    fake.shell.commandLine = commandLine;
    fake.platform.profile = store.get();
    fake.platform.codePage = codePage.get();
    fake.platform.recentFiles = &recent;
    frm = std::make_unique<frmMain>(fake.platform);
    frm->Form_Load();
  }
};

TEST(RecentLauncher, OKOnAFileAddsItForTheStartedProgram) {
  struct Case {
    const char* name;
    std::string ini;
    int oks;
    bool fileExists;
    unsigned count;  // our application's count afterwards; 0: no list written
  };
  const Case cases[] = {
      {"one OK", "", 1, true, 1},
      {"two OKs raise the count", "", 2, true, 2},
      {"a typed name of a file to make", "", 1, false, 0},
      {"sharing turned off in VLM.INI", "[Velmora]\r\nShareRecentFiles=0\r\n", 1, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecentWorld world;
    const fs::path program = world.Program("editor");
    const fs::path file = world.home / "報告.txt";
    if (c.fileExists) world.File("報告.txt");
    test::WriteFileBytes(world.dir / "VLM.INI", c.ini);
    const std::u16string templateText = text::FromUtf8(program.string()) + u" %1";
    // The result travels back as text, because a failed expectation inside the child would not be
    // counted in the parent. Each OK adds the number of starts its own dialog made, so two OKs
    // give "11", and a child that broke off gives a text that matches neither.
    EXPECT_EQ(world.InChild([&] {
      std::string started;
      for (int i = 0; i < c.oks; ++i) {
        // A new dialog for each OK, as in separate runs of the launcher: the second has to find
        // the entry in the file and raise its count to 2.
        Dialog dialog(world.dir.path(), templateText);
        dialog.frm->cmbOpenFile.UserType(text::FromUtf8(file.string()));
        dialog.frm->cmdOK.UserClick();
        started += std::to_string(dialog.fake.starter.calls.size());
      }
      return started;
    }),
              std::string(static_cast<size_t>(c.oks), '1'));
    if (c.count == 0) {
      EXPECT_FALSE(fs::exists(world.xbel));
      continue;
    }
    Bookmarks bookmarks = LoadBookmarks(world.xbel);
    ASSERT_TRUE(bookmarks);
    // Two OKs on the same file still make one entry, because the list is keyed by URI.
    EXPECT_EQ(g_bookmark_file_get_size(bookmarks.get()), 1);
    // The entry is looked up under the path of the started program, which is the name it is
    // recorded by.
    const AppInfo app = AppOf(bookmarks.get(), UriOf(file), program.string());
    EXPECT_TRUE(app.found);
    EXPECT_EQ(app.count, c.count);
  }
}

TEST(RecentLauncher, TheFileBoxOffersAnotherProgramsFilesOfTheSameExecutable) {
  RecentWorld world;
  const fs::path program = world.Program("viewer");
  const fs::path older = world.File("older.png");
  const fs::path newer = world.File("newer.png");
  const fs::path history = world.File("history.png");
  {
    Bookmarks bookmarks(g_bookmark_file_new());
    // The other program goes by the name Image Viewer, so only the executable in this command line
    // ties its entries to the template. The path is in single quotes and has to be read out of
    // them.
    const std::string exec = "'" + program.string() + "' %u";
    AddEntry(bookmarks.get(), UriOf(older), "Image Viewer", exec, 1700000100);
    AddEntry(bookmarks.get(), UriOf(newer), "Image Viewer", exec, 1700000300);
    // This entry and the next are the two most recent, yet neither may be offered: history.png is
    // already in the program's own history in VLM.INI, and gone.png does not exist on disk.
    AddEntry(bookmarks.get(), UriOf(history), "Image Viewer", exec, 1700000400);
    AddEntry(bookmarks.get(), UriOf(world.home / "gone.png"), "Image Viewer", exec, 1700000500);
    SaveBookmarks(bookmarks.get(), world.xbel);
  }
  test::WriteFileBytes(world.dir / "VLM.INI", "[viewer]\r\nFileNames0=" + history.string() +
                                                  "\r\nCommandLine=viewer %1\r\n");
  const std::string offered = world.InChild([&] {
    Dialog dialog(world.dir.path(), u"viewer %1");  // bare, found on PATH
    std::string names;
    for (const std::u16string& name : dialog.frm->cmbOpenFile.Offered()) {
      names += text::ToUtf8(name) + "\n";
    }
    return names;
  });
  // Latest use first: newer.png at 1700000300 stands before older.png at 1700000100, although it
  // was added to the list after it.
  EXPECT_EQ(offered, newer.string() + "\n" + older.string() + "\n");
}

// A dialog loaded ahead of its showing (the resident velmora's next one) offers, when asked
// again, what another program recorded since its load.
TEST(RecentLauncher, ADialogLoadedAheadOffersWhatWasRecordedSince) {
  RecentWorld world;
  const fs::path program = world.Program("viewer");
  const fs::path first = world.File("first.png");
  const fs::path later = world.File("later.png");
  const std::string exec = "'" + program.string() + "' %u";
  {
    Bookmarks bookmarks(g_bookmark_file_new());
    AddEntry(bookmarks.get(), UriOf(first), "Image Viewer", exec, 1700000100);
    SaveBookmarks(bookmarks.get(), world.xbel);
  }
  test::WriteFileBytes(world.dir / "VLM.INI", "[viewer]\r\nCommandLine=viewer %1\r\n");
  const std::string offered = world.InChild([&] {
    Dialog dialog(world.dir.path(), u"viewer %1");
    // Asks the box anew at each call, so the same lambda gives the list before and after the
    // change.
    auto names = [&] {
      std::string list;
      for (const std::u16string& name : dialog.frm->cmbOpenFile.Offered()) {
        list += text::ToUtf8(name) + "\n";
      }
      return list;
    };
    const std::string atLoad = names();
    {
      // The existing list is read and extended, so the first entry stays in the file next to the
      // new one.
      Bookmarks bookmarks = LoadBookmarks(world.xbel);
      AddEntry(bookmarks.get(), UriOf(later), "Image Viewer", exec, 1700000300);
      SaveBookmarks(bookmarks.get(), world.xbel);
    }
    dialog.frm->OfferRecentFiles();
    return atLoad + "--\n" + names();
  });
  // Before the marker stands the list as loaded, after it the one asked for again: later.png leads
  // by its time of use, and first.png appears once, not a second time from the repeated offer.
  EXPECT_EQ(offered, first.string() + "\n--\n" + later.string() + "\n" + first.string() + "\n");
}

}  // namespace
}  // namespace velmora::platform::posix::recent_test
