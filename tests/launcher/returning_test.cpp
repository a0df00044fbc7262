// The returning user's road: the program list offers what was started, most recent first, and
// each entry picked loads its own history and starts as it did.
#include <gtest/gtest.h>

#include "launcher/LauncherFixture.h"

namespace velmora::test {
namespace {

using List = std::vector<std::u16string>;

// Copies the drop-down in its own order, index 0 first, so one comparison checks the entries,
// their order and that there are no extra ones. The index is an int16_t because that is what the
// combo box counts in.
List ProgramList(const frmMain& frm) {
  List entries;
  for (int16_t i = 0; i < frm.cmbProgram.ListCount(); ++i)
    entries.push_back(frm.cmbProgram.List(i));
  return entries;
}

// Starts four programs in turn, checks the list, then picks every entry once. The later
// expectations depend on the order left behind by the earlier starts, so a step added in the
// middle changes the results further down.
TEST_F(LauncherTest, ProgramListOffersWhatWasStartedMostRecentFirst) {
  struct Program {
    std::u16string commandTemplate;
    std::u16string file;
  };
  // The four shapes differ where splitting matters: no argument at all, a quoted path holding a
  // blank, a bare name with arguments, and a quoted path with text after the placeholder. Each has
  // a file of its own, so a history loaded from the wrong program shows at once.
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
    // Ended() confirms that OK went through. Without it, a failed start would only surface later
    // as a missing list entry.
    ASSERT_TRUE(frm.Ended());
  }
  frmMain& frm = Start();
  EXPECT_EQ(ProgramList(frm), (List{programs[3].commandTemplate, programs[2].commandTemplate,
                                    programs[1].commandTemplate, programs[0].commandTemplate}));

  // Each entry picked loads its own history and starts with its own arguments.
  for (int16_t i = 0; i < 4; ++i) {
    // The fake starter outlives the forms and keeps collecting calls. Clearing it first makes the
    // size check below mean one start in this round, and index 0 that start.
    fake_.starter.calls.clear();
    frmMain& again = Start();
    // Picking by rising index works although each OK reorders the list, because the picked entry
    // moves to the top and those below it stay put. From 3,2,1,0, round 1 picks program 2 and
    // leaves 2,3,1,0; round 2 still finds program 1 at index 2. After round 3 the order is
    // 0,1,2,3.
    const Program& program = programs[3 - i];
    again.cmbProgram.UserPick(i);
    EXPECT_EQ(FileList(), List{program.file}) << i;
    again.cmdOK.UserClick();
    ASSERT_EQ(Started().size(), 1u) << i;
    EXPECT_EQ(Started()[0].request.programText, program.commandTemplate) << i;
    EXPECT_EQ(Started()[0].request.fileText, program.file) << i;
  }

