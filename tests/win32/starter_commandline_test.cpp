// The command lines the Win32 starter hands to CreateProcessW, without starting anything.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/common/Utf8.h"
#include "platform/win32/Win32ProgramStarter.h"

namespace velmora::platform::win32 {
namespace {

using text::ToUtf8;

TEST(Win32StarterCommandLine, InterpreterRequestBecomesCmdWithTheTemplate) {
  Win32ProgramStarter starter;
  starter.SetInterpreter(u"C:\\windows\\system32\\cmd.exe");
  const std::u16string cmd = u"\"C:\\windows\\system32\\cmd.exe\" /D /V:OFF /S ";
  struct Case {
    LaunchRequest request;
    std::u16string out;
  };
  const Case cases[] = {
      {{u"ED.EXE", u"a", u"a", Interpreter::kCloseAtEnd},
       cmd + u"/C \"ED.EXE \"%VELMORA_FILE1%\"\""},
      {{u"\"C:\\x y\\ED.EXE\" %1", u"a b", u"\"a b\"", Interpreter::kKeepOpen},
       cmd + u"/K \"\"C:\\x y\\ED.EXE\" \"%VELMORA_FILE1%\"\""},
      {{u"ED.EXE \"%1\" -o \"%1.bak\"", u"a&b", u"a&b", Interpreter::kCloseAtEnd},
       cmd + u"/C \"ED.EXE \"%VELMORA_FILE1%\" -o \"%VELMORA_FILE2%.bak\"\""},
      // The prefix typed as text is a program name like any other.
      {{u"COMMAND.COM /C ED.EXE %1", u"a", u"a", Interpreter::kNone}, u"COMMAND.COM /C ED.EXE a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(starter.NativeCommandLine(c.request), c.out) << ToUtf8(c.request.programText);
  }
  const NativeStart start = starter.Prepare({u"x", u"a\\", u"", Interpreter::kCloseAtEnd});
  EXPECT_EQ(start.application, u"C:\\windows\\system32\\cmd.exe")
      << "the interpreter is named, never searched";
  EXPECT_EQ(start.fileVariables, (std::vector<std::u16string>{u"a\\\\"}))
      << "the value is the name as the runtime reads it inside the quotes";
  EXPECT_EQ(starter.Prepare({u"x", u"", u""}).application, u"");
}

TEST(Win32StarterCommandLine, ShortNamesAndQuotedPlaceholders) {
  Win32ProgramStarter starter;
  struct Case {
    LaunchRequest request;
    std::u16string out;
  };
  const Case cases[] = {
      {{u"ED %1", u"C:\\LONGNA~1.TXT", u"C:\\LONGNA~1.TXT"}, u"ED C:\\LONGNA~1.TXT"},
      // Inside the template's quotes the text needs no quotes of its own.
      {{u"ED \"%1\"", u"C:\\a b.txt", u"\"C:\\a b.txt\""}, u"ED \"C:\\a b.txt\""},
      // A trailing backslash is doubled before the closing quote.
      {{u"ED \"%1\"", u"C:\\a b\\", u"\"C:\\a b\\\""}, u"ED \"C:\\a b\\\\\""},
      {{u"ED %1", u"C:\\a b\\", u"\"C:\\a b\\\""}, u"ED \"C:\\a b\\\\\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(starter.NativeCommandLine(c.request), c.out) << ToUtf8(c.request.programText);
  }
}

}  // namespace
}  // namespace velmora::platform::win32
