// The returning user's road: the program list offers what was started, most recent first, and
// each entry picked loads its own history and starts as it did.
#include <gtest/gtest.h>

#include "launcher/LauncherFixture.h"

namespace velmora::test {
namespace {

using List = std::vector<std::u16string>;

List ProgramList(const frmMain& frm) {
  List entries;
  for (int16_t i = 0; i < frm.cmbProgram.ListCount(); ++i)
    entries.push_back(frm.cmbProgram.List(i));
  return entries;
}

TEST_F(LauncherTest, ProgramListOffersWhatWasStartedMostRecentFirst) {
  struct Program {
    std::u16string commandTemplate;
    std::u16string file;
  };
  const Program programs[] = {
      {u"/usr/bin/plain", u"p.txt"},
      {u"\"/opt/My Editor/edit\"", u"e.txt"},
      {u"xterm -e less %1", u"x.txt"},
      {u"\"/opt/My Tools/view\" -n \"%1\" -o out", u"v.txt"},
  };
  for (const Program& program : programs) {
    frmMain& frm = Start(program.commandTemplate);
    frm.cmbOpenFile.UserType(program.file);
    frm.cmdOK.UserClick();
    ASSERT_TRUE(frm.Ended());
  }
  frmMain& frm = Start();
  EXPECT_EQ(ProgramList(frm), (List{programs[3].commandTemplate, programs[2].commandTemplate,
                                    programs[1].commandTemplate, programs[0].commandTemplate}));

  // Each entry picked loads its own history and starts with its own arguments.
  for (int16_t i = 0; i < 4; ++i) {
    fake_.starter.calls.clear();
    frmMain& again = Start();
    const Program& program = programs[3 - i];
    again.cmbProgram.UserPick(i);
    EXPECT_EQ(FileList(), List{program.file}) << i;
    again.cmdOK.UserClick();
    ASSERT_EQ(Started().size(), 1u) << i;
    EXPECT_EQ(Started()[0].request.programText, program.commandTemplate) << i;
    EXPECT_EQ(Started()[0].request.fileText, program.file) << i;
  }

  // The loop above used them from the list's top down: now the last one used comes first, and
  // the template of the latest start replaces the one before it.
  Start(u"\"/opt/My Editor/edit\" --new").cmdOK.UserClick();
  EXPECT_EQ(ProgramList(Start()),
            (List{u"\"/opt/My Editor/edit\" --new", programs[0].commandTemplate,
                  programs[2].commandTemplate, programs[3].commandTemplate}));
  // A start that fails changes nothing, the order included.
  const std::string before = ReadIni();
  fake_.starter.failWith = u"プログラムが見つかりません: /usr/bin/plain";
  Start(u"xterm -e less %1").cmdOK.UserClick();
  EXPECT_EQ(ReadIni(), before);
}

TEST_F(LauncherTest, DroppedProgramIsQuotedWhenItHoldsABlank) {
  WriteIni("[/opt/My Editor/edit]\r\nFileNames0=its own\r\n[/opt/My]\r\nFileNames0=wrong\r\n");
  frmMain& frm = Start();
  forms::DataObject data = forms::DataObject::FromFiles({u"/opt/My Editor/edit", u"/other"});
  frm.cmbProgram.UserDrop(data);
  EXPECT_EQ(frm.cmbProgram.Text(), u"\"/opt/My Editor/edit\"");
  EXPECT_EQ(FileList(), List{u"its own"});
}

}  // namespace
}  // namespace velmora::test
