// The starter's text side: templates as sh scripts, sh quoting, program lookup on a search path
// and terminal command lines.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/common/Utf8.h"
#include "platform/posix/start/PosixProgramStarter.h"
#include "platform/posix/start/ShellTemplate.h"
#include "platform/posix/start/StarterSpawn.h"
#include "platform/posix/start/StarterTerminal.h"
#include "support/Print.h"
#include "support/TempDir.h"

namespace velmora::platform::posix {
namespace {

using Args = std::vector<std::u16string>;

using test::Show;

// Compares the text the starter produces with exact expected strings, from template to script to
// terminal command line. A template's %1 becomes a reference to the script's first parameter, so
// the file's name never becomes script text and cannot be parsed as code. The tests after it check
// where those references landed, how a single argument is quoted, which file a program name
// resolves to, and how a finished command is handed to a terminal. Only the lookup tests need
// files on disk, which their fixture lays out anew for each test.
TEST(ShellScriptFromTemplate, ReferencesTheFileInTheQuotingWhereItStands) {
  struct Case {
    const char* name;
    std::u16string commandTemplate;
    // When false, placeholders vanish and nothing is appended, but the quotes around them stay:
    // '%1' becomes an empty pair.
    bool withFile;
    std::u16string expected;
  };
  // Single quotes block expansion, so they are closed before the reference and reopened after it:
  // '%1' gives '' then "${1}" then ''. Inside double quotes the bare ${1} is enough, but $(...)
  // within them starts quoting afresh and needs its own pair. A lone backslash before %1 would
  // escape the quote that the reference opens with, so it is put in single quotes of its own:
  // dir\%1 gives dir'\'"${1}". A doubled backslash is already complete and stays.
  const Case cases[] = {
      {"bare", u"p %1", true, u"p \"${1}\""},
      {"double quotes", u"p \"%1\"", true, u"p \"${1}\""},
      {"single quotes", u"p '%1'", true, u"p ''\"${1}\"''"},
      {"glued", u"p --file=%1", true, u"p --file=\"${1}\""},
      {"no placeholder: appended", u"p -x", true, u"p -x \"${1}\""},
      {"no file: nothing there", u"p %1 '%1'", false, u"p  ''"},
      {"no file, no placeholder", u"p", false, u"p"},
      {"escaped quote stays outside quotes", u"p \\\"%1", true, u"p \\\"\"${1}\""},
      {"quote kinds nest", u"p \"it's %1\" '\"%1\"'", true, u"p \"it's ${1}\" '\"'\"${1}\"'\"'"},
      {"command substitution inside double quotes", u"p \"$(cat %1)\"", true,
       u"p \"$(cat \"${1}\")\""},
      {"backquotes", u"p `cat '%1'`", true, u"p `cat ''\"${1}\"''`"},
      {"every placeholder", u"p %1 %1.bak", true, u"p \"${1}\" \"${1}\".bak"},
      // A backslash before the placeholder is the word's own character, not an escape.
      {"backslash before", u"p dir\\%1", true, u"p dir'\\'\"${1}\""},
      {"backslash before, in double quotes", u"p \"dir\\%1\"", true, u"p \"dir\"'\\'\"${1}\""},
      {"backslash before, in single quotes", u"p 'dir\\%1'", true, u"p 'dir\\'\"${1}\"''"},
      {"escaped backslash before", u"p dir\\\\%1", true, u"p dir\\\\\"${1}\""},
      {"backslash before, in backquotes", u"p `cat \\%1`", true, u"p `cat '\\'\"${1}\"`"},
      {"backslash before, no file", u"p dir\\%1", false, u"p dir'\\'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShellScriptFromTemplate(c.commandTemplate, c.withFile), c.expected)
        << c.name << ": got " << Show(ShellScriptFromTemplate(c.commandTemplate, c.withFile));
  }
}

// A reference inside a comment would be dropped by sh, so the script has to report it. The words
// holding references are listed with the references taken out.
TEST(MakeShellScript, FindsTheFileInACommentAndTheWordsThatHoldIt) {
  struct Case {
    const char* name;
    std::u16string commandTemplate;
    bool withFile;
    bool fileInComment;
    // The text keeps the template's own quotes. For --file=%1,%1 it is "--file=," with 2
    // references, and for '#'%1 it is '#' with 1.
    std::vector<std::pair<std::u16string, size_t>> fileWords;  // text, references
  };
  // A # opens a comment only where a word starts, as after a space, after ; or right inside $(. In
  // a#, in $# and when quoted or escaped it is an ordinary character. With "p # note" the template
  // has no placeholder, so the reference is appended at the end and lands in the comment.
  const Case cases[] = {
      {"a word of its own", u"p %1", true, false, {{u"", 1}}},
      {"comment at a word's start", u"p #%1", true, true, {}},
      {"comment after an operator", u"p;#%1", true, true, {}},
      {"comment after the file", u"p %1 # note", true, false, {{u"", 1}}},
      {"appended into a comment", u"p # note", true, true, {}},
      {"no file, placeholder in a comment", u"p #%1", false, false, {}},
      {"# inside a word", u"p a#%1", true, false, {{u"a#", 1}}},
      {"# quoted",
       u"p '#'%1 \"#%1\" \\#%1",
       true,
       false,
       {{u"'#'", 1}, {u"\"#\"", 1}, {u"\\#", 1}}},
      {"$# is a parameter", u"p $# %1", true, false, {{u"", 1}}},
      {"comment inside $(...)", u"p $(#%1\n) x", true, true, {}},
      {"glued twice", u"p --file=%1,%1 -o", true, false, {{u"--file=,", 2}}},
      {"a word in $(...) is its own", u"p x$(cat %1)y", true, false, {{u"", 1}}},
      {"assignment", u"V=%1 p", true, false, {{u"V=", 1}}},
  };
  for (const Case& c : cases) {
    ShellScript shell = MakeShellScript(c.commandTemplate, c.withFile);
    EXPECT_EQ(shell.fileInComment, c.fileInComment) << c.name << ": " << Show(shell.script);
    // Turned into pairs so that one comparison covers the order, the texts and the counts.
    std::vector<std::pair<std::u16string, size_t>> words;
    for (const ShellFileWord& word : shell.fileWords)
      words.emplace_back(word.text, word.references);
    EXPECT_EQ(words, c.fileWords) << c.name;
  }
}

// Nothing is special between single quotes except the quote itself, which is written by closing,
// adding an escaped quote and reopening: it's becomes 'it'\''s'. Empty text still needs its pair
// of quotes, or the argument would disappear.
TEST(QuoteShellArgument, SingleQuotesWithQuotesSpelledOut) {
  EXPECT_EQ(QuoteShellArgument(u""), u"''");
  EXPECT_EQ(QuoteShellArgument(u"a b"), u"'a b'");
  EXPECT_EQ(QuoteShellArgument(u"it's"), u"'it'\\''s'");
  EXPECT_EQ(QuoteShellArgument(u"$(x) `y` \\"), u"'$(x) `y` \\'");
}

class FindProgramTest : public ::testing::Test {
 protected:
  // Folder a holds only entries that must be passed over, so a correct search ends in b. The
  // second good copy of tool in c shows whether the search stops at the first match.
  void SetUp() override {
    for (const char* folder : {"a", "b", "c"}) std::filesystem::create_directory(dir_ / folder);
    Make("a/tool", 0644);  // not executable: skipped
    Make("b/tool", 0755);
    Make("c/tool", 0755);
    Make("a/only-plain", 0644);
    std::filesystem::create_directory(dir_ / "a/folder");  // a folder is no program
    Make("b/folder", 0755);
  }
  // The content is a bare script header; the lookup tests depend on the mode alone.
  void Make(const std::string& name, mode_t mode) {
    test::WriteFileBytes(dir_ / name, "#!/bin/sh\n");
    ::chmod((dir_ / name).c_str(), mode);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  test::TempDir dir_;
};

TEST_F(FindProgramTest, TakesTheFirstExecutableFileOnThePath) {
  std::string searchPath = Path("a") + ":" + Path("b") + ":" + Path("c");
  struct Case {
    const char* name;
    std::string program;
    std::string expectedPath;
    // 0 means found. ENOENT means no entry had the name, and EACCES that a file had it but could
    // not be executed, as with only-plain at 0644.
    int expectedError;
  };
  // For "tool", a/tool is 0644 and skipped, so b/tool is the answer although c/tool would do too.
  // The name with a slash comes back unchanged and is not joined to any entry of the search path.
  const Case cases[] = {
      {"skips a file without execute permission", "tool", Path("b/tool"), 0},
      {"skips a folder", "folder", Path("b/folder"), 0},
      {"found nowhere", "velmora-no-such-tool", "", ENOENT},
      {"found, but not executable", "only-plain", "", EACCES},
      {"a name with a slash stands for itself", "c/tool", "c/tool", 0},
      {"an empty name", "", "", ENOENT},
  };
  for (const Case& c : cases) {
    ProgramLookup found = FindProgram(c.program, searchPath.c_str());
    EXPECT_EQ(found.error, c.expectedError) << c.name;
    // The path is compared only on success; these cases promise nothing about it after an error.
    if (c.expectedError == 0) {
      EXPECT_EQ(found.path, c.expectedPath) << c.name;
    }
  }
}

TEST_F(FindProgramTest, EmptyEntryIsTheCurrentFolderAndNullIsTheSystemPath) {
  // The current folder belongs to the whole process, so it is saved here and put back before
  // anything is checked.
  std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir_ / "c");
  // The path is folder a followed by empty entries. The tool in a is not executable, so the first
  // empty entry answers, giving ./tool from folder c.
  ProgramLookup fromCurrent = FindProgram("tool", (Path("a") + "::").c_str());
  std::filesystem::current_path(before);
  EXPECT_EQ(fromCurrent.error, 0);
  EXPECT_EQ(fromCurrent.path, "./tool");

  // Where sh lives differs between systems, so only the end of the path is checked.
  ProgramLookup sh = FindProgram("sh", nullptr);
  EXPECT_EQ(sh.error, 0);
  EXPECT_TRUE(sh.path.ends_with("/sh")) << sh.path;
}

TEST(Terminals, CandidatesPutTheTerminalVariableFirst) {
  const std::vector<std::string> system = DefaultTerminalCandidates(nullptr);
  // Fatal, because the lines below index into the list.
  ASSERT_GE(system.size(), 3u);
  EXPECT_EQ(system[0], "x-terminal-emulator");
  EXPECT_EQ(system[1], "xterm");
  // An empty variable counts the same as an unset one.
  EXPECT_EQ(DefaultTerminalCandidates(""), system);
  struct Case {
    const char* variable;
    size_t count;  // of the candidates: the variable's name once, before the others
  };
  // A new name makes the list one longer. One that is already listed, such as xterm, moves to the
  // front instead, so the count stays the same.
  const Case cases[] = {
      {"my-term", system.size() + 1},
      {"/opt/term/bin/my-term", system.size() + 1},
      {"xterm", system.size()},
      {"x-terminal-emulator", system.size()},
  };
  for (const Case& c : cases) {
    std::vector<std::string> candidates = DefaultTerminalCandidates(c.variable);
    ASSERT_EQ(candidates.size(), c.count) << c.variable << ": " << Show(candidates);
    EXPECT_EQ(candidates[0], c.variable);
    EXPECT_EQ(std::count(candidates.begin(), candidates.end(), c.variable), 1) << c.variable;
    // With the variable's entry taken out of both lists, the rest must match in content and order.
    std::erase(candidates, std::string(c.variable));
    std::vector<std::string> others = system;
    std::erase(others, std::string(c.variable));
    EXPECT_EQ(candidates, others) << c.variable;
  }
}

TEST(Terminals, EachTerminalGetsTheCommandItsOwnWay) {
  // The last element has spaces and quotes, so it shows whether an argument stays whole on its way
  // through the terminal.
  const std::vector<std::string> command{"/bin/sh", "-c", "echo 'hi' there"};
  struct Case {
    std::string terminal;
    std::vector<std::string> expected;
  };
  // Most rows pass the command on as separate arguments after the terminal's own option, or after
  // none for kitty; an unknown terminal gets -e. lxterminal takes one string, so each argument is
  // quoted and the results are joined by spaces, turning 'hi' into '\''hi'\'' inside the outer
  // quotes. The terminal's name is kept as given, path included.
  const Case cases[] = {
      {"xterm", {"xterm", "-e", "/bin/sh", "-c", "echo 'hi' there"}},
      {"/usr/bin/konsole", {"/usr/bin/konsole", "-e", "/bin/sh", "-c", "echo 'hi' there"}},
      {"gnome-terminal", {"gnome-terminal", "--", "/bin/sh", "-c", "echo 'hi' there"}},
      {"xfce4-terminal", {"xfce4-terminal", "-x", "/bin/sh", "-c", "echo 'hi' there"}},
      {"kitty", {"kitty", "/bin/sh", "-c", "echo 'hi' there"}},
      {"some-unknown-term", {"some-unknown-term", "-e", "/bin/sh", "-c", "echo 'hi' there"}},
      {"lxterminal", {"lxterminal", "-e", "'/bin/sh' '-c' 'echo '\\''hi'\\'' there'"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TerminalArgv(c.terminal, command), c.expected) << c.terminal;
}

}  // namespace
}  // namespace velmora::platform::posix
