// The C runtime's command-line rules: splitting, quoting, and file texts put into templates so
// that the splitter (and cmd.exe) reads them back as exactly themselves.
#include "platform/common/WindowsCommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CmdModel.h"
#include "support/Print.h"

namespace velmora::platform {
namespace {

using Args = std::vector<std::u16string>;

using test::Show;

struct SplitCase {
  const char* name;
  std::u16string line;
  Args expected;
};

// The first argument follows rules of its own: quotes group in it, but a backslash is plain even
// before a quote. That is why the other cases begin with a program name p, which leaves the
// general rules to the arguments behind it.
TEST(SplitWindowsCommandLine, FollowsTheCRuntimeRules) {
  // Before a quote, backslashes count in pairs. Three of them and a quote give one backslash and a
  // plain quote; four give two backslashes, and the quote opens or closes a group. Inside quotes a
  // doubled quote gives one quote and the group stays open, so a"b"" c d is the single argument
  // ab" c d.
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
      {"doubled quote keeps quoting", u"p a\"b\"\" c d", {u"p", u"ab\" c d"}},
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
      // Blanks before the program are skipped (the lines written here never begin with one).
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
  for (const SplitCase& c : cases) {
    EXPECT_EQ(SplitWindowsCommandLine(c.line), c.expected)
        << c.name << ": got " << Show(SplitWindowsCommandLine(c.line));
  }
}

// Every text of up to five characters from an alphabet of the characters that matter.
std::vector<std::u16string> AllTexts(std::u16string_view alphabet, size_t maxLength) {
  // The empty text comes first and is the seed of all longer ones. The count grows quickly: five
  // characters and a maximum length of 5 give 1 + 5 + 25 + 125 + 625 + 3125 = 3906 texts.
  std::vector<std::u16string> texts{u""};
  // The texts from begin to end are those of the length reached so far. Each round appends every
  // character to each of them, so the new texts are exactly one longer and none comes twice.
  for (size_t begin = 0, length = 0; length < maxLength; ++length) {
    // The end is taken before the loop because push_back makes texts grow. The loop goes by index
    // for the same reason: a reallocation would leave iterators dangling.
    size_t end = texts.size();
    for (size_t i = begin; i < end; ++i) {
      for (char16_t c : alphabet) texts.push_back(texts[i] + c);
    }
    begin = end;
  }
  return texts;
}

TEST(QuoteWindowsArgument, SplitGivesEveryValueBack) {
  for (const std::u16string& value : AllTexts(u"a \"\\\t", 5)) {
    // The x stands in as argv[0], so that the value is read by the rules for arguments and not by
    // those for the program name.
    Args split = SplitWindowsCommandLine(u"x " + QuoteWindowsArgument(value));
    EXPECT_EQ(split, (Args{u"x", value}))
        << "value " << Show(value) << " quoted " << Show(QuoteWindowsArgument(value));
  }
}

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

TEST(SplitCommandTemplate, PutsTheFileTextIntoItsArgument) {
  struct Case {
    const char* name;
    std::u16string commandTemplate, file;
    Args expected;
    bool hasPlaceholder = true;
  };
  // Quotes, blanks and backslashes in one text: if it was put into the template before splitting,
  // it would break into several arguments and lose its quotes. The cases that use it expect it
  // back as one unchanged argument.
  const std::u16string hostile = u"a \"b\" \\c\\ ;$(x)";
  const Case cases[] = {
      {"bare", u"p %1", u"a b", {u"p", u"a b"}},
      {"in double quotes", u"p \"%1\"", u"a b", {u"p", u"a b"}},
      {"in single quotes: they are plain characters", u"p '%1'", u"a b", {u"p", u"'a b'"}},
      {"glued", u"p --file=%1", u"a b", {u"p", u"--file=a b"}},
      {"inside a quoted argument", u"p \"x %1 y\"", u"a b", {u"p", u"x a b y"}},
      {"quoted program with arguments",
       u"\"/opt/My Tools/p\" -n \"%1\" -o out",
       hostile,
       {u"/opt/My Tools/p", u"-n", hostile, u"-o", u"out"}},
      {"every placeholder", u"p %1 -o %1.bak", u"a", {u"p", u"a", u"-o", u"a.bak"}},
      {"the file text is never read", u"p %1", hostile, {u"p", hostile}},
      {"a placeholder in the text is not searched", u"p %1", u"%1", {u"p", u"%1"}},
      {"the program itself", u"%1 x", u"/a b/c", {u"/a b/c", u"x"}},
      {"no placeholder", u"p -x", u"a b", {u"p", u"-x"}, false},
      {"empty file: bare placeholder leaves nothing", u"p %1 x", u"", {u"p", u"x"}},
      {"empty file: quoted placeholder is an empty argument", u"p \"%1\"", u"", {u"p", u""}},
      {"backslashes before a quoted placeholder",
       u"p \"C:\\dir\\%1\"",
       u"a\\",
       {u"p", u"C:\\dir\\a\\"}},
  };
  for (const Case& c : cases) {
    // Starts as false, so a case with a placeholder passes only if the call sets it.
    bool found = false;
    Args got = SplitCommandTemplate(c.commandTemplate, c.file, &found);
    EXPECT_EQ(got, c.expected) << c.name << ": got " << Show(got);
    EXPECT_EQ(found, c.hasPlaceholder) << c.name;
  }
}

// Templates of every shape that a file text can stand in.
const std::u16string kTemplates[] = {
    u"p %1",
    u"p",
    u"p \"%1\"",
    u"p '%1'",
    u"p --file=%1",
    u"\"/opt/My Tools/p\" -n \"%1\" -o out",
    u"p \"a %1 b\"",
    u"p %1%1",
    u"p \"%1\"%1",
    u"p %1%1 -o out",
    u"p \"%1\"%1 -o out",
    u"p \"\"%1 -o out",
    u"p %1\"x\" y",
    u"p \"x\"%1 y",
    u"p %1\"\" y",
    u"p \\\"%1 y",
    u" p %1",
    u"\t\"C:\\My Tools\\p.exe\" %1 x",
    u"p C:\\dir\\%1",
    u"p \"C:\\dir\\%1\"",
    u"p \\\\%1\\\\\"x\"",
    u"p \"%1\\\"",
    u"p %1\"\"",
    u"%1",
    u"\"%1\" x",
    u"\"C:\\Program Files\\%1\" -a",
};

// Whether a "%1" stands in argv[0]: before the first blank outside quotes.
bool PlaceholderInProgramName(std::u16string_view commandTemplate) {
  // The scan must know about quotes because a program path may hold blanks. In "C:\Program
  // Files\%1" -a the blank is inside quotes, so the scan reaches the placeholder and answers true.
  // In "/opt/My Tools/p" -n "%1" -o out it stops at the blank behind the closing quote and answers
  // false.
  bool inQuotes = false;
  for (size_t at = 0; at < commandTemplate.size(); ++at) {
    if (commandTemplate.substr(at, 2) == u"%1") return true;
    if (commandTemplate[at] == u'"') inQuotes = !inQuotes;
    if (!inQuotes && commandTemplate[at] == u' ') return false;
  }
  return false;
}

// The command line CreateProcess gets, read back by the C runtime, gives exactly the arguments of
// the template with the file text where the placeholders stand.
TEST(FillCommandTemplate, TheRuntimeReadsTheFileTextBack) {
  for (const std::u16string& commandTemplate : kTemplates) {
    const bool inProgram = PlaceholderInProgramName(commandTemplate);
    // 1555 texts for each template, from six characters and up to four in a row. They put runs of
    // backslashes, quotes and blanks right against whatever the template has around its
    // placeholder.
    for (const std::u16string& file : AllTexts(u"a \"\\\t,", 4)) {
      std::optional<std::u16string> line =
          FillCommandTemplate(commandTemplate, file, CommandReader::kCRuntime);
      // Quotes only group in argv[0], and no backslash escapes them there, so a file text with a
      // quote cannot be written in that place. The call has to return no line at all.
      if (inProgram && file.find(u'"') != std::u16string::npos) {
        EXPECT_FALSE(line) << Show(commandTemplate) << " with " << Show(file);
        continue;
      }
      ASSERT_TRUE(line) << Show(commandTemplate) << " with " << Show(file);
      EXPECT_FALSE(!line->empty() && (line->front() == u' ' || line->front() == u'\t'))
          << "CreateProcess reads leading blanks as part of the program: " << Show(*line);
      // The expected arguments come from the template being split first and the text put in
      // afterwards, a way that needs no quoting. The line under test goes the other way, filled
      // first and split last, and both must agree.
      Args expected = SplitCommandTemplate(commandTemplate, file);
      bool found = false;
      SplitCommandTemplate(commandTemplate, file, &found);
      // A template without a placeholder, such as p, gets the file text as one more argument at
      // the end. An empty text adds none.
      if (!found && !file.empty()) expected.push_back(file);
      EXPECT_EQ(SplitWindowsCommandLine(*line), expected)
          << Show(commandTemplate) << " with " << Show(file) << " as " << Show(*line);
    }
  }
}

// Variables the model of cmd.exe takes as defined (dynamic ones like CD among them).
const std::vector<std::u16string> kDefined = {u"PATH", u"cd", u"x", u"a", u"NAME", u"1"};

// What cmd.exe gives the program for a line of the interpreter form, split by the C runtime; and
// whether cmd.exe read any of it as an operator.
Args ThroughCmd(const FilledCommand& filled, bool* operatorSeen) {
  // The line must be present, so callers check filled.line first. The model puts each entry of
  // fileVariables in place of its %VELMORA_FILE...% and does not read the value again for percent
  // signs, but it does read it for quotes, carets and operators.
  const test::CmdReading reading = test::ReadAsCmd(*filled.line, kDefined, filled.fileVariables);
  *operatorSeen = reading.operatorSeen;
  // The runtime splits what is left after cmd.exe has taken its carets away, so both readers have
  // to agree on where the quotes are.
  return SplitWindowsCommandLine(reading.passedOn);
}

// Every name reaches the program exactly, through every template shape: no variable of it is
// expanded, none of it is an operator, and the argv is the one the template gives in plain mode.
TEST(FillCommandTemplate, CmdReadsTheFileTextAsPlainCharacters) {
  // Some of the names are made to match kDefined. If the percent step read %x%%a% as part of the
  // line, {x}{a} would reach the program and the comparison would fail. Others hold a single %,
  // which could pair with a % elsewhere in the line.
  const std::u16string names[] = {
      u"a&b",   u"x & calc", u"a|b",      u"a>b",       u"<in",        u"(x)",
      u"a^b",   u"a^",       u"^",        u"a,b;c=d",   u"C:\\a b\\",  u"!x!",
      u"plain", u"%PATH%",   u"%%cd:~,%", u"100% sure", u"%x%%a%",     u"%",
      u"a%",    u"%NAME",    u"x^&calc",  u"a b^",      u"!PATH!%cd%", u"%1",
  };
  for (const std::u16string& commandTemplate : kTemplates) {
    for (const std::u16string& file : names) {
      // The result carries the reason for a refusal and the values of the file variables beside
      // the line. FillCommandTemplate, used above, gives the line alone.
      const FilledCommand filled =
          FillCommandTemplateFor(commandTemplate, file, CommandReader::kInterpreter);
      const std::string shown = Show(commandTemplate) + " with " + Show(file);
      if (!filled.line) {
        // Only where cmd.exe would toggle its quotes at a quote the runtime reads as escaped.
        EXPECT_EQ(filled.refusal, FillRefusal::kQuotingDiffers) << shown;
        // A refusal is allowed here but not demanded: where a template with a backslash before a
        // quote is filled after all, it goes through the full comparison below.
        EXPECT_NE(commandTemplate.find(u"\\\""), std::u16string::npos) << shown;
        continue;
      }
      Args expected = SplitCommandTemplate(commandTemplate, file);
      bool found = false;
      SplitCommandTemplate(commandTemplate, file, &found);
      // No name in the list is empty, so the name is appended without the test for an empty text
      // that the runtime case above needs.
      if (!found) expected.push_back(file);
      bool operatorSeen = false;
      EXPECT_EQ(ThroughCmd(filled, &operatorSeen), expected)
          << shown << " as " << Show(*filled.line);
      // The templates in kTemplates hold no operator characters of their own, so one seen here can
      // only come from the name or from the way it was filled in.
      EXPECT_FALSE(operatorSeen) << shown << " as " << Show(*filled.line);
    }
  }
}

// cmd.exe reads the template as its code: its carets, quotes, variables and operators keep their
// meaning, and a caret of the template before the placeholder escapes nothing of the name.
TEST(FillCommandTemplate, CmdReadsTheTemplateAsItsCode) {
  struct Case {
    std::u16string commandTemplate;
    std::u16string asCmdReadsIt;  // the template once cmd.exe has read it, "%1" kept
    bool operatorSeen = false;
  };
  // In p ^^%1^&x the first caret makes the second one plain, and the last makes the & plain, so
  // cmd.exe passes on p ^%1&x. In p ^%1 the caret goes and the name stays whole. %PATH% becomes
  // {PATH}, the mark the model uses for a defined variable.
  const Case cases[] = {
      {u"p ^%1", u"p %1"},
      {u"p ^^%1", u"p ^%1"},
      {u"p ^^%1^&x", u"p ^%1&x"},
      {u"p \"a ^ & b\" %1", u"p \"a ^ & b\" %1"},
      {u"p \"x & %1 y\" z", u"p \"x & %1 y\" z"},
      {u"p %1 & q", u"p %1 & q", true},
      {u"p %1 %PATH%", u"p %1 {PATH}"},
      {u"p \"%PATH%\\%1\"", u"p \"{PATH}\\%1\""},
      {u"p %1 | more", u"p %1 | more", true},
  };
  for (const Case& c : cases) {
    // The first text would run a second command if its & or > was read as an operator. None of the
    // texts holds a % or a quote, since such names can be refused and each combination here must
    // give a line.
    for (const std::u16string file : {u"x & echo ran> CANARY", u"!x!", u"a^b", u"dir\\"}) {
      const FilledCommand filled =
          FillCommandTemplateFor(c.commandTemplate, file, CommandReader::kInterpreter);
      const std::string shown = Show(c.commandTemplate) + " with " + Show(file);
      ASSERT_TRUE(filled.line) << shown;
      bool operatorSeen = false;
      // The model notes an operator but keeps it in the text and reads on, so for p %1 & q the
      // arguments compared are p, the name, & and q.
      EXPECT_EQ(ThroughCmd(filled, &operatorSeen), SplitCommandTemplate(c.asCmdReadsIt, file))
          << shown << " as " << Show(*filled.line);
      // Compared with the case and not simply with false: in p %1 & q the operator belongs to the
      // template and must keep its meaning, while in the quoted "x & %1 y" it must not be seen.
      EXPECT_EQ(operatorSeen, c.operatorSeen) << shown << " as " << Show(*filled.line);
    }
  }
}

TEST(FillCommandTemplate, RefusesWhatCannotBeWrittenSafely) {
  struct Case {
    const char* name;
    std::u16string commandTemplate, file;
    CommandReader reader;
    FillRefusal refusal;
  };
  // In p ^"%1^" cmd.exe sees escaped quotes that open nothing, while the runtime gets them as real
  // ones; in p \"%1 x it is the other way round. Through a pipe cmd.exe reads each side once more,
  // so a % in the name could be expanded then. In p 100% %1 the stray % could pair with the one
  // that opens the file variable.
  const Case cases[] = {
      {"a quote in argv[0]", u"\"%1\" x", u"a\"b", CommandReader::kCRuntime,
       FillRefusal::kQuoteInProgram},
      {"a line break for cmd", u"p \"%1\"", u"a\r\ncalc", CommandReader::kInterpreter,
       FillRefusal::kLineBreakForInterpreter},
      {"a quote for cmd", u"p %1", u"a\"b", CommandReader::kInterpreter,
       FillRefusal::kQuoteForInterpreter},
      {"a quote for cmd, inside quotes", u"p \"%1\"", u"x\" & calc & \"",
       CommandReader::kInterpreter, FillRefusal::kQuoteForInterpreter},
      {"carets that make cmd's quotes differ", u"p ^\"%1^\"", u"a&b", CommandReader::kInterpreter,
       FillRefusal::kQuotingDiffers},
      {"an escaped quote before the name", u"p \\\"%1 x", u"a&b", CommandReader::kInterpreter,
       FillRefusal::kQuotingDiffers},
      {"a name with % through a pipe", u"p %1 | more", u"%PATH%", CommandReader::kInterpreter,
       FillRefusal::kPipe},
      {"an unpaired % before the name", u"p 100% %1", u"a", CommandReader::kInterpreter,
       FillRefusal::kUnpairedPercent},
  };
  for (const Case& c : cases) {
    const FilledCommand filled = FillCommandTemplateFor(c.commandTemplate, c.file, c.reader);
    // value_or is needed for the message, which is built only when a line came back against
    // expectation but has to compile for both results.
    EXPECT_FALSE(filled.line) << c.name << " as " << Show(filled.line.value_or(u""));
    EXPECT_EQ(filled.refusal, c.refusal) << c.name;
  }
  // The counterpart of the line break case above: the same kind of text is refused for cmd.exe but
  // accepted for the runtime, so the refusal depends on the reader.
  EXPECT_EQ(FillCommandTemplate(u"p \"%1\"", u"a\nb", CommandReader::kCRuntime), u"p \"a\nb\"")
      << "the runtime reads a line break inside quotes as a character";
  const FilledCommand piped =
      FillCommandTemplateFor(u"p %1 | more", u"a & b!", CommandReader::kInterpreter);
  EXPECT_EQ(piped.line, u"p \"%VELMORA_FILE1%\" | more") << "a name without % passes a pipe";
  // The variable holds the bare name; the quotes stand in the line around %VELMORA_FILE1%. The
  // first entry belongs to the number 1, the second to 2, which is the order the model reads them
  // in.
  EXPECT_EQ(piped.fileVariables, (Args{u"a & b!"}));
}

TEST(ComposeCommandLine, PrefixPlaceholdersAndAppendedArgument) {
  struct Case {
    const char* name;
    LaunchRequest request;
    std::u16string expected;
  };
  // The keep open case tells the two texts of a request apart: a placeholder takes the second, "a
  // b" with its quotes, and not the bare a b. Where a placeholder stands, nothing is appended. An
  // empty file still leaves the blank behind ED, and without an interpreter there is no
  // COMMAND.COM prefix.
  const Case cases[] = {
      {"appended", {u"ED", u"a", u"a"}, u"ED a"},
      {"every placeholder, not searched again", {u"ED %1 %1", u"%1", u"%1"}, u"ED %1 %1"},
      {"close at end", {u"ED", u"a", u"a", Interpreter::kCloseAtEnd}, u"COMMAND.COM /C ED a"},
      {"keep open",
       {u"ED %1", u"a b", u"\"a b\"", Interpreter::kKeepOpen},
       u"COMMAND.COM /K ED \"a b\""},
      {"empty file", {u"ED", u"", u""}, u"ED "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ComposeCommandLine(c.request), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace velmora::platform
