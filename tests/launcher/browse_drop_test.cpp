// Browsing, dropping and the interpreter option's coupling with its close option.
#include <gtest/gtest.h>

#include "launcher/LauncherFixture.h"

namespace velmora::test {
namespace {

using fakes::FakeFileDialogs;
using List = std::vector<std::u16string>;

// The one-character string carries the NUL explicitly: appending the literal "\0" as a C string
// would add nothing, since it ends at its first byte.
std::string Nul(std::string text) {
  return text + std::string(1, '\0');
}
// Cuts at the first NUL, so leftover buffer bytes don't enter the comparison; without a NUL, find
// gives npos and substr keeps the whole text. An absent buffer reads "<null>", which tells it from
// an empty one.
std::string Before(const std::optional<std::string>& buffer) {
  return buffer ? buffer->substr(0, buffer->find('\0')) : "<null>";
}

// The split knows nothing of quotes or arguments: in the first case the last backslash follows "My
// Tools", so the folder keeps the opening quote and the name keeps the closing quote and "-r %1".
// Without a backslash both parts are empty, not the text itself. No answer is queued, so each
// dialog counts as cancelled.
TEST_F(LauncherTest, BrowsingForAProgramHandsTheDialogTheBoxTextSplitAtItsLastBackslash) {
  struct Case {
    const char* name;
    std::u16string boxText;
    std::string fileName, folder;
  } cases[] = {
      {"quoted template with arguments", u"\"C:\\My Tools\\ED.EXE\" -r %1", "ED.EXE\" -r %1",
       "\"C:\\My Tools\\"},
      {"no backslash", u"ed -r %1", "", ""},
  };
  for (const Case& c : cases) {
    // The fake outlives each case's form, so its record is emptied for the count of one below to
    // hold.
    fake_.fileDialogs.calls.clear();
    frmMain& frm = Start(c.boxText);
    frm.cmdProgram.UserClick();
    ASSERT_EQ(fake_.fileDialogs.calls.size(), 1u) << c.name;
    const FakeFileDialogs::Call& call = fake_.fileDialogs.calls[0];
    EXPECT_FALSE(call.save);
    EXPECT_EQ(Before(call.file), c.fileName) << c.name;
    EXPECT_EQ(call.initialDir, c.folder) << c.name;
    EXPECT_EQ(call.title, Ansi(u"起動するプログラム"));
    // Label and pattern alternate, each ended by its own NUL. Both sides must be compared as
    // std::string, as a C string comparison would stop after the first label.
    EXPECT_EQ(call.filter, Nul(Ansi(u"実行ファイル (*.exe)")) + Nul("*.exe") +
                               Nul(Ansi(u"すべてのファイル (*.*)")) + Nul("*.*"));
    EXPECT_EQ(call.flags, 4u);
    EXPECT_EQ(call.hwndOwner, frm.form().hWnd());
    EXPECT_EQ(frm.cmbProgram.Text(), c.boxText) << "a cancelled dialog changes nothing";
  }
}

// For the program box, outer blanks, quotes and arguments are taken off before the platform is
// asked: "  /usr/bin/gimp   %1" asks about /usr/bin/gimp. The file box's text goes out untouched,
// leading blank and quotes included.
TEST_F(LauncherTest, APlatformThatPlacesTheDialogItselfGetsTheProgramPartOrTheWholeFileText) {
  // A platform of /-separated paths: its own folder and name reach the dialog, not the
  // backslash split of the box text.
  fake_.fileDialogs.dialogStart = [](std::u16string_view path) {
    // The two prefixes show that the dialog got the hook's answer, and that folder and name were
    // not swapped: "gimp" must arrive as "dir:gimp" and "name:gimp".
    return platform::DialogStart{u"dir:" + std::u16string(path), u"name:" + std::u16string(path)};
  };
  struct Case {
    const char* name;
    bool programBox;
    std::u16string boxText;
    std::u16string asked;  // the path the platform is asked about
  } cases[] = {
      {"quoted template with arguments", true, u"\"/opt/My Editor/edit\" -n %1",
       u"/opt/My Editor/edit"},
      {"template with blanks around", true, u"  /usr/bin/gimp   %1", u"/usr/bin/gimp"},
      {"folder-less program", true, u"gimp %1", u"gimp"},
      {"file with blanks", false, u"/home/u/会議 議事録.txt", u"/home/u/会議 議事録.txt"},
      {"file text is taken whole", false, u" \"/a b/c\" -x", u" \"/a b/c\" -x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake_.fileDialogs.calls.clear();
    fake_.fileDialogs.startPaths.clear();
    frmMain& frm = Start(c.programBox ? c.boxText : u"ED");
    // The command line fills the program box, so a file case starts with "ED" there and types its
    // own text here.
    if (!c.programBox) frm.cmbOpenFile.UserType(c.boxText);
    (c.programBox ? frm.cmdProgram : frm.cmdOpenFile).UserClick();
    ASSERT_EQ(fake_.fileDialogs.calls.size(), 1u);
    EXPECT_EQ(fake_.fileDialogs.startPaths, List{c.asked});
    EXPECT_EQ(Before(fake_.fileDialogs.calls[0].file), Ansi(u"name:" + c.asked));
    EXPECT_EQ(fake_.fileDialogs.calls[0].initialDir, Ansi(u"dir:" + c.asked));
    EXPECT_EQ((c.programBox ? frm.cmbProgram : frm.cmbOpenFile).Text(), c.boxText);
  }
}

TEST_F(LauncherTest, ChosenProgramReplacesTheWholeTemplateAndLoadsItsSection) {
  // The second section is a decoy: a path cut at its blank would be /usr/bin/my and would list
  // /mine.
  WriteIni("[/usr/bin/my editor]\r\nFileNames0=/doc/one\r\n[/usr/bin/my]\r\nFileNames0=/mine\r\n");
  frmMain& frm = Start(u"old -x %1");
  // Set after loading, so the owner checked below must be read when the button is clicked.
  frm.form().SetHWnd(0x4711);
  fake_.fileDialogs.answers.push_back(FakeFileDialogs::AcceptOne("/usr/bin/my editor"));
  frm.cmdProgram.UserClick();
  EXPECT_EQ(frm.cmbProgram.Text(), u"\"/usr/bin/my editor\"") << "quoted: it holds a blank";
  EXPECT_EQ(FileList(), List{u"/doc/one"}) << "the chosen program's own section";
  EXPECT_EQ(fake_.fileDialogs.calls[0].hwndOwner, 0x4711u);
}

TEST_F(LauncherTest, BrowsingForAFileFillsTheFileBoxOnly) {
  frmMain& frm = Start(u"ED");
  frm.cmbOpenFile.UserType(u"C:\\DOCS\\A.TXT");
  fake_.fileDialogs.answers.push_back(FakeFileDialogs::AcceptOne("C:\\DOCS\\B.TXT"));
  frm.cmdOpenFile.UserClick();
  const FakeFileDialogs::Call& call = fake_.fileDialogs.calls.at(0);
  EXPECT_EQ(call.title, Ansi(u"開くファイル名"));
  EXPECT_EQ(call.filter, Nul(Ansi(u"すべてのファイル (*.*)")) + Nul("*.*"));
  EXPECT_EQ(Before(call.file), "A.TXT");
  EXPECT_EQ(call.initialDir, "C:\\DOCS\\");
  EXPECT_EQ(frm.cmbOpenFile.Text(), u"C:\\DOCS\\B.TXT");
  EXPECT_EQ(frm.cmbProgram.Text(), u"ED");

  fake_.fileDialogs.answers.push_back(FakeFileDialogs::Fail(0xFFFF));
  frm.cmdOpenFile.UserClick();
  EXPECT_EQ(frm.cmbOpenFile.Text(), u"C:\\DOCS\\B.TXT") << "a failed dialog changes nothing";
}

TEST_F(LauncherTest, DropTakesTheFirstFileOfAFileListOnly) {
  WriteIni("[/bin/ed]\r\nFileNames0=/from/section\r\n");
  frmMain& frm = Start();
  // A marker entry: a file drop that reloaded or cleared the list would lose it.
  frm.cmbOpenFile.AddItem(u"kept");
  forms::DataObject three = forms::DataObject::FromFiles({u"/a/one", u"/a/two", u"/a/three"});
  frm.cmbOpenFile.UserDrop(three);
  EXPECT_EQ(frm.cmbOpenFile.Text(), u"/a/one");
  EXPECT_EQ(FileList(), List{u"kept"}) << "the box's list is not changed";

  // Plain text holds no file list, so both boxes must ignore it: one keeps /a/one, the other stays
  // empty.
  forms::DataObject text = forms::DataObject::FromText(u"/a/text");
  frm.cmbOpenFile.UserDrop(text);
  frm.cmbProgram.UserDrop(text);
  EXPECT_EQ(frm.cmbOpenFile.Text(), u"/a/one");
  EXPECT_EQ(frm.cmbProgram.Text(), u"");

  forms::DataObject program = forms::DataObject::FromFiles({u"/bin/ed"});
  frm.cmbProgram.UserDrop(program);
  EXPECT_EQ(frm.cmbProgram.Text(), u"/bin/ed");
  EXPECT_EQ(FileList(), List{u"/from/section"}) << "a dropped program loads its section";
}

TEST_F(LauncherTest, CloseOptionIsEnabledExactlyWhenTheInterpreterOptionIsNotZero) {
  frmMain& frm = Start();
  // The value 2 shows that the test is for nonzero, not for 1; the zeros between make each
  // enabling start from a disabled box.
  const std::pair<int16_t, bool> steps[] = {{1, true}, {0, false}, {2, true}, {0, false}};
  for (auto [value, enabled] : steps) {
    frm.chkUseCommand.SetValue(value);
    EXPECT_EQ(frm.chkAutoClose.Enabled(), enabled) << value;
  }
  frm.chkAutoClose.SetValue(1);
  frm.chkUseCommand.SetValue(0);
  EXPECT_EQ(frm.chkAutoClose.Value(), 1) << "the close option's value is left alone";
}

TEST_F(LauncherTest, CloseBoxEndsAndStoresNothing) {
  frmMain& frm = Start(u"ED");
  frm.cmbOpenFile.UserType(u"x");
  frm.Form_Unload();
  EXPECT_TRUE(frm.Ended());
  // The test writes no INI itself, so a file here would come from the dialog, whether from loading
  // or from closing.
  EXPECT_FALSE(std::filesystem::exists(IniPath()));
  EXPECT_TRUE(Started().empty());
}

}  // namespace
}  // namespace velmora::test
