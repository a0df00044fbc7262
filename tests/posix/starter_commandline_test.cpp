// The starter's text side: splitting by the C runtime's rules, Windows and sh quoting, the file
// argument's form, program lookup on a search path and terminal command lines.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/posix/PosixProgramStarter.h"
#include "platform/posix/StarterSpawn.h"
#include "platform/posix/StarterTerminal.h"
#include "platform/posix/Utf8.h"
#include "support/TempDir.h"

namespace velmora::platform::posix {
namespace {

using Args = std::vector<std::u16string>;

// A readable form of argv for failure messages: each entry in brackets, controls escaped.
std::string Show(const Args& args) {
  // The inner loop walks UTF-8 bytes, so a Japanese character passes through unchanged as its
  // several bytes. An empty argument shows as [] and an empty list as (none), which keeps the two
  // apart in a failure message.
  std::string out;
  for (const std::u16string& arg : args) {
    out += '[';
    for (char c : ToUtf8(arg)) {
      if (c == '\n') {
        out += "\\n";
      } else if (c == '\t') {
        out += "\\t";
      } else {
        out += c;
      }
    }
    out += ']';
  }
  return out.empty() ? "(none)" : out;
}

// Wraps the text in a list of one, so an empty text prints as [] and not as (none).
std::string Show(std::u16string_view text) {
  return Show(Args{std::u16string(text)});
}

// One line to split; expected starts with the program name, so a line without arguments still
// gives one entry.
struct SplitCase {
  const char* name;
  std::u16string line;
  Args expected;
};

// The program name is read by other rules than the rest, so most lines start with a plain p. After
// it, backslashes count only before a quote: an even run is halved and the quote groups, an odd
// run is halved and the quote is literal. Three backslashes and a quote thus give one backslash
// and a quote.
TEST(SplitWindowsCommandLine, FollowsTheCRuntimeRules) {
  const SplitCase cases[] = {
      // The C runtime's documented examples, behind a program name.
      {"quoted group", u"p \"a b c\" d e", {u"p", u"a b c", u"d", u"e"}},
      {"escaped quote and lone backslash",
       u"p \"ab\\\"c\" \"\\\\\" d",
       {u"p", u"ab\"c", u"\\", u"d"}},
      {"backslashes not before a quote",
       u"p a\\\\\\b d\"e f\"g h",
       {u"p", u"a\\\\\\b", u"de fg", u"h"}},
      {"odd backslashes before a quote", u"p a\\\\\\\"b c d", {u"p", u"a\\\"b", u"c", u"d"}},
      {"even backslashes before a quote",
       u"p a\\\\\\\\\"b c\" d e",
       {u"p", u"a\\\\b c", u"d", u"e"}},
      // Doubled quotes.
      {"doubled quote inside quotes", u"p \"a\"\"b\"", {u"p", u"a\"b"}},
      {"two doubled quotes inside quotes", u"p \"a\"\"\"\"b\"", {u"p", u"a\"\"b"}},
      {"doubled quote outside quotes is empty", u"p a\"\"b", {u"p", u"ab"}},
      {"empty arguments", u"p \"\" \"\"", {u"p", u"", u""}},
      {"escaped quote then doubled quote", u"p \"\\\"\"", {u"p", u"\""}},
      {"even backslashes then doubled quote", u"p \"a\\\\\"\"b\"", {u"p", u"a\\\"b"}},
      {"backslash before closing quote", u"p \"a\\\\\" b", {u"p", u"a\\", u"b"}},
      {"four backslashes open a quote", u"p \\\\\\\\\"x\"", {u"p", u"\\\\x"}},
      {"trailing backslash", u"p a\\", {u"p", u"a\\"}},
      {"unterminated quote", u"p \"a b", {u"p", u"a b"}},
      // Separators.
      {"tab separates", u"p\ta\t\tb", {u"p", u"a", u"b"}},
      {"newline does not separate", u"p a\nb", {u"p", u"a\nb"}},
      {"leading and trailing blanks", u"  \t p a   b  ", {u"p", u"a", u"b"}},
      {"blank inside quotes", u"p \" \"", {u"p", u" "}},
      // argv[0]: quotes group, backslashes are plain.
      {"quoted program path",
       u"\"C:\\Program Files\\ed.exe\" a",
       {u"C:\\Program Files\\ed.exe", u"a"}},
      {"program backslashes stay", u"C:\\dir\\\\ed.exe a", {u"C:\\dir\\\\ed.exe", u"a"}},
      {"program backslash before quote is plain", u"\"a\\\"b c", {u"a\\b", u"c"}},
      {"quotes inside the program name", u"pro\"gram name\" x", {u"program name", u"x"}},
      {"empty program name", u"\"\" x", {u"", u"x"}},
      {"unterminated program quote", u"\"my prog x", {u"my prog x"}},
      {"program only", u"prog", {u"prog"}},
      {"empty line", u"", {}},
      {"blanks only", u"  \t ", {}},
  };
  // The split in the message runs only when the comparison fails, because gtest evaluates the
  // streamed part just then.
  for (const SplitCase& c : cases) {
    EXPECT_EQ(SplitWindowsCommandLine(c.line), c.expected)
        << c.name << ": got " << Show(SplitWindowsCommandLine(c.line));
  }
}

// Every text of up to five characters from an alphabet of the characters that matter.
std::vector<std::u16string> AllTexts(std::u16string_view alphabet, size_t maxLength) {
  // Grows the list by length: the texts from begin to end are those of the previous length, and
  // each gets every character appended once. Five characters and a maximum of 5 give 1 + 5 + 25 +
  // 125 + 625 + 3125 = 3906 texts, the empty one included.
  std::vector<std::u16string> texts{u""};
  for (size_t begin = 0, length = 0; length < maxLength; ++length) {
    // The end is fixed before the inner loops append to the same vector; a bound that moved with
    // the size would never be reached.
    size_t end = texts.size();
    for (size_t i = begin; i < end; ++i) {
      for (char16_t c : alphabet) texts.push_back(texts[i] + c);
    }
    // The next round extends only the texts just added, so no text comes up twice.
    begin = end;
  }
  return texts;
}

// Quoting and splitting are checked as inverses of each other, over runs of backslashes and quotes
// in each mix up to five characters.
TEST(QuoteWindowsArgument, SplitGivesEveryValueBack) {
  for (const std::u16string& value : AllTexts(u"a \"\\\t", 5)) {
    // The x takes the place of the program name, whose backslashes are plain; the value has to be
    // read by the rules for arguments.
    Args split = SplitWindowsCommandLine(u"x " + QuoteWindowsArgument(value));
    EXPECT_EQ(split, (Args{u"x", value}))
        << "value " << Show(value) << " quoted " << Show(QuoteWindowsArgument(value));
  }
}

// Backslashes are doubled only before a quote, be it one in the value or the closing one. A
// backslash followed by a quote becomes three backslashes and a quote: two for the backslash, one
// to escape the quote.
TEST(QuoteWindowsArgument, QuotesOnlyWhatNeedsIt) {
  struct Case {
    const char* name;
    std::u16string value;
    std::u16string expected;
  };
  const Case cases[] = {
      {"backslashes alone stay", u"plain\\path", u"plain\\path"},
      {"comma needs no quotes", u"a,b", u"a,b"},
      {"empty", u"", u"\"\""},
      {"trailing backslash doubled", u"a b\\", u"\"a b\\\\\""},
      {"quote escaped", u"a\"b", u"\"a\\\"b\""},
      {"backslash before quote doubled", u"a\\\"b", u"\"a\\\\\\\"b\""},
      {"newline quoted", u"a\nb", u"\"a\nb\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QuoteWindowsArgument(c.value), c.expected) << c.name;
  }
}

// Inside single quotes sh takes everything literally except the single quote itself. So the
// quoting is closed, an escaped quote is added and the quoting opens again. An empty text must
// become two quotes, or the word would vanish.
TEST(QuoteShellArgument, SingleQuotesWithQuotesSpelledOut) {
  EXPECT_EQ(QuoteShellArgument(u""), u"''");
  EXPECT_EQ(QuoteShellArgument(u"a b"), u"'a b'");
  EXPECT_EQ(QuoteShellArgument(u"it's"), u"'it'\\''s'");
  EXPECT_EQ(QuoteShellArgument(u"$(x) `y` \\"), u"'$(x) `y` \\'");
}

// The launcher's own quoting of a file name: double quotes, inner ones doubled, when the name
// holds a comma or a blank.
std::u16string UsualForm(std::u16string_view name) {
  // Backslashes are not doubled here: a name that has a blank and ends in a backslash gets a form
  // whose closing quote reads as escaped. FileArgument has to notice such forms and replace them.
  if (name.find_first_of(u", ") == std::u16string_view::npos) return std::u16string(name);
  std::u16string out = u"\"";
  for (char16_t c : name) {
    out += c;
    if (c == u'"') out += u'"';
  }
  return out + u"\"";
}

// The form may be the usual one or a new one; what counts is that the splitter reads the value
// back as one argument. The alphabet adds the comma, because UsualForm quotes for it.
TEST(FileArgument, DirectStartGivesEveryValueBack) {
  PosixProgramStarter starter;
  for (const std::u16string& value : AllTexts(u"a ,\"\\\t", 5)) {
    // An empty value keeps its empty form, which adds no argument, so the comparison with two
    // entries would not hold.
    if (value.empty()) continue;
    std::u16string form = starter.FileArgument(value, UsualForm(value), false);
    EXPECT_EQ(SplitWindowsCommandLine(u"x " + form), (Args{u"x", value}))
        << "value " << Show(value) << " form " << Show(form);
  }
}

// The usual form survives when its reader, the Windows splitter or sh, gets the value back from
// it. Otherwise the value is quoted anew for that reader.
TEST(FileArgument, KeepsTheUsualFormWhereItIsRead) {
  struct Case {
    const char* name;
    std::u16string value;
    std::u16string usualForm;
    // Selects the reader: true for sh, false for the Windows splitter of a direct start.
    bool throughInterpreter;
    std::u16string expected;
  };
  // Two direct cases show the choice. The form "a ""b""" splits back to a "b", because doubled
  // quotes inside quotes stand for one, so it stays. The form "a b\" would split to a b" with a
  // literal quote, so the backslash is doubled.
  const Case cases[] = {
      {"plain path", u"C:\\DOCS\\A.TXT", u"C:\\DOCS\\A.TXT", false, u"C:\\DOCS\\A.TXT"},
      {"blank", u"a b.txt", u"\"a b.txt\"", false, u"\"a b.txt\""},
      {"comma", u"a,b", u"\"a,b\"", false, u"\"a,b\""},
      {"quote without blank", u"x\"y.txt", u"x\"y.txt", false, u"\"x\\\"y.txt\""},
      {"quote with blank: doubled quotes read back", u"a \"b\"", u"\"a \"\"b\"\"\"", false,
       u"\"a \"\"b\"\"\""},
      {"blank before trailing backslash", u"a b\\", u"\"a b\\\"", false, u"\"a b\\\\\""},
      {"empty value keeps its form", u"", u"", false, u""},
      {"empty value, interpreter", u"", u"", true, u""},
      {"sh: plain path", u"/home/u/a.txt", u"/home/u/a.txt", true, u"/home/u/a.txt"},
      {"sh: blank in double quotes", u"/home/u/a b,c.txt", u"\"/home/u/a b,c.txt\"", true,
       u"\"/home/u/a b,c.txt\""},
      {"sh: Japanese", u"日本語 ファイル.txt", u"\"日本語 ファイル.txt\"", true,
       u"\"日本語 ファイル.txt\""},
      {"sh: semicolon", u"a;b", u"a;b", true, u"'a;b'"},
      {"sh: single quote", u"it's", u"it's", true, u"'it'\\''s'"},
      {"sh: dollar in double quotes", u"$HOME x", u"\"$HOME x\"", true, u"'$HOME x'"},
      {"sh: tab", u"a\tb", u"a\tb", true, u"'a\tb'"},
      {"sh: unquoted blank", u"a b", u"a b", true, u"'a b'"},
      {"sh: glob", u"*.txt", u"*.txt", true, u"'*.txt'"},
      {"sh: tilde", u"~root", u"~root", true, u"'~root'"},
      {"sh: assignment form", u"A=b", u"A=b", true, u"'A=b'"},
      {"sh: comment", u"#x", u"#x", true, u"'#x'"},
  };
  PosixProgramStarter starter;
  for (const Case& c : cases) {
    EXPECT_EQ(starter.FileArgument(c.value, c.usualForm, c.throughInterpreter), c.expected)
        << c.name << ": got "
        << Show(starter.FileArgument(c.value, c.usualForm, c.throughInterpreter));
  }
}

// Folder a comes first on the search path and holds only entries that must be passed over. Folder
// b holds the right answers, and the second tool in c shows that the search stops at the first
// match.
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
  // The mode is set after writing, so the file gets exactly these permission bits whatever the
  // umask is.
  void Make(const std::string& name, mode_t mode) {
    test::WriteFileBytes(dir_ / name, "#!/bin/sh\n");
    ::chmod((dir_ / name).c_str(), mode);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  test::TempDir dir_;
};

// ENOENT means that no entry of that name was found, EACCES that one was found but could not be
// executed. A name with a slash comes back unchanged, not joined to a folder of the path.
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
    // The path is compared only on success; on an error just the code counts.
    if (c.expectedError == 0) {
      EXPECT_EQ(found.path, c.expectedPath) << c.name;
    }
  }
}

// The path is a folder followed by two colons, so it ends in empty entries. The tool in a is not
// executable, so the search goes on to the empty entry and finds the one in c, the current folder
// at that moment.
TEST_F(FindProgramTest, EmptyEntryIsTheCurrentFolderAndNullIsTheSystemPath) {
  std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir_ / "c");
  ProgramLookup fromCurrent = FindProgram("tool", (Path("a") + "::").c_str());
  // The current folder belongs to the whole process, so it is put back before anything is checked.
  std::filesystem::current_path(before);
  EXPECT_EQ(fromCurrent.error, 0);
  EXPECT_EQ(fromCurrent.path, "./tool");

  // Which system folder holds sh differs between systems, so only the end of the path is compared.
  ProgramLookup sh = FindProgram("sh", nullptr);
  EXPECT_EQ(sh.error, 0);
  EXPECT_TRUE(sh.path.ends_with("/sh")) << sh.path;
}

TEST(Terminals, CandidatesPutTheTerminalVariableSecond) {
  std::vector<std::string> withVariable = DefaultTerminalCandidates("my-term");
  // This must stop the test on failure, as the next lines index the first three entries.
  ASSERT_GE(withVariable.size(), 3u);
  EXPECT_EQ(withVariable[0], "x-terminal-emulator");
  EXPECT_EQ(withVariable[1], "my-term");
  EXPECT_EQ(withVariable[2], "xterm");
  // An empty variable adds no entry, which leaves the list one shorter; null counts as empty.
  EXPECT_EQ(DefaultTerminalCandidates("").size(), withVariable.size() - 1);
  EXPECT_EQ(DefaultTerminalCandidates(nullptr), DefaultTerminalCandidates(""));
}

// Most terminals take the command as separate words after their own switch, or after none. For
// lxterminal the words are joined into one string, each quoted for sh, so the inner quotes around
// hi are spelled out once more.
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
