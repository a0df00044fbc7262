// The desktop's recent files in the dialog: a started file is added for the template's program,
// and the program's files the desktop recorded are offered below its history, apart from it.
#include <gtest/gtest.h>

#include "launcher/LauncherFixture.h"
#include "launcher/Texts.h"

namespace velmora::test {
namespace {

using Added = std::vector<std::pair<std::u16string, std::u16string>>;
using Files = std::vector<std::u16string>;

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class RecentTest : public LauncherTest {};

// The program handed on is the template's first word, or the quoted part without its quotes, and
// the file goes as typed. Nothing is added when the start fails, no file is given or sharing is
// off. Under the interpreter only one plain command counts: with a pipe, a redirection, a shell or
// a wrapper such as env, nothing is recorded.
TEST_F(RecentTest, AStartedFileIsAddedForTheTemplatesProgram) {
  struct Case {
    const char* name;
    std::string ini;
    std::u16string program, file;
    int16_t useCommand;
    bool startFails;
    Added expected;
  };
  const Case cases[] = {
      {"a plain start",
       "",
       u"edit -n %1",
       u"/home/u/a.txt",
       0,
       false,
       {{u"edit", u"/home/u/a.txt"}}},
      {"a quoted program with a blank",
       "",
       u"\"/opt/My Editor/edit\" %1",
       u"b.txt",
       0,
       false,
       {{u"/opt/My Editor/edit", u"b.txt"}}},
      {"a start that fails", "", u"edit %1", u"a.txt", 0, true, {}},
      {"no file", "", u"edit %1", u"", 0, false, {}},
      {"sharing turned off",
       "[Velmora]\r\nShareRecentFiles=0\r\n",
       u"edit %1",
       u"a.txt",
       0,
       false,
       {}},
      {"sharing on by its key",
       "[Velmora]\r\nShareRecentFiles=1\r\n",
       u"edit %1",
       u"a.txt",
       0,
       false,
       {{u"edit", u"a.txt"}}},
      {"the interpreter, one plain command",
       "",
       u"less %1",
       u"a.txt",
       1,
       false,
       {{u"less", u"a.txt"}}},
      {"the interpreter, a pipe", "", u"cat %1 | less", u"a.txt", 1, false, {}},
      {"the interpreter, a redirection", "", u"sort %1 >out.txt", u"a.txt", 1, false, {}},
      {"the interpreter, a shell of its own", "", u"bash -c 'x' %1", u"a.txt", 1, false, {}},
      {"the interpreter, a wrapper", "", u"/usr/bin/env edit %1", u"a.txt", 1, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written anew for each case, so that a sharing key or a history from the case before has no
    // effect.
    WriteIni(c.ini);
    fake_.recentFiles.added.clear();
    fake_.starter.failWith = c.startFails ? u"failed" : u"";
    frmMain& frm = Start();
    frm.cmbProgram.UserType(c.program);
    frm.cmbOpenFile.UserType(c.file);
    frm.chkUseCommand.SetValue(c.useCommand);
    frm.cmdOK.UserClick();
    // The whole list is compared, so a file added twice fails as well as one not added.
    EXPECT_EQ(fake_.recentFiles.added, c.expected);
  }
}

// The outcome of the add never undoes the start: the dialog ends and the history is saved for
// every result. Only the three failures show a message, each with its own text; a skipped file is
// passed over in silence.
TEST_F(RecentTest, WhatWentWrongIsToldAndTheStartStands) {
  struct Case {
    platform::RecentResult result;
    const char16_t* told;  // null: nothing
  };
  const Case cases[] = {
      {platform::RecentResult::kAdded, nullptr},
      {platform::RecentResult::kSkipped, nullptr},
      {platform::RecentResult::kFileDamaged, texts::kRecentDamaged},
      {platform::RecentResult::kFileRefused, texts::kRecentRefused},
      {platform::RecentResult::kWriteFailed, texts::kRecentWriteFailed},
  };
  for (const Case& c : cases) {
    // The cast is needed because an enum class has no stream output of its own.
    SCOPED_TRACE(static_cast<int>(c.result));
    WriteIni("");
    fake_.shell.messageBoxes.clear();
    fake_.recentFiles.addResult = c.result;
    frmMain& frm = Start();
    frm.cmbProgram.UserType(u"edit %1");
    frm.cmbOpenFile.UserType(u"a.txt");
    frm.cmdOK.UserClick();
    EXPECT_TRUE(frm.Ended());
    EXPECT_EQ(Stored("edit", "FileNames0"), "a.txt");
    if (c.told == nullptr) {
      EXPECT_TRUE(fake_.shell.messageBoxes.empty());
    } else {
      ASSERT_EQ(fake_.shell.messageBoxes.size(), 1u);
      EXPECT_EQ(fake_.shell.messageBoxes[0].prompt, c.told);
    }
  }
}

// Files already in the history are taken out first and the rest is cut to the history length. With
// a length of 3, the recorded r1, h2, r2, r3, r4 lose h2 and give r1, r2, r3; cutting first would
// leave only r1 and r2. A length of 0 sets no limit.
TEST_F(RecentTest, TheProgramsRecordedFilesAreOfferedApartFromItsHistory) {
  struct Case {
    const char* name;
    std::string ini;
    Files recorded;
    Files offered;
  };
  const std::string history =
      "[edit]\r\nFileNames0=h1.txt\r\nFileNames1=h2.txt\r\nMaxRecentFiles=3\r\n";
  const Case cases[] = {
      {"in their order, up to the history length, none of the history",
       history,
       {u"r1.txt", u"h2.txt", u"r2.txt", u"r3.txt", u"r4.txt"},
       {u"r1.txt", u"r2.txt", u"r3.txt"}},
      {"a history length of 0 offers them all",
       "[edit]\r\nFileNames0=h1.txt\r\nMaxRecentFiles=0\r\n",
       {u"r1.txt", u"r2.txt", u"r3.txt", u"r4.txt"},
       {u"r1.txt", u"r2.txt", u"r3.txt", u"r4.txt"}},
      {"none recorded", history, {}, {}},
      {"sharing turned off", history + "[Velmora]\r\nShareRecentFiles=0\r\n", {u"r1.txt"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteIni(c.ini);
    // Recorded files are keyed by the program alone, while the dialog starts with the whole
    // template, edit %1.
    fake_.recentFiles.recorded = {{u"edit", c.recorded}};
    fake_.recentFiles.asked.clear();
    frmMain& frm = Start(u"edit %1");
    EXPECT_EQ(frm.cmbOpenFile.Offered(), c.offered);
    // The history is as stored: the offered files are no part of it.
    const Files stored = c.ini.find("FileNames1") != std::string::npos ? Files{u"h1.txt", u"h2.txt"}
                                                                       : Files{u"h1.txt"};
    EXPECT_EQ(FileList(), stored);
    // The box is filled from the newest history entry, not from an offered file.
    EXPECT_EQ(frm.cmbOpenFile.Text(), u"h1.txt");
    if (c.ini.find("ShareRecentFiles=0") != std::string::npos) {
      // With sharing off the desktop is not even asked; an empty offer alone would not show that.
      EXPECT_TRUE(fake_.recentFiles.asked.empty());
    }
  }
}

TEST_F(RecentTest, APickedRecordedFileIsAsIfTypedAndEntersTheHistoryAtOK) {
  WriteIni("[edit]\r\nFileNames0=h1.txt\r\n");
  fake_.recentFiles.recorded = {{u"edit", {u"r1.txt", u"r2.txt"}}, {u"view", {u"v1.txt"}}};
  frmMain& frm = Start(u"edit %1");
  // The index counts within the offered files, so 1 is r2.txt and not an entry of the history.
  frm.cmbOpenFile.UserPickOffered(1);
  EXPECT_EQ(frm.cmbOpenFile.Text(), u"r2.txt");
  // The text matches no selected history entry, hence -1, and the history itself does not grow
  // until OK.
  EXPECT_EQ(frm.cmbOpenFile.ListIndex(), -1);
  EXPECT_EQ(FileList(), Files{u"h1.txt"});
  // Another program's history brings its own recorded files.
  frm.cmbProgram.UserType(u"view %1");
  EXPECT_EQ(frm.cmbOpenFile.Offered(), Files{u"v1.txt"});
  // The way back loads the first program's history again, so the pick is made a second time before
  // OK.
  frm.cmbProgram.UserType(u"edit %1");
  frm.cmbOpenFile.UserPickOffered(1);
  frm.cmdOK.UserClick();
  ASSERT_EQ(Started().size(), 1u);
  EXPECT_EQ(Started()[0].request.fileText, u"r2.txt");
  EXPECT_EQ(Stored("edit", "FileNames0"), "r2.txt");
  EXPECT_EQ(Stored("edit", "FileNames1"), "h1.txt");
  // Only the picked file went in: r1.txt was offered too but is not stored.
  EXPECT_EQ(Stored("edit", "FileNames2"), "<missing>");
}

// The recorded h2.txt is hidden at first because the history holds it. Once it is removed there, a
// filter on the remaining history alone would offer it again, so the removal itself has to count,
// even after the program is changed and changed back.
TEST_F(RecentTest, AFileTakenOutOfTheHistoryIsNotOfferedBack) {
  WriteIni("[edit]\r\nFileNames0=h1.txt\r\nFileNames1=h2.txt\r\n");
  fake_.recentFiles.recorded = {{u"edit", {u"h2.txt", u"r1.txt"}}};
  frmMain& frm = Start(u"edit %1");
  EXPECT_EQ(frm.cmbOpenFile.Offered(), Files{u"r1.txt"});
  frm.cmbOpenFile.UserRemove(1);  // Shift+Delete on h2.txt
  frm.cmbProgram.UserType(u"view %1");
  frm.cmbProgram.UserType(u"edit %1");  // loaded again
  EXPECT_EQ(FileList(), Files{u"h1.txt"});
  EXPECT_EQ(frm.cmbOpenFile.Offered(), Files{u"r1.txt"});
}

// The section with the sharing key holds settings of the launcher itself, so three sections give
// two programs. The list runs from the last section to the first: view stands before edit.
TEST_F(RecentTest, TheApplicationsSectionIsNoProgram) {
  WriteIni("[edit]\r\nFileNames0=a.txt\r\n[Velmora]\r\nShareRecentFiles=1\r\n[view]\r\n");
  frmMain& frm = Start();
  ASSERT_EQ(frm.cmbProgram.ListCount(), 2);
  EXPECT_EQ(frm.cmbProgram.List(0), u"view");
  EXPECT_EQ(frm.cmbProgram.List(1), u"edit");
}

}  // namespace
}  // namespace velmora::test
