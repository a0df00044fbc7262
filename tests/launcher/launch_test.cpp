// The OK sequence: program check, history-length check, composition and start of the command.
#include <gtest/gtest.h>

#include "launcher/LauncherFixture.h"

namespace velmora::test {
namespace {

// A string object, not a literal: the expected texts are joined with +, which C++ does not define
// for two literals.
const std::u16string Q = u"\"";

// The check boxes have three states: 0 off, 1 on and 2 grayed, hence numbers and not bool. The
// defaults give a direct start without the interpreter.
struct Options {
  int16_t shortName = 0, useCommand = 0, autoClose = 1;
};

class LaunchTest : public LauncherTest {
 protected:
  // Types the program and the file, sets the options and presses OK.
  void PressOK(const std::u16string& program, const std::u16string& file, Options options = {}) {
    frmMain& frm = Start();
    // The program goes in before the file, because a change of program loads that program's
    // history into the file box.
    frm.cmbProgram.UserType(program);
    frm.cmbOpenFile.UserType(file);
    // All three are set on every call: the settings file stays between the cases of a loop, and an
    // earlier OK has stored its own options for the same program.
    frm.chkShortFileName.SetValue(options.shortName);
    frm.chkUseCommand.SetValue(options.useCommand);
    frm.chkAutoClose.SetValue(options.autoClose);
    frm.cmdOK.UserClick();
  }
};

// Without %1 the file follows the program after one blank, so an empty file leaves that blank at
// the end. With %1 each placeholder is replaced in a single pass, and the inserted text is not
// looked at again. A blank, comma or quote in the name brings quotes around it, with inner quotes
// doubled: a,"b becomes "a,""b". The interpreter is used only for the value 1, with /C only when
// the close option is exactly 1 and /K otherwise.
TEST_F(LaunchTest, ComposesTheCommandLine) {
  struct Case {
    const char* name;
    std::u16string program, file;
    Options options;
    std::u16string expected;
  } cases[] = {
      {"appended",
       u"C:\\TOOLS\\ED.EXE",
       u"C:\\DOCS\\A.TXT",
       {},
       u"C:\\TOOLS\\ED.EXE C:\\DOCS\\A.TXT"},
      {"every placeholder",
       u"C:\\TOOLS\\ED.EXE -n %1 -o %1.bak",
       u"C:\\DOCS\\A.TXT",
       {},
       u"C:\\TOOLS\\ED.EXE -n C:\\DOCS\\A.TXT -o C:\\DOCS\\A.TXT.bak"},
      {"interpreter, close",
       u"C:\\TOOLS\\ED.EXE",
       u"C:\\DOCS\\A.TXT",
       {0, 1, 1},
       u"COMMAND.COM /C C:\\TOOLS\\ED.EXE C:\\DOCS\\A.TXT"},
      {"interpreter, stay",
       u"C:\\TOOLS\\ED.EXE",
       u"C:\\DOCS\\A.TXT",
       {0, 1, 0},
       u"COMMAND.COM /K C:\\TOOLS\\ED.EXE C:\\DOCS\\A.TXT"},
      {"empty file", u"C:\\TOOLS\\ED.EXE", u"", {}, u"C:\\TOOLS\\ED.EXE "},
      {"empty file into placeholder", u"C:\\TOOLS\\ED.EXE %1", u"", {}, u"C:\\TOOLS\\ED.EXE "},
      {"grayed interpreter adds no prefix", u"ED", u"A", {0, 2, 1}, u"ED A"},
      {"grayed close keeps the interpreter", u"ED", u"A", {0, 1, 2}, u"COMMAND.COM /K ED A"},
      {"name with blank is quoted",
       u"ED",
       u"C:\\My Docs\\a.txt",
       {},
       u"ED " + Q + u"C:\\My Docs\\a.txt" + Q},
      {"name with comma and quote",
       u"ED",
       u"a," + Q + u"b",
       {},
       u"ED " + Q + u"a," + Q + Q + u"b" + Q},
      {"placeholder inside quotes gets the quoted name",
       u"ED " + Q + u"%1" + Q,
       u"a b",
       {},
       u"ED " + Q + Q + u"a b" + Q + Q},
      {"untrimmed program text", u"  ED  ", u"A", {}, u"  ED   A"},
      {"%1 in the file text is not searched again", u"ED %1 %1", u"%1", {}, u"ED %1 %1"},
      {"blanks-only program goes on", u"   ", u"A", {}, u"    A"},
  };
  for (const Case& c : cases) {
    fake_.starter.calls.clear();
    PressOK(c.program, c.file, c.options);
    ASSERT_EQ(Started().size(), 1u) << c.name;
    EXPECT_EQ(Started()[0].commandLine, c.expected) << c.name;
    EXPECT_TRUE(frm_->Ended()) << c.name;
    // The fake shell outlives the dialog of one case, so its count is checked and then put back to
    // zero for the next.
    EXPECT_EQ(fake_.shell.endCalls, 1) << c.name;
    fake_.shell.endCalls = 0;
  }
}

TEST_F(LaunchTest, ShortNameOptionUsesTheShortFormUnquoted) {
  fake_.shortPaths.table["C:\\My Docs\\a.txt"] = "C:\\MYDOCS~1\\A.TXT";
  // Grayed counts as on here, while the interpreter option takes only 1 as on.
  for (int16_t value : {int16_t{1}, int16_t{2}}) {
    fake_.starter.calls.clear();
    PressOK(u"ED", u"C:\\My Docs\\a.txt", {value, 0, 1});
    ASSERT_EQ(Started().size(), 1u);
    EXPECT_EQ(Started()[0].commandLine, u"ED C:\\MYDOCS~1\\A.TXT") << value;
  }
  fake_.starter.calls.clear();
  // The table has no entry for this path, so the lookup finds nothing to put in its place.
  PressOK(u"ED", u"C:\\Gone Away\\b.txt", {1, 0, 1});
  EXPECT_EQ(Started()[0].commandLine, u"ED " + Q + u"C:\\Gone Away\\b.txt" + Q)
      << "no short form: the quoted long form";
}

// The codes do not follow the order of the list: index 1 starts with 6 and index 2 with 3. No
// selection, -1, falls back to the code of the first entry.
TEST_F(LaunchTest, WindowStateCodeIsTheTagNotTheIndex) {
  struct Case {
    int16_t index;
    int32_t code;
  } cases[] = {{0, 1}, {1, 6}, {2, 3}, {-1, 1}};
  for (const Case& c : cases) {
    fake_.starter.calls.clear();
    frmMain& frm = Start();
    frm.cmbProgram.UserType(u"ED");
    frm.cmbWindouSize.SetListIndex(c.index);
    frm.cmdOK.UserClick();
    ASSERT_EQ(Started().size(), 1u);
    EXPECT_EQ(Started()[0].showWindow, c.code) << c.index;
    // The file keeps the index, -1 included, and not the code given to the start.
    EXPECT_EQ(Stored("ED", "WindowSize"), std::to_string(c.index));
  }
}

TEST_F(LaunchTest, EmptyProgramWarnsAndChangesNothing) {
  frmMain& frm = Start();
  frm.cmbOpenFile.UserType(u"A.TXT");
  // A text the history-length check would not accept, to show which of the two checks comes first.
  frm.txtMaxRecentFiles.SetText(u"abc");
  frm.cmdOK.UserClick();
  ASSERT_EQ(fake_.shell.messageBoxes.size(), 1u);
  EXPECT_EQ(fake_.shell.messageBoxes[0].prompt, u"起動するプログラムが指定されていません。");
  EXPECT_EQ(fake_.shell.messageBoxes[0].buttons, 48);
  EXPECT_EQ(fake_.shell.messageBoxes[0].title, u"Velmora");
  EXPECT_TRUE(Started().empty());
  EXPECT_FALSE(frm.Ended());
  // The text is untouched because the program check ends the OK before the history length is
  // looked at.
  EXPECT_EQ(frm.txtMaxRecentFiles.Text(), u"abc");
  EXPECT_FALSE(std::filesystem::exists(IniPath()));
}

// A text that is no number, is below zero after rounding or does not fit 32 bits is stored as 0; a
// valid one is stored as typed. The limit is the number rounded, with halves going to the even
// neighbour: 2.5 keeps 2 files and 3.5 keeps 4. A result of 0 means no limit, so 0.5 and -0.4 keep
// all six.
TEST_F(LaunchTest, HistoryLengthTextIsCheckedStoredAndApplied) {
  struct Case {
    std::u16string text;
    std::string stored;
    size_t historyAfter;  // with five files stored and a new one chosen
  } cases[] = {
      {u"letters", "0", 6},
      {u"", "0", 6},
      {u"-3", "0", 6},
      {u"-0.4", "-0.4", 6},
      {u"2.5", "2.5", 2},
      {u"3.5", "3.5", 4},
      {u" 7 ", "\" 7 \"", 6},
      {u"1e1", "1e1", 6},
      {u"+2", "+2", 2},
      {u"0.5", "0.5", 6},
      {u"1,000", "0", 6},
      {u"99999999999", "0", 6},
      {u"2147483647", "2147483647", 6},
      {u"&H10", "0", 6},
      {u"1.5e", "0", 6},
      {u".5e1", ".5e1", 5},
  };
  for (const Case& c : cases) {
    WriteIni(
        "[ED]\r\nFileNames0=a\r\nFileNames1=b\r\nFileNames2=c\r\nFileNames3=d\r\n"
        "FileNames4=e\r\n");
    frmMain& frm = Start(u"ED");
    frm.cmbOpenFile.UserType(u"new");
    frm.txtMaxRecentFiles.SetText(c.text);
    frm.cmdOK.UserClick();
    // The stored value keeps the text's blanks, in quotes, so that the store gives them back.
    std::string raw = ReadIni();
    // The line end is part of the search: without it an expected 0 would also match a stored 0.5.
    EXPECT_NE(raw.find("MaxRecentFiles=" + c.stored + "\r\n"), std::string::npos)
        << std::string(c.text.begin(), c.text.end()) << "\n"
        << raw;
    EXPECT_EQ(FileList().size(), c.historyAfter) << std::string(c.text.begin(), c.text.end());
    EXPECT_EQ(FileList().front(), u"new");
  }
}

// The settings are saved only after a successful start, so a failed one neither changes an
// existing file nor creates a new one, and the dialog stays open for another try.
TEST_F(LaunchTest, FailedStartShowsTheReasonAndLeavesNoTrace) {
  fake_.starter.failWith = u"プログラムが見つかりません: ED";
  const std::string before = "[Other]\r\nFileNames0=x\r\n[ED]\r\nFileNames0=old\r\n";
  for (const bool fileThere : {false, true}) {
    std::filesystem::remove(IniPath());
    if (fileThere) WriteIni(before);
    fake_.shell.messageBoxes.clear();
    frmMain& frm = Start();
    frm.cmbProgram.UserType(u"ED");
    frm.cmbOpenFile.UserType(u"A.TXT");
    frm.cmdOK.UserClick();
    ASSERT_EQ(fake_.shell.messageBoxes.size(), 1u);
    EXPECT_EQ(fake_.shell.messageBoxes[0].prompt,
              u"プログラムを起動できませんでした。\nプログラムが見つかりません: ED");
    EXPECT_EQ(fake_.shell.messageBoxes[0].buttons, 48);
    EXPECT_EQ(fake_.shell.messageBoxes[0].title, u"Velmora");
    EXPECT_FALSE(frm.Ended());
    if (fileThere) {
      EXPECT_EQ(ReadIni(), before) << "byte for byte as before OK";
    } else {
      EXPECT_FALSE(std::filesystem::exists(IniPath()));
    }
  }
}

// The profile functions strip blanks at both ends of a value and one pair of matching quotes
// around it, so such texts survive only if the save adds quotes of its own. The list has blanks,
// paired and single quotes, two-byte characters and the file's own = and ; signs.
TEST_F(LaunchTest, StoredTextsReadBackExactly) {
  const std::u16string texts[] = {
      u" leading blank.txt", u"trailing blank.txt ", u"\"quoted\"", u"'single'",
      u"\"open only",        u"日本語 ファイル.txt", u"a=b;c",      u"  ",
  };
  for (const std::u16string& text : texts) {
    std::filesystem::remove(IniPath());
    frmMain& frm = Start();
    // The text's first character is added to the template, so the program text is put to the same
    // test: the first case ends in a blank, the third in an open quote.
    const std::u16string program = u"\"/opt/My Tools/ed\" -n %1" + text.substr(0, 1);
    frm.cmbProgram.UserType(program);
    frm.cmbOpenFile.UserType(text);
    frm.txtMaxRecentFiles.SetText(u" 7 ");
    frm.cmdOK.UserClick();
    ASSERT_TRUE(frm.Ended());

    // A new dialog, so that what is compared comes from the file and not from the boxes just
    // filled.
    frmMain& again = Start(program);
    EXPECT_EQ(FileList(), std::vector<std::u16string>{text})
        << std::string(text.begin(), text.end());
    EXPECT_EQ(again.txtMaxRecentFiles.Text(), u" 7 ");
    EXPECT_EQ(again.cmbProgram.List(0), program) << "the template as it was started";
  }
}

TEST_F(LaunchTest, CancelEndsAndStoresNothing) {
  frmMain& frm = Start(u"ED");
  frm.cmbOpenFile.UserType(u"A.TXT");
  frm.cmdCancel.UserClick();
  EXPECT_TRUE(frm.Ended());
  EXPECT_TRUE(Started().empty());
  // No file was written beforehand, so a save of any kind would show as a file that now exists.
  EXPECT_FALSE(std::filesystem::exists(IniPath()));
}

}  // namespace
}  // namespace velmora::test
