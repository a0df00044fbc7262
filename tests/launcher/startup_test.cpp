// Start-up: the controls as the dialog first shows them, the program list, the command line.
#include <gtest/gtest.h>

#include <string>

#include "launcher/LauncherFixture.h"
#include "platform/common/Utf8.h"

namespace velmora::test {
namespace {

using List = std::vector<std::u16string>;

// Builds the form directly instead of through Start, so the values are those of the construction,
// before any command line or settings are applied.
TEST_F(LauncherTest, ControlsHaveTheirCaptionsPlacesAndTabOrder) {
  frmMain frm(fake_.platform);
  // The rows stand in tab order: the loop expects TabIndex to equal the row number. A control
  // added in the middle needs its row at the same place, or all the rows after it fail.
  struct Case {
    forms::Control& control;
    const char16_t* caption;
    int32_t left, top, width, height;
  } cases[] = {
      {frm.Label1, u"起動するプログラム(&P):", 240, 240, 0, 0},
      {frm.cmbProgram, u"", 240, 480, 4215, 300},
      {frm.cmdProgram, u"参照", 4560, 480, 855, 300},
      {frm.Label3, u"開くファイル名(&F):", 240, 840, 0, 0},
      {frm.cmbOpenFile, u"", 240, 1080, 4215, 300},
      {frm.cmdOpenFile, u"参照", 4560, 1080, 855, 300},
      {frm.Label2, u"最大記憶履歴数（0で制限なし）(&M):", 240, 1560, 0, 0},
      {frm.txtMaxRecentFiles, u"", 3000, 1515, 735, 270},
      {frm.Label4, u"ウインドウの大きさ(&S):", 240, 1920, 0, 0},
      {frm.cmbWindouSize, u"", 1920, 1860, 1455, 300},
      {frm.chkShortFileName, u"短いファイル名を使う(&D)", 240, 2280, 2055, 180},
      {frm.chkUseCommand, u"COMMAND.COMで起動(&O)", 240, 2520, 2535, 180},
      {frm.chkAutoClose, u"終了時に閉じる(&C)", 3000, 2520, 1815, 180},
      {frm.cmdOK, u"OK", 5880, 120, 1215, 375},
      {frm.cmdCancel, u"キャンセル", 5880, 600, 1215, 375},
  };
  int16_t tab = 0;
  for (const Case& c : cases) {
    std::string name(c.control.Name().begin(), c.control.Name().end());
    EXPECT_EQ(c.control.Caption(), c.caption) << name;
    EXPECT_EQ(c.control.Left(), c.left) << name;
    EXPECT_EQ(c.control.Top(), c.top) << name;
    EXPECT_EQ(c.control.Width(), c.width) << name;
    EXPECT_EQ(c.control.Height(), c.height) << name;
    EXPECT_EQ(c.control.TabIndex(), tab++) << name;
  }
  EXPECT_EQ(frm.form().Caption(), u"Velmora");
  EXPECT_EQ(frm.form().ScaleWidth(), 7350);
  EXPECT_EQ(frm.form().ScaleHeight(), 2880);
  EXPECT_EQ(frm.form().FontName(), u"MS UI Gothic");
  EXPECT_EQ(frm.form().FontCharset(), 128);
  EXPECT_TRUE(frm.cmdOK.Default());
  EXPECT_TRUE(frm.cmdCancel.Cancel());
  EXPECT_TRUE(frm.cmbProgram.Editable());
  EXPECT_TRUE(frm.cmbOpenFile.Editable());
  EXPECT_FALSE(frm.cmbWindouSize.Editable());
  EXPECT_TRUE(frm.cmbProgram.OLEDropAllowed());
  EXPECT_TRUE(frm.cmbOpenFile.OLEDropAllowed());
  // The 15 rows of the table and the two elements of Line1 make 17. A control added to the form
  // without a row here is caught by this count.
  EXPECT_EQ(frm.form().Controls().size(), 17u);
}

// Without a program nothing is loaded, not even the defaults. That is why the window list has no
// selection and AutoClose is 0, while a program without a section gets 0 and 1 for them.
TEST_F(LauncherTest, EmptyCommandLineShowsTheInitialState) {
  frmMain& frm = Start();
  EXPECT_EQ(frm.cmbProgram.Text(), u"");
  EXPECT_EQ(frm.cmbOpenFile.Text(), u"");
  EXPECT_EQ(frm.cmbOpenFile.ListCount(), 0);
  EXPECT_EQ(frm.cmbWindouSize.ListIndex(), -1);
  EXPECT_EQ(frm.txtMaxRecentFiles.Text(), u"0");
  EXPECT_EQ(frm.chkShortFileName.Value(), 0);
  EXPECT_EQ(frm.chkUseCommand.Value(), 0);
  EXPECT_EQ(frm.chkAutoClose.Value(), 0);
  EXPECT_FALSE(frm.chkAutoClose.Enabled());
  EXPECT_FALSE(std::filesystem::exists(IniPath())) << "start-up writes nothing";
}

// Checks the window list and the two separator lines, the second of which is placed one pixel to
// the right of the first.
TEST_F(LauncherTest, WindowStateListAndSeparator) {
  frmMain& frm = Start();
  // ItemData carries the number handed to the starter, and it does not follow the index: entry 1
  // has 6 and entry 2 has 3. Reordering the list therefore means moving text and number together.
  const std::pair<std::u16string, int32_t> expected[] = {
      {u"通常", 1}, {u"最小化", 6}, {u"最大化", 3}};
  ASSERT_EQ(frm.cmbWindouSize.ListCount(), 3);
  for (int16_t i = 0; i < 3; ++i) {
    EXPECT_EQ(frm.cmbWindouSize.List(i), expected[i].first);
    EXPECT_EQ(frm.cmbWindouSize.ItemData(i), expected[i].second);
  }
  EXPECT_EQ(frm.Line1[0].BorderColor(), 0x80000010u);
  EXPECT_EQ(frm.Line1[1].BorderColor(), 0x80000014u);
  EXPECT_FLOAT_EQ(frm.Line1[0].X1(), 5640);
  EXPECT_FLOAT_EQ(frm.Line1[1].X1(), 5655);
  // X2 equals X1, so the line is vertical. Moving only one end would make it slant.
  EXPECT_FLOAT_EQ(frm.Line1[1].X2(), 5655);

  // Set before Start, because the form places the line while starting. One pixel is 7.5 twips
  // here, so 5640 becomes 5647.5 where the first form had 5655; rounding to whole twips would
  // fail.
  fake_.shell.twipsPerPixelX = 7.5f;
  frmMain& hiDpi = Start();
  EXPECT_FLOAT_EQ(hiDpi.Line1[1].X1(), 5647.5f);
}

TEST_F(LauncherTest, SettingsFileLiesInTheApplicationFolder) {
  frmMain& frm = Start();
  // The folder comes without a trailing backslash and the form adds one, so that file names can be
  // appended directly. A path that already ends in one, like a drive's root, must not get a
  // second.
  EXPECT_EQ(frm.gstrAppPath(), fake_.shell.appPath + u"\\");
  fake_.shell.appPath = u"C:\\";
  frmMain& root = Start();
  EXPECT_EQ(root.gstrAppPath(), u"C:\\") << "a drive's root keeps a single backslash";
}

// The file keeps the latest program last, and the list turns that round. [B] has no keys and is
// still listed, so an entry depends on the section and not on its content.
TEST_F(LauncherTest, ProgramListShowsSectionsLastFirst) {
  WriteIni("[A]\r\nx=1\r\n[B]\r\n[C]\r\nx=2\r\n");
  frmMain& frm = Start();
  ASSERT_EQ(frm.cmbProgram.ListCount(), 3);
  EXPECT_EQ(frm.cmbProgram.List(0), u"C");
  EXPECT_EQ(frm.cmbProgram.List(1), u"B");
  EXPECT_EQ(frm.cmbProgram.List(2), u"A");
}

TEST_F(LauncherTest, ProgramListOfMoreSectionsThanItHoldsShowsTheLastOnes) {
  // The most recently used programs come last in the file: those are the ones the list keeps.
  const int sections = forms::ComboBox::kMaxListCount + 100;
  // The sections are P0 up to P(max + 99), 100 more than fit. Filling from the end of the file
  // puts the highest number at index 0 and P100 at the last index, and leaves out P0 to P99.
  std::string text;
  for (int i = 0; i < sections; ++i) text += "[P" + std::to_string(i) + "]\r\n";
  WriteIni(text);
  frmMain& frm = Start();
  ASSERT_EQ(frm.cmbProgram.ListCount(), forms::ComboBox::kMaxListCount);
  EXPECT_EQ(frm.cmbProgram.List(0), u"P" + text::FromUtf8(std::to_string(sections - 1)));
  EXPECT_EQ(frm.cmbProgram.List(forms::ComboBox::kMaxListCount - 1), u"P100");
}

// The template has arguments that no section is named after, so the history is found through its
// program part, C:\TOOLS\ED.EXE. All values must be in the controls as soon as Start returns,
// without any further change of the text.
TEST_F(LauncherTest, CommandLineWithAKnownTemplateLoadsItsHistoryBeforeShowing) {
  WriteIni(
      "[C:\\TOOLS\\ED.EXE]\r\nFileNames0=C:\\DOCS\\B.TXT\r\nFileNames1=C:\\DOCS\\A.TXT\r\n"
      "MaxRecentFiles=5\r\nShortFileName=1\r\nUseCommand=1\r\nAutoClose=0\r\nWindowSize=2\r\n");
  frmMain& frm = Start(u"C:\\TOOLS\\ED.EXE -r %1");
  EXPECT_EQ(frm.cmbProgram.Text(), u"C:\\TOOLS\\ED.EXE -r %1");
  EXPECT_EQ(FileList(), (List{u"C:\\DOCS\\B.TXT", u"C:\\DOCS\\A.TXT"}));
  EXPECT_EQ(frm.cmbOpenFile.Text(), u"C:\\DOCS\\B.TXT");
  EXPECT_EQ(frm.txtMaxRecentFiles.Text(), u"5");
  EXPECT_EQ(frm.chkShortFileName.Value(), 1);
  EXPECT_EQ(frm.chkUseCommand.Value(), 1);
  EXPECT_TRUE(frm.chkAutoClose.Enabled());
  // The stored 0 differs from the default 1 and also has to survive the enabling of the box that
  // UseCommand=1 brings.
  EXPECT_EQ(frm.chkAutoClose.Value(), 0);
  EXPECT_EQ(frm.cmbWindouSize.ListIndex(), 2);
  // The selection is made by index, and the text follows from it.
  EXPECT_EQ(frm.cmbWindouSize.Text(), u"最大化");
}

TEST_F(LauncherTest, PickingAProgramLoadsItsOwnSection) {
  // A file written elsewhere, without templates: a name with a blank is offered quoted, so that
  // it names its own section and not the one of the part before the blank.
  WriteIni("[C:\\My]\r\nFileNames0=mine\r\n[C:\\My Tools\\ED.EXE]\r\nFileNames0=its own\r\n");
  // Neither section has a CommandLine, so the list builds its entries from the section names. Only
  // the name with a blank gets quotes; C:\My is offered as it stands.
  frmMain& frm = Start();
  ASSERT_EQ(frm.cmbProgram.List(0), u"\"C:\\My Tools\\ED.EXE\"");
  EXPECT_EQ(frm.cmbProgram.List(1), u"C:\\My");
  // Picking has to load just as typing does. Were the quotes lost on the way, the text would name
  // C:\My and the list would show "mine".
  frm.cmbProgram.UserPick(0);
  EXPECT_EQ(FileList(), List{u"its own"});
}

}  // namespace
}  // namespace velmora::test
