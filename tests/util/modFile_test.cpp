// Path and command-line helpers: the case tables of each function.
#include "util/modFile.h"

#include <gtest/gtest.h>

#include "fakes/FakePlatform.h"

namespace velmora::modFile {
namespace {

// A single double quote, kept apart so that the expected texts below show where quotes stand
// without a second layer of escapes.
const std::u16string Q = u"\"";

// Only a backslash at the very end counts as present: a forward slash still gets one behind it,
// and an empty path becomes a lone backslash.
TEST(AppendPathSeparator, AppendsOneBackslashUnlessPresent) {
  struct Case {
    std::u16string path, expected;
  } cases[] = {
      {u"C:\\TOOLS", u"C:\\TOOLS\\"},
      {u"C:\\", u"C:\\"},
      {u"", u"\\"},
      {u"C:/TOOLS/", u"C:/TOOLS/\\"},
  };
  for (const Case& c : cases) {
    // The function changes its argument, so it works on a copy and the case table stays const.
    std::u16string path = c.path;
    std::u16string& result = AppendPathSeparator(path);
    EXPECT_EQ(path, c.expected);
    EXPECT_EQ(&result, &path) << "the path is updated in place and returned";
  }
}

TEST(QuoteFileName, QuotesOnCommaOrBlankAndDoublesInnerQuotes) {
  struct Case {
    const char* name;
    std::u16string input, expected;
  } cases[] = {
      {"plain", u"C:\\DOCS\\A.TXT", u"C:\\DOCS\\A.TXT"},
      {"blank", u"C:\\My Documents\\a.txt", Q + u"C:\\My Documents\\a.txt" + Q},
      {"comma", u"a,b.txt", Q + u"a,b.txt" + Q},
      {"empty", u"", u""},
      {"quote without blank stays single", u"x" + Q + u"y.txt", u"x" + Q + u"y.txt"},
      {"blank and quotes", u"say " + Q + u"hi" + Q + u".txt",
       Q + u"say " + Q + Q + u"hi" + Q + Q + u".txt" + Q},
      {"already quoted", Q + u"a b" + Q, Q + Q + Q + u"a b" + Q + Q + Q},
      {"tab is ordinary", u"a\tb", u"a\tb"},
  };
  for (const Case& c : cases) EXPECT_EQ(QuoteFileName(c.input), c.expected) << c.name;
}

// The directory keeps its backslash, so both parts joined give the path again. Without any
// backslash both are empty, even for a bare file name, so callers cannot take an empty file name
// to mean a folder. Quotes are not parsed: in a quoted command line the closing quote and the
// arguments land in the file name.
TEST(ExtractFileNameAndDirectory, SplitAtTheLastBackslash) {
  struct Case {
    std::u16string path, fileName, directory;
  } cases[] = {
      {u"C:\\DOCS\\A.TXT", u"A.TXT", u"C:\\DOCS\\"},
      {u"C:\\DOCS\\", u"", u"C:\\DOCS\\"},
      {u"A.TXT", u"", u""},
      {u"C:A.TXT", u"", u""},
      {u"C:/DOCS/A.TXT", u"", u""},
      {u"", u"", u""},
      {Q + u"C:\\My Tools\\ED.EXE" + Q + u" %1", u"ED.EXE" + Q + u" %1", Q + u"C:\\My Tools\\"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExtractFileName(c.path), c.fileName);
    EXPECT_EQ(ExtractDirectory(c.path), c.directory);
  }
}

// The program is returned without its quotes, and the rest goes to the second parameter. A quoted
// program ends at the closing quote, whether or not a blank follows; otherwise it ends at the
// first blank. Without a closing quote the whole text is the program, opening quote included. The
// arguments lose their outer blanks but keep inner ones, as "-n  %1" shows.
TEST(SplitCommandLine, ProgramPartAndArguments) {
  struct Case {
    const char* name;
    std::u16string commandLine, program, arguments;
  } cases[] = {
      {"with placeholder", u"C:\\TOOLS\\ED.EXE %1", u"C:\\TOOLS\\ED.EXE", u"%1"},
      {"program only", u"C:\\TOOLS\\ED.EXE", u"C:\\TOOLS\\ED.EXE", u""},
      {"empty", u"", u"", u""},
      {"blanks only", u"   ", u"", u""},
      {"quoted with blank", Q + u"C:\\My Tools\\ED.EXE" + Q + u" /x %1", u"C:\\My Tools\\ED.EXE",
       u"/x %1"},
      {"arguments right behind the quote", Q + u"C:\\My Tools\\ED.EXE" + Q + u"%1",
       u"C:\\My Tools\\ED.EXE", u"%1"},
      {"no closing quote", Q + u"C:\\My Tools\\ED.EXE", Q + u"C:\\My Tools\\ED.EXE", u""},
      {"two quotes alone", Q + Q, u"", u""},
      {"blanks trimmed around", u"  C:\\TOOLS\\ED.EXE   -n  %1 ", u"C:\\TOOLS\\ED.EXE", u"-n  %1"},
      {"blank inside the quotes stays", u" " + Q + u" C:\\A B\\ED.EXE " + Q + u"x",
       u" C:\\A B\\ED.EXE ", u"x"},
      {"tab is no separator", u"a\tb c", u"a\tb", u"c"},
      {"full-width blank is no separator", u"\u3000a b", u"\u3000a", u"b"},
  };
  for (const Case& c : cases) {
    // Filled beforehand so that the cases without arguments prove that the function empties the
    // variable instead of leaving it.
    std::u16string arguments = u"stale";
    EXPECT_EQ(SplitCommandLine(c.commandLine, arguments), c.program) << c.name;
    EXPECT_EQ(arguments, c.arguments) << c.name;
  }
}

TEST(GetShortFileName, ShortFormUnquotedElseQuotedLongForm) {
  fakes::FakePlatform fake;
  // The table stands for the paths that exist, each with its short form. A path that is not in it
  // gets no short form and comes back long, quoted by the comma-or-blank rule.
  fake.shortPaths.table["C:\\My Documents\\a,b.txt"] = "C:\\MYDOCU~1\\AB~1.TXT";
  fake.shortPaths.table["C:\\odd"] = "C:\\A B,C";  // whatever the platform writes, unquoted

  struct Case {
    const char* name;
    std::u16string path, expected;
  } cases[] = {
      {"existing path", u"C:\\My Documents\\a,b.txt", u"C:\\MYDOCU~1\\AB~1.TXT"},
      {"short form with blank", u"C:\\odd", u"C:\\A B,C"},
      {"missing path", u"C:\\No Such\\x.txt", Q + u"C:\\No Such\\x.txt" + Q},
      {"missing without blank", u"C:\\none.txt", u"C:\\none.txt"},
      {"empty", u"", u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetShortFileName(fake.platform, c.path), c.expected) << c.name;
  }
  // The platform sees the ANSI path and a 300-byte buffer.
  ASSERT_FALSE(fake.shortPaths.calls.empty());
  // The cases run in order on one fake, so the first recorded call belongs to the first case.
  EXPECT_EQ(fake.shortPaths.calls[0], "C:\\My Documents\\a,b.txt");
  EXPECT_EQ(fake.shortPaths.bufferSizes[0], 300u);
}

TEST(GetShortFileName, UnrepresentableCharactersAreQuotedAsConverted) {
  // A code page that cannot hold the character gives its default character back.
  struct AsciiCodePage : fakes::FakeCodePage {
    // Works per UTF-16 unit, so the one unit U+8868 in the test's path becomes one question mark.
    std::string WideCharToMultiByte(std::u16string_view text) const override {
      std::string out;
      for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
      return out;
    }
  } ascii;
  fakes::FakePlatform fake;
  // The platform holds only a pointer; ascii is declared before fake and so outlives it.
  fake.platform.codePage = &ascii;
  // The table is empty, so the long form is returned; it holds the question mark, not the original
  // character, and the blank brings the quotes.
  EXPECT_EQ(GetShortFileName(fake.platform, u"C:\\\u8868 x.txt"), Q + u"C:\\? x.txt" + Q);
}

}  // namespace
}  // namespace velmora::modFile
