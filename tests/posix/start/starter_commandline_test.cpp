// The starter's text side: templates as sh scripts, sh quoting, program lookup on a search path
// and terminal command lines.
#include <gtest/gtest.h>
#include <sys/stat.h>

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

TEST(ShellScriptFromTemplate, ReferencesTheFileInTheQuotingWhereItStands) {
  struct Case {
    const char* name;
    std::u16string commandTemplate;
    bool withFile;
    std::u16string expected;
  };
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
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShellScriptFromTemplate(c.commandTemplate, c.withFile), c.expected)
        << c.name << ": got " << Show(ShellScriptFromTemplate(c.commandTemplate, c.withFile));
  }
}

TEST(QuoteShellArgument, SingleQuotesWithQuotesSpelledOut) {
  EXPECT_EQ(QuoteShellArgument(u""), u"''");
  EXPECT_EQ(QuoteShellArgument(u"a b"), u"'a b'");
  EXPECT_EQ(QuoteShellArgument(u"it's"), u"'it'\\''s'");
  EXPECT_EQ(QuoteShellArgument(u"$(x) `y` \\"), u"'$(x) `y` \\'");
}

class FindProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* folder : {"a", "b", "c"}) std::filesystem::create_directory(dir_ / folder);
    Make("a/tool", 0644);  // not executable: skipped
    Make("b/tool", 0755);
    Make("c/tool", 0755);
    Make("a/only-plain", 0644);
    std::filesystem::create_directory(dir_ / "a/folder");  // a folder is no program
    Make("b/folder", 0755);
  }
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
    int expectedError;
  };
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
    if (c.expectedError == 0) {
      EXPECT_EQ(found.path, c.expectedPath) << c.name;
    }
  }
}

TEST_F(FindProgramTest, EmptyEntryIsTheCurrentFolderAndNullIsTheSystemPath) {
  std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir_ / "c");
  ProgramLookup fromCurrent = FindProgram("tool", (Path("a") + "::").c_str());
  std::filesystem::current_path(before);
  EXPECT_EQ(fromCurrent.error, 0);
  EXPECT_EQ(fromCurrent.path, "./tool");

  ProgramLookup sh = FindProgram("sh", nullptr);
  EXPECT_EQ(sh.error, 0);
  EXPECT_TRUE(sh.path.ends_with("/sh")) << sh.path;
}

TEST(Terminals, CandidatesPutTheTerminalVariableSecond) {
  std::vector<std::string> withVariable = DefaultTerminalCandidates("my-term");
  ASSERT_GE(withVariable.size(), 3u);
  EXPECT_EQ(withVariable[0], "x-terminal-emulator");
  EXPECT_EQ(withVariable[1], "my-term");
  EXPECT_EQ(withVariable[2], "xterm");
  EXPECT_EQ(DefaultTerminalCandidates("").size(), withVariable.size() - 1);
  EXPECT_EQ(DefaultTerminalCandidates(nullptr), DefaultTerminalCandidates(""));
}

TEST(Terminals, EachTerminalGetsTheCommandItsOwnWay) {
  const std::vector<std::string> command{"/bin/sh", "-c", "echo 'hi' there"};
  struct Case {
    std::string terminal;
    std::vector<std::string> expected;
  };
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
