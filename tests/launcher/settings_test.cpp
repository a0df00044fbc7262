// Per-program settings: loading at every change of the program text, and the commit of OK.
#include <gtest/gtest.h>

#include "launcher/LauncherFixture.h"
#include "settings/cIni.h"

namespace velmora::test {
namespace {

using List = std::vector<std::u16string>;

// E, ED and EDX share a beginning, so each further character names another section or none. Every
// load must set all controls, or values of the previous program would remain on the dialog.
TEST_F(LauncherTest, TypingLoadsAtEveryCharacter) {
  WriteIni(
      "[E]\r\nFileNames0=e-file\r\nUseCommand=1\r\nAutoClose=0\r\nWindowSize=1\r\n"
      "[ED]\r\nFileNames0=ed-1\r\nFileNames1=ed-2\r\nMaxRecentFiles=9\r\nWindowSize=2\r\n");
  frmMain& frm = Start();
  frm.cmbProgram.UserType(u"E");
  EXPECT_EQ(FileList(), List{u"e-file"});
  EXPECT_EQ(frm.chkUseCommand.Value(), 1);
  EXPECT_TRUE(frm.chkAutoClose.Enabled());
  EXPECT_EQ(frm.cmbWindouSize.ListIndex(), 1);

  frm.cmbProgram.UserType(u"ED");
  EXPECT_EQ(FileList(), (List{u"ed-1", u"ed-2"}));
  EXPECT_EQ(frm.cmbOpenFile.Text(), u"ed-1");
  EXPECT_EQ(frm.txtMaxRecentFiles.Text(), u"9");
  // [ED] has neither UseCommand nor AutoClose. The expected 0 and 1 are the defaults, the opposite
  // of the 1 and 0 loaded for E just before, so a skipped key would be noticed. AutoClose is
  // enabled only while UseCommand is checked.
  EXPECT_EQ(frm.chkUseCommand.Value(), 0);
  EXPECT_FALSE(frm.chkAutoClose.Enabled());
  EXPECT_EQ(frm.chkAutoClose.Value(), 1);

  frm.cmbProgram.UserType(u"EDX");  // no section: defaults
  EXPECT_EQ(FileList(), List{});
  EXPECT_EQ(frm.cmbOpenFile.Text(), u"");
  EXPECT_EQ(frm.txtMaxRecentFiles.Text(), u"0");
  EXPECT_EQ(frm.chkShortFileName.Value(), 0);
  EXPECT_EQ(frm.chkUseCommand.Value(), 0);
  EXPECT_EQ(frm.chkAutoClose.Value(), 1);
  EXPECT_EQ(frm.cmbWindouSize.ListIndex(), 0);

  // Loads ED again first, because the dialog holds the defaults of EDX at this point and keeping
  // those would prove nothing.
  frm.cmbProgram.UserType(u"ED");
  frm.cmbProgram.UserType(u"");  // emptying keeps the last load
  EXPECT_EQ(FileList(), (List{u"ed-1", u"ed-2"}));
  EXPECT_EQ(frm.txtMaxRecentFiles.Text(), u"9");
}

// Check boxes accept 0 to 2 and the window list accepts -1 to 2; anything else loads as the
// default 0, 0, 1, 0. The range has to be checked before the value is narrowed to 16 bits: 65537
// would turn into 1 and 65538 into 2, both of which a control accepts.
TEST_F(LauncherTest, StoredValuesAControlWouldRefuseLoadAsDefaults) {
  struct Case {
    const char* stored;
    int16_t shortName, useCommand, autoClose, windowIndex;
  } cases[] = {
      {"ShortFileName=7\r\nUseCommand=-1\r\nAutoClose=3\r\nWindowSize=5\r\n", 0, 0, 1, 0},
      {"ShortFileName=65537\r\nUseCommand=65536\r\nAutoClose=65538\r\nWindowSize=65538\r\n", 0, 0,
       1, 0},
      {"ShortFileName=2\r\nUseCommand=2\r\nAutoClose=2\r\nWindowSize=-1\r\n", 2, 2, 2, -1},
      {"WindowSize=-2\r\n", 0, 0, 1, 0},
      {"UseCommand=1\r\n", 0, 1, 1, 0},  // ShortFileName missing loads as unchecked
  };
  for (const Case& c : cases) {
    WriteIni(std::string("[ED]\r\n") + c.stored);
    frmMain& frm = Start(u"ED");
    EXPECT_EQ(frm.chkShortFileName.Value(), c.shortName) << c.stored;
    EXPECT_EQ(frm.chkUseCommand.Value(), c.useCommand) << c.stored;
    EXPECT_EQ(frm.chkAutoClose.Value(), c.autoClose) << c.stored;
    EXPECT_EQ(frm.cmbWindouSize.ListIndex(), c.windowIndex) << c.stored;
  }
}

// The key is present but has no value, which is a different case from a missing key. The box must
// still show a number.
TEST_F(LauncherTest, EmptyStoredHistoryLengthLoadsAsZero) {
  WriteIni("[ED]\r\nMaxRecentFiles=\r\n");
  EXPECT_EQ(Start(u"ED").txtMaxRecentFiles.Text(), u"0");
}

// Compares the whole file, so the order of keys, the line ends and the defaults written for
// untouched controls are all fixed. The section keeps the bare program path as its name, and the
// template goes into CommandLine. B.TXT takes number 0 and pushes A.TXT to 1.
TEST_F(LauncherTest, SaveWritesTheDocumentedSection) {
  WriteIni("[C:\\TOOLS\\ED.EXE]\r\nFileNames0=C:\\DOCS\\A.TXT\r\n");
  frmMain& frm = Start(u"C:\\TOOLS\\ED.EXE %1");
  frm.cmbOpenFile.UserType(u"C:\\DOCS\\B.TXT");
  frm.cmdOK.UserClick();
  // The template as started comes first, the documented keys follow in their order.
  EXPECT_EQ(
      ReadIni(),
      "[C:\\TOOLS\\ED.EXE]\r\nCommandLine=C:\\TOOLS\\ED.EXE %1\r\n"
      "FileNames0=C:\\DOCS\\B.TXT\r\nFileNames1=C:\\DOCS\\A.TXT\r\n"
      "MaxRecentFiles=0\r\nShortFileName=0\r\nUseCommand=0\r\nAutoClose=1\r\nWindowSize=0\r\n");
}

// Choosing c turns a,b,c,d,e into c,a,b,d,e, and the limit of 3 leaves c,a,b. The limit typed in
// the dialog counts for this same OK, not the stored 5.
TEST_F(LauncherTest, ChosenFileMovesToTheTopAndTheLimitCutsTheStoredTail) {
  WriteIni(
      "[ED]\r\nFileNames0=a\r\nFileNames1=b\r\nFileNames2=c\r\nFileNames3=d\r\n"
      "FileNames4=e\r\nMaxRecentFiles=5\r\n");
  frmMain& frm = Start(u"ED");
  frm.cmbOpenFile.UserType(u"c");
  frm.txtMaxRecentFiles.SetText(u"3");
  frm.cmdOK.UserClick();
  EXPECT_EQ(FileList(), (List{u"c", u"a", u"b"}));
  EXPECT_EQ(Stored("ED", "FileNames0"), "c");
  EXPECT_EQ(Stored("ED", "FileNames2"), "b");
  // Numbers 3 and 4 must be deleted, not just left unwritten. Reading runs on until a number is
  // missing, so a leftover FileNames3 would bring d back at the next load.
  EXPECT_EQ(Stored("ED", "FileNames3"), "<missing>");
  EXPECT_EQ(Stored("ED", "FileNames4"), "<missing>");
  EXPECT_EQ(Stored("ED", "MaxRecentFiles"), "3");
}

// Number 1 is missing, so reading ends after "first". Deleting the old tail stops at the same gap,
// which is why OK leaves number 2 alone.
TEST_F(LauncherTest, HistoryBehindAGapIsNeitherReadNorDeleted) {
  WriteIni("[ED]\r\nFileNames0=first\r\nFileNames2=behind\r\n");
  frmMain& frm = Start(u"ED");
  EXPECT_EQ(FileList(), List{u"first"});
  frm.cmdOK.UserClick();
  EXPECT_EQ(Stored("ED", "FileNames0"), "first");
  EXPECT_EQ(Stored("ED", "FileNames2"), "behind");
}

// OK with an empty file still starts the program and stores the options; only the history is left
// as it was.
TEST_F(LauncherTest, EmptyFileTextStaysOutOfTheHistory) {
  WriteIni("[ED]\r\nFileNames0=a\r\nFileNames1=b\r\n");
  frmMain& frm = Start(u"ED");
  frm.cmbOpenFile.UserType(u"");
  frm.chkShortFileName.SetValue(1);
  frm.cmdOK.UserClick();
  EXPECT_EQ(Stored("ED", "FileNames0"), "a");
  EXPECT_EQ(Stored("ED", "FileNames1"), "b");
  EXPECT_EQ(Stored("ED", "ShortFileName"), "1");
  ASSERT_EQ(Started().size(), 1u);
  // The template has no placeholder, so the file is appended after a blank. With an empty file
  // that blank remains at the end.
  EXPECT_EQ(Started()[0].commandLine, u"ED ");
}

TEST_F(LauncherTest, TheFirstTemplateOfAProgramKeepsTheProgramsSection) {
  frmMain& frm = Start(u"C:\\TOOLS\\ED.EXE %1");
  frm.cmbOpenFile.UserType(u"one");
  frm.cmdOK.UserClick();
  EXPECT_EQ(Stored("C:\\TOOLS\\ED.EXE", "FileNames0"), "one");
  // Another template of the program shows the program's history until it has its own.
  frmMain& other = Start(u"C:\\TOOLS\\ED.EXE -r %1");
  EXPECT_EQ(FileList(), List{u"one"});
  // The form opened with "one" as its file text, so OK writes it into the new section named by the
  // whole template.
  other.cmdOK.UserClick();
  EXPECT_EQ(Stored("C:\\TOOLS\\ED.EXE -r %1", "FileNames0"), "one");

  frmMain& quoted = Start(u"\"C:\\My Tools\\ED.EXE\" /x %1");
  quoted.cmbOpenFile.UserType(u"two");
  quoted.cmdOK.UserClick();
  // The section name is the path without its quotes, while the list entry checked below keeps the
  // template as typed, quotes included.
  EXPECT_EQ(Stored("C:\\My Tools\\ED.EXE", "FileNames0"), "two");
  // The list offers each template as it was last started.
  frmMain& listed = Start();
  EXPECT_EQ(listed.cmbProgram.List(0), u"\"C:\\My Tools\\ED.EXE\" /x %1");
  EXPECT_EQ(listed.cmbProgram.List(1), u"C:\\TOOLS\\ED.EXE -r %1");
  EXPECT_EQ(listed.cmbProgram.List(2), u"C:\\TOOLS\\ED.EXE %1");
}

// Two numbers belong to the same choice: the file stores the list index 2, and the starter
// receives 3, the ItemData of that entry.
TEST_F(LauncherTest, MaximizedIsStoredAsItsIndex) {
  frmMain& frm = Start(u"ED");
  frm.cmbWindouSize.SetListIndex(2);
  frm.cmdOK.UserClick();
  EXPECT_EQ(Stored("ED", "WindowSize"), "2");
  EXPECT_EQ(Started()[0].showWindow, 3);
}

TEST_F(LauncherTest, FormMethodsWithAnEmptyKeyDoNothing) {
  WriteIni("[ED]\r\n0=zero\r\n");
  frmMain& frm = Start(u"ED");
  frm.GetAllItems(u"");
  EXPECT_EQ(FileList(), List{});
  frm.cmbOpenFile.AddItem(u"x");
  // An entry is added beforehand so that a save that went ahead would have something to write. The
  // unchanged file shows that it did not.
  frm.SaveAllItems(u"");
  EXPECT_EQ(ReadIni(), "[ED]\r\n0=zero\r\n");
}

// The file holds 32770 entries, three more than the list takes. The last index is 32766, and the
// count of 32767 is the largest an int16_t can hold, so reading on would overflow the counter.
TEST_F(LauncherTest, HistoryReadStopsAtTheListsCapacity) {
  std::string ini = "[ED]\r\n";
  for (int i = 0; i < 32770; ++i) {
    ini += "FileNames" + std::to_string(i) + "=f" + std::to_string(i) + "\r\n";
  }
  WriteIni(ini);
  frmMain& frm = Start(u"ED");
  EXPECT_EQ(frm.cmbOpenFile.ListCount(), 32767);
  EXPECT_EQ(frm.cmbOpenFile.List(32766), u"f32766");
}

// The commit reaches the disk as one replacement: a commit killed at any moment leaves either
// the old file or the new one.
}  // namespace
}  // namespace velmora::test