  // The loop above used them from the list's top down: now the last one used comes first, and
  // a program started with other arguments is an entry of its own beside the first.
  Start(u"\"/opt/My Editor/edit\" --new").cmdOK.UserClick();
  // The loop left 0,1,2,3, and the start with --new goes on top without replacing programs[0],
  // which has the same executable but another template.
  EXPECT_EQ(ProgramList(Start()), (List{u"\"/opt/My Editor/edit\" --new",
                                        programs[0].commandTemplate, programs[1].commandTemplate,
                                        programs[2].commandTemplate, programs[3].commandTemplate}));
  // A start that fails changes nothing, the order included.
  const std::string before = ReadIni();
  // The failure is set before the form starts and clicks OK. The file is then compared as a whole,
  // so a moved section would be noticed as well as a changed value, since the list order comes
  // from the order of the sections.
  fake_.starter.failWith = u"プログラムが見つかりません: /usr/bin/plain";
  Start(u"xterm -e less %1").cmdOK.UserClick();
  EXPECT_EQ(ReadIni(), before);
}

TEST_F(LauncherTest, DroppedProgramIsQuotedWhenItHoldsABlank) {
  // Both sections exist on purpose: without the quotes the text would be cut at the blank, name
  // /opt/My and load "wrong".
  WriteIni("[/opt/My Editor/edit]\r\nFileNames0=its own\r\n[/opt/My]\r\nFileNames0=wrong\r\n");
  frmMain& frm = Start();
  // Two files are dropped, and only the first one becomes the program text.
  forms::DataObject data = forms::DataObject::FromFiles({u"/opt/My Editor/edit", u"/other"});
  frm.cmbProgram.UserDrop(data);
  EXPECT_EQ(frm.cmbProgram.Text(), u"\"/opt/My Editor/edit\"");
  EXPECT_EQ(FileList(), List{u"its own"});
}

// Removals are kept by the form across changes of program and reach the file only with OK. The
// first half ends in Cancel and must leave the file as it was; the second half repeats the
// removals on a new form and confirms them.
TEST_F(LauncherTest, RemovedEntriesAreStoredByTheNextOK) {
  WriteIni(
      "[ED]\r\nFileNames0=a\r\nFileNames1=typo\r\nFileNames2=b\r\n"
      "[VIEW]\r\nFileNames0=v\r\nFileNames1=old\r\n[GONE]\r\nFileNames0=g\r\n");
  frmMain& frm = Start(u"ED");
  std::vector<std::u16string> removed;
  // The form's own handler is kept and called from the replacement. Without that call the form
  // would not hear of the removal, and the entry would be back after switching programs.
  const auto previous = frm.cmbOpenFile.ItemRemoved;
  frm.cmbOpenFile.ItemRemoved = [&](const std::u16string& text) {
    removed.push_back(text);
    previous(text);
  };
  frm.cmbOpenFile.UserRemove(1);
  EXPECT_EQ(removed, List{u"typo"});
  EXPECT_EQ(FileList(), (List{u"a", u"b"}));
  EXPECT_EQ(frm.cmbOpenFile.Text(), u"a") << "the text stays";
  // Away and back: the entry stays out until OK.
  frm.cmbProgram.UserType(u"VIEW");
  frm.cmbOpenFile.UserRemove(1);
  // Coming back to ED loads its section again, and the file still holds "typo". The entry stays
  // out only because the form remembers what was removed for this program.
  frm.cmbProgram.UserType(u"ED");
  EXPECT_EQ(FileList(), (List{u"a", u"b"}));
  // A program taken out of the list loses its section; the one started keeps its own.
  ASSERT_EQ(frm.cmbProgram.List(0), u"GONE");
  // Sections are listed last first, so GONE is at index 0, VIEW at 1 and ED at 2. Removing index 0
  // leaves two entries.
  frm.cmbProgram.UserRemove(0);
  EXPECT_EQ(frm.cmbProgram.ListCount(), 2);
  const std::string before = ReadIni();
  frm.cmbOpenFile.UserType(u"new");
  frm.cmdCancel.UserClick();
  EXPECT_EQ(ReadIni(), before) << "Cancel stores nothing";

  // Cancel stored nothing, so this form again finds "typo" and "old" at index 1 and GONE at the
  // top of the list.
  frmMain& again = Start(u"ED");
  again.cmbOpenFile.UserRemove(1);
  again.cmbProgram.UserType(u"VIEW");
  again.cmbOpenFile.UserRemove(1);
  again.cmbProgram.UserRemove(0);  // GONE
  again.cmbProgram.UserType(u"ED");
  again.cmbOpenFile.UserType(u"new");
  // One OK stores the changes of three sections: ED gets "new" on top and loses "typo", VIEW loses
  // "old" although it is not the program started, and GONE disappears.
  again.cmdOK.UserClick();
  Start(u"ED");
  EXPECT_EQ(FileList(), (List{u"new", u"a", u"b"}));
  Start(u"VIEW");
  EXPECT_EQ(FileList(), List{u"v"});
  EXPECT_EQ(Stored("GONE", "FileNames0"), "<missing>");
  // A missing key is not enough here: a section header left without keys would still be offered as
  // a program.
  EXPECT_EQ(ReadIni().find("[GONE]"), std::string::npos);
}

// Table test of the parser. Each row gives the arguments and all the fields expected, so an option
// that sets one field too many fails too.
TEST(StartupOptions, CommandLineForms) {
  using Action = StartupOptions::Action;
  struct Case {
    const char* name;
    List args;
    Action action;
    std::u16string programText;
    bool open;
    std::optional<std::u16string> openFile;
  };
  const Case cases[] = {
      {"nothing", {}, Action::kDialog, u"", false, std::nullopt},
      {"a template", {u"gimp", u"%1"}, Action::kDialog, u"gimp %1", false, std::nullopt},
      {"a template with a blank",
       {u"/opt/My Tools/ed -n %1"},
       Action::kDialog,
       u"/opt/My Tools/ed -n %1",
       false,
       std::nullopt},
      {"usage", {u"--help"}, Action::kUsage, u"", false, std::nullopt},
      {"usage, short", {u"-h"}, Action::kUsage, u"", false, std::nullopt},
      {"version", {u"--version"}, Action::kVersion, u"", false, std::nullopt},
      {"version, short", {u"-v"}, Action::kVersion, u"", false, std::nullopt},
      {"resident", {u"--server"}, Action::kServer, u"", false, std::nullopt},
      {"resident with more is an error",
       {u"--server", u"x"},
       Action::kError,
       u"",
       false,
       std::nullopt},
      {"-- ends the options before the file",
       {u"--open", u"--", u"-x.txt"},
       Action::kDialog,
       u"",
       true,
       u"-x.txt"},
      {"-- before the file, then a template",
       {u"--open", u"--", u"--help", u"ed", u"%1"},
       Action::kDialog,
       u"ed %1",
       true,
       u"--help"},
      {"--open -- alone", {u"--open", u"--"}, Action::kDialog, u"", true, std::nullopt},
      {"-- alone", {u"--"}, Action::kDialog, u"", false, std::nullopt},
      {"-- before a template that begins with -",
       {u"--", u"-x", u"%1"},
       Action::kDialog,
       u"-x %1",
       false,
       std::nullopt},
      {"a file with the last program",
       {u"--open", u"/a b.txt"},
       Action::kDialog,
       u"",
       true,
       u"/a b.txt"},
      {"a file with a template",
       {u"--open", u"/a.txt", u"less", u"%1"},
       Action::kDialog,
       u"less %1",
       true,
       u"/a.txt"},
      {"--open alone", {u"--open"}, Action::kDialog, u"", true, std::nullopt},
      {"-- ends the options",
       {u"--", u"--open", u"%1"},
       Action::kDialog,
       u"--open %1",
       false,
       std::nullopt},
      {"an option later is part of the template",
       {u"ed", u"--help"},
       Action::kDialog,
       u"ed --help",
       false,
       std::nullopt},
  };
  for (const Case& c : cases) {
    // The parser passes the index of the first argument belonging to the template, and the
    // callback supplies the text from there on. For --open /a.txt less %1 that index is 2 and the
    // text is "less %1"; for -- --open %1 it is 1, which keeps --open as plain text.
    const StartupOptions options = ParseStartupOptions(c.args, [&](size_t first) {
      std::u16string joined;
      for (size_t i = first; i < c.args.size(); ++i) joined += (i > first ? u" " : u"") + c.args[i];
      return joined;
    });
    EXPECT_EQ(options.action, c.action) << c.name;
    EXPECT_EQ(options.programText, c.programText) << c.name;
    EXPECT_EQ(options.open, c.open) << c.name;
    EXPECT_EQ(options.openFile, c.openFile) << c.name;
  }
}

// Only the exact spellings are options. A first argument that begins with a dash and is none of
// them is refused instead of being taken as a program name.
TEST(StartupOptions, AnyOtherFirstArgumentWithADashIsAnErrorWithTheUsage) {
  struct Case {
    const char* name;
    List args;
  };
  // The last row is the counterpart of the -- cases in the table above: a template may begin with
  // a dash, but only after --.
  const Case cases[] = {
      {"an unknown long option", {u"--bogus"}},
      {"an unknown short option", {u"-x", u"%1"}},
      {"a lone dash", {u"-"}},
      {"an option spelled otherwise", {u"--HELP"}},
      {"a glued value", {u"--open=/a.txt"}},
      {"a template that begins with a dash", {u"-gimp %1"}},
  };
  for (const Case& c : cases) {
    // The callback returns a marker text. An empty programText below therefore shows that a
    // refused command line takes nothing from it.
    const StartupOptions options =
        ParseStartupOptions(c.args, [](size_t) -> std::u16string { return u"not asked"; });
    EXPECT_EQ(options.action, StartupOptions::Action::kError) << c.name;
    // The argument is reported whole, so --open=/a.txt is not split at the equals sign.
    EXPECT_EQ(options.unknownOption, c.args[0]) << c.name;
    EXPECT_EQ(options.programText, u"") << c.name;
    for (const bool japanese : {true, false}) {
      const std::u16string text = UnknownOptionText(options, japanese);
      EXPECT_NE(text.find(c.args[0]), std::u16string::npos) << c.name;
      EXPECT_NE(text.find(UsageText(japanese)), std::u16string::npos) << c.name;
    }
  }
  const StartupOptions bogus = ParseStartupOptions({u"--bogus"}, [](size_t) { return u""; });
  EXPECT_NE(UnknownOptionText(bogus, true).find(u"不明なオプション"), std::u16string::npos);
  EXPECT_NE(UnknownOptionText(bogus, false).find(u"unknown option"), std::u16string::npos);
}

// Covers the three ways to combine --open with a program: file only, file with a template, and
// neither. The start in the middle stores the file that the last case expects.
TEST_F(LauncherTest, OpenHandsTheFileToTheLastProgram) {
  // The order matters: the quoted editor is started second and so becomes the last program, which
  // an empty programText selects.
  for (const std::u16string program : {u"first %1", u"\"/opt/My Editor/edit\" -n %1"}) {
    frmMain& frm = Start(program);
    frm.cmbOpenFile.UserType(u"old.txt");
    frm.chkShortFileName.SetValue(1);
    frm.cmdOK.UserClick();
  }
  StartupOptions open;
  open.open = true;
  open.openFile = u"/home/u/new file.txt";
  frmMain& frm = StartWith(open);
  EXPECT_EQ(frm.cmbProgram.Text(), u"\"/opt/My Editor/edit\" -n %1");
  EXPECT_EQ(frm.cmbOpenFile.Text(), u"/home/u/new file.txt");
  EXPECT_EQ(FileList(), List{u"old.txt"}) << "its history is loaded";
  EXPECT_EQ(frm.chkShortFileName.Value(), 1) << "and its options";
  // Drops the two starts made by the loop, so that the count of one below refers to this OK.
  fake_.starter.calls.clear();
  frm.cmdOK.UserClick();
  ASSERT_EQ(Started().size(), 1u);
  EXPECT_EQ(Started()[0].request.fileText, u"/home/u/new file.txt");

  // With a template, that program; without any file, the last program's own file.
  open.programText = u"first %1";
  EXPECT_EQ(StartWith(open).cmbProgram.Text(), u"first %1");
  // frm_ is the fixture's current form, here the one StartWith made in the line before.
  EXPECT_EQ(frm_->cmbOpenFile.Text(), u"/home/u/new file.txt");
  StartupOptions bare;
  bare.open = true;
  // Showing the form for "first %1" stored nothing, so the editor is still the last program. Its
  // history now begins with the new file, stored by the OK above.
  frmMain& last = StartWith(bare);
  EXPECT_EQ(last.cmbProgram.Text(), u"\"/opt/My Editor/edit\" -n %1");
  EXPECT_EQ(last.cmbOpenFile.Text(), u"/home/u/new file.txt") << "the most recent file";
}

}  // namespace
}  // namespace velmora::test
