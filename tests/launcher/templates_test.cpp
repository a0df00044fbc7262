// One program list entry per template: the first template started with a program keeps the
// program's section (and a file written elsewhere keeps its history), each further template of
// the same program gets a section named by the whole template, with its own history and options;
// a template that cannot name a section shares its program's. Over this system's real store.
#include <gtest/gtest.h>

#include "launcher/LauncherFixture.h"
#include "support/Print.h"

namespace velmora::test {
namespace {

using List = std::vector<std::u16string>;

List ProgramList(const frmMain& frm) {
  List entries;
  for (int16_t i = 0; i < frm.cmbProgram.ListCount(); ++i) {
    entries.push_back(frm.cmbProgram.List(i));
  }
  return entries;
}

struct StartRun {
  std::u16string commandTemplate;
  std::u16string file;
  int16_t useCommand;
};

struct Expected {
  std::u16string commandTemplate;  // loaded on its own
  List history;
  int16_t useCommand;
};

TEST_F(LauncherTest, EachTemplateKeepsItsOwnEntryHistoryAndOptions) {
  struct Case {
    std::string name;
    std::string ini;  // the file before the first run
    std::vector<StartRun> runs;
    List programList;
    std::vector<Expected> loaded;
  };
  const Case cases[] = {
      {"two templates of one program",
       "",
       {{u"xterm -e less %1", u"a.txt", 0},
        {u"xterm -hold -e head %1", u"b.txt", 1},
        {u"xterm -e less %1", u"c.txt", 0}},
       {u"xterm -e less %1", u"xterm -hold -e head %1"},
       {{u"xterm -e less %1", {u"c.txt", u"a.txt"}, 0},
        {u"xterm -hold -e head %1", {u"b.txt"}, 1}}},
      {"one interpreter, two scripts",
       "",
       {{u"python3 a.py %1", u"x.csv", 0}, {u"python3 b.py %1", u"y.csv", 1}},
       {u"python3 b.py %1", u"python3 a.py %1"},
       {{u"python3 a.py %1", {u"x.csv"}, 0}, {u"python3 b.py %1", {u"y.csv"}, 1}}},
      {"a template with a ']' cannot name a section: it shares the program's",
       "",
       {{u"sed -n p %1", u"p.txt", 0}, {u"sed -e s/]/-/ %1", u"q.txt", 1}},
       {u"sed -e s/]/-/ %1"},
       {{u"sed -e s/]/-/ %1", {u"q.txt", u"p.txt"}, 1}}},
      {"a file written elsewhere: the first template started takes the program's history",
       "[C:\\TOOLS\\ED.EXE]\r\nFileNames0=old.txt\r\nUseCommand=1\r\n",
       {{u"C:\\TOOLS\\ED.EXE -r %1", u"new.txt", 1}, {u"C:\\TOOLS\\ED.EXE %1", u"x.txt", 0}},
       {u"C:\\TOOLS\\ED.EXE %1", u"C:\\TOOLS\\ED.EXE -r %1"},
       {{u"C:\\TOOLS\\ED.EXE -r %1", {u"new.txt", u"old.txt"}, 1},
        {u"C:\\TOOLS\\ED.EXE %1", {u"x.txt"}, 0}}},
      {"the same template with blanks around it is the same entry",
       "",
       {{u"xterm -e less %1", u"a.txt", 0}, {u"  xterm -e less %1 ", u"b.txt", 0}},
       {u"  xterm -e less %1 "},
       {{u"xterm -e less %1", {u"b.txt", u"a.txt"}, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteIni(c.ini);
    for (const StartRun& run : c.runs) {
      frmMain& frm = Start(run.commandTemplate);
      frm.cmbOpenFile.UserType(run.file);
      frm.chkUseCommand.SetValue(run.useCommand);
      frm.cmdOK.UserClick();
      ASSERT_TRUE(frm.Ended());
    }
    EXPECT_EQ(ProgramList(Start()), c.programList);
    for (const Expected& expected : c.loaded) {
      frmMain& frm = Start(expected.commandTemplate);
      EXPECT_EQ(FileList(), expected.history) << Utf8(expected.commandTemplate);
      EXPECT_EQ(frm.chkUseCommand.Value(), expected.useCommand) << Utf8(expected.commandTemplate);
    }
  }
}

// Every change of the program text loads: the whole template's section once the text names it,
// the program's before.
TEST_F(LauncherTest, TypingATemplateLoadsItsOwnSectionOnceTheTextNamesIt) {
  WriteIni(
      "[xterm]\r\nCommandLine=xterm -e less %1\r\nFileNames0=less.txt\r\n"
      "[xterm -hold -e head %1]\r\nCommandLine=xterm -hold -e head %1\r\nFileNames0=head.txt\r\n");
  frmMain& frm = Start(u"");
  const std::u16string typed = u"xterm -hold -e head %1";
  for (size_t n = 1; n <= typed.size(); ++n) {
    frm.cmbProgram.UserType(typed.substr(0, n));
    const List expected = n < 5 ? List{} : n < typed.size() ? List{u"less.txt"} : List{u"head.txt"};
    EXPECT_EQ(FileList(), expected) << n;
  }
}

TEST_F(LauncherTest, ATemplateTakenOutOfTheListLosesOnlyItsOwnSection) {
  WriteIni(
      "[xterm]\r\nCommandLine=xterm -e less %1\r\nFileNames0=less.txt\r\n"
      "[xterm -hold -e head %1]\r\nCommandLine=xterm -hold -e head %1\r\nFileNames0=head.txt\r\n"
      "[vi]\r\nCommandLine=vi %1\r\nFileNames0=v.txt\r\n");
  frmMain& frm = Start(u"vi %1");
  ASSERT_EQ(ProgramList(frm), (List{u"vi %1", u"xterm -hold -e head %1", u"xterm -e less %1"}));
  frm.cmbProgram.UserRemove(1);
  frm.cmbOpenFile.UserType(u"v.txt");
  frm.cmdOK.UserClick();
  EXPECT_EQ(ProgramList(Start()), (List{u"vi %1", u"xterm -e less %1"}));
  Start(u"xterm -e less %1");
  EXPECT_EQ(FileList(), List{u"less.txt"});
}

}  // namespace
}  // namespace velmora::test
