// cCommonDlg against a recording file-dialog fake: what the platform is handed, byte for byte,
// and what the object makes of each scripted answer.
#include "filedialog/cCommonDlg.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "fakes/FakePlatform.h"
#include "support/SystemServices.h"

namespace velmora {
namespace {

using namespace std::string_literals;
using fakes::FakeFileDialogs;
using platform::DWORD;

// Runs a cCommonDlg on fake services: a test sets properties, scripts answers, shows the dialog,
// then compares the recorded call and the object's properties. The fixture is new for each TEST_F,
// but the cases of one loop share its fakes, so loops clear the recorded calls and script their
// answers anew. With no answer scripted the dialog is cancelled, which keeps the file name as long
// as CancelError is off. Tests may also point the Platform at other services, such as a real code
// page.
class CommonDlgTest : public ::testing::Test {
 protected:
  const FakeFileDialogs::Call& OnlyCall() {
    EXPECT_EQ(dialogs_.calls.size(), 1u);
    // Without a recorded call a blank one is added, so front() stays valid and the test goes on to
    // report its mismatches.
    if (dialogs_.calls.empty()) dialogs_.calls.emplace_back();
    return dialogs_.calls.front();
  }

  // Members are initialized in the order they are declared, so the fakes come before the
  // references to them.
  fakes::FakePlatform fake_;
  FakeFileDialogs& dialogs_ = fake_.fileDialogs;
  platform::Platform& platform_ = fake_.platform;
};

TEST_F(CommonDlgTest, NewObjectHandsThePlatformItsDefaults) {
  cCommonDlg dialog(platform_);
  fake_.shell.currentDirectory = u"D:\\LATER";  // the folder is taken at creation
  dialog.ShowOpen();

  const FakeFileDialogs::Call& call = OnlyCall();
  EXPECT_FALSE(call.save);
  EXPECT_EQ(call.lStructSize, 76u);
  EXPECT_EQ(call.hwndOwner, 0u);
  EXPECT_EQ(call.hInstance, 0u);
  // The s suffix matters: a plain literal would end at its first NUL and the list's second half
  // would go unchecked.
  EXPECT_EQ(call.filter, "All Files (*.*)\0*.*\0"s);
  EXPECT_TRUE(call.customFilterNull);
  EXPECT_EQ(call.nMaxCustFilter, 0u);
  EXPECT_EQ(call.nFilterIndex, 0u);
  EXPECT_EQ(call.file, std::string(255, '\0'));
  EXPECT_EQ(call.nMaxFile, 255u);
  // A new object's title is 254 blanks; with the NUL that makes the 255 bytes given in
  // nMaxFileTitle.
  EXPECT_EQ(call.fileTitle, std::string(254, ' ') + '\0');
  EXPECT_EQ(call.nMaxFileTitle, 255u);
  EXPECT_EQ(call.initialDir, "C:\\WORK");
  EXPECT_EQ(call.title, "Open File");
  EXPECT_EQ(call.flags, 0u);
  EXPECT_EQ(call.nFileOffset, 0);
  EXPECT_EQ(call.nFileExtension, 0);
  EXPECT_EQ(call.defExt, "");  // empty but not null
  EXPECT_EQ(call.lCustData, 0);
  EXPECT_TRUE(call.hookNull);
  EXPECT_TRUE(call.templateNull);

  // The default list is known to the platform call alone: Filter still reads as empty after the
  // dialog was shown.
  EXPECT_EQ(dialog.Filter(), u"");
  EXPECT_EQ(dialog.Action(), 1);
  EXPECT_FALSE(dialog.CancelError());
  EXPECT_FALSE(dialog.CancelButton());
  // A new object has no owner. Writing 0 is different and selects the desktop window, as
  // OwnerWindow checks.
  EXPECT_EQ(dialog.hwndOwner(), 0u);
}

TEST_F(CommonDlgTest, SaveDialogUsesTheSameTitleAndFields) {
  cCommonDlg dialog(platform_);
  dialog.ShowSave();
  const FakeFileDialogs::Call& call = OnlyCall();
  EXPECT_TRUE(call.save);
  // The default title does not depend on the kind of dialog.
  EXPECT_EQ(call.title, "Open File");
  EXPECT_EQ(call.filter, "All Files (*.*)\0*.*\0"s);
  EXPECT_EQ(dialog.Action(), 2);
}

TEST_F(CommonDlgTest, SettingsReachThePlatformAndServeLaterCalls) {
  cCommonDlg dialog(platform_);
  dialog.SetDialogTitle(u"Pick");
  dialog.SetInitDir(u"E:\\IN");
  dialog.SetFlags(platform::kOfnHideReadOnly | platform::kOfnFileMustExist);
  // A negative index reaches the unsigned field as 2^32 - 2.
  dialog.SetFilterIndex(-2);
  dialog.SetDefaultExt(u"txt");
  dialog.SetFileTitle(u"ab");
  dialog.SetHwndOwner(0x4321);
  dialog.SetFileName(u"x.txt");
  dialog.ShowOpen();
  // The first dialog was cancelled with CancelError off, so the second one starts from the same
  // file name and settings.
  dialog.ShowSave();

  ASSERT_EQ(dialogs_.calls.size(), 2u);
  for (const FakeFileDialogs::Call& call : dialogs_.calls) {
    SCOPED_TRACE(call.save ? "save" : "open");
    EXPECT_EQ(call.title, "Pick");
    EXPECT_EQ(call.initialDir, "E:\\IN");
    EXPECT_EQ(call.flags, platform::kOfnHideReadOnly | platform::kOfnFileMustExist);
    EXPECT_EQ(call.nFilterIndex, 0xFFFFFFFEu);  // sign-extended
    EXPECT_EQ(call.defExt, "txt");
    EXPECT_EQ(call.fileTitle, "ab\0"s);
    // The title sizes its own buffer: two characters and a NUL.
    EXPECT_EQ(call.nMaxFileTitle, 3u);
    EXPECT_EQ(call.hwndOwner, 0x4321u);
    // Five characters and 250 NULs fill the default buffer of 255.
    EXPECT_EQ(call.file, "x.txt"s + std::string(250, '\0'));
  }
}

TEST(PlatformFilterOf, ReplacesBarsAndClosesTheList) {
  struct Case {
    const char* name;
    std::u16string filter;
    std::u16string expected;
  };
  // Bars turn into NULs, and one NUL is added unless the text already ends in one. So "A|*.a" and
  // "A|*.a|" give the same list, and "||" stays at two NULs.
  const Case cases[] = {
      {"two pairs", u"EXE Files(*.exe)|*.exe|AllFiles(*.*)|*.*",
       u"EXE Files(*.exe)\0*.exe\0AllFiles(*.*)\0*.*\0"s},
      {"trailing bar gets no further NUL", u"A|*.a|", u"A\0*.a\0"s},
      {"no bar", u"A", u"A\0"s},
      {"empty text", u"", u"\0"s},
      {"only bars", u"||", u"\0\0"s},
      {"ends in a NUL already", u"A|*.a\0"s, u"A\0*.a\0"s},
      {"Japanese description", u"実行ファイル|*.exe", u"実行ファイル\0*.exe\0"s},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(detail::PlatformFilterOf(c.filter), c.expected) << c.name;
  }
}

TEST_F(CommonDlgTest, FilterReadsBackAsWrittenAndReachesThePlatform) {
  struct Case {
    const char* name;
    std::u16string filter;
    std::string platformSees;  // up to the double NUL
  };
  // The fake records a list up to the NUL that ends it, so these texts show the same closing NUL
  // as the converted filter.
  const Case cases[] = {
      {"two pairs", u"EXE Files(*.exe)|*.exe|AllFiles(*.*)|*.*",
       "EXE Files(*.exe)\0*.exe\0AllFiles(*.*)\0*.*\0"s},
      {"trailing bar", u"A|*.a|", "A\0*.a\0"s},
      {"empty text: an empty list", u"", "\0"s},
  };
  for (const Case& c : cases) {
    cCommonDlg dialog(platform_);
    dialog.SetFilter(c.filter);
    // Filter gives back the text with its bars, not the converted list.
    EXPECT_EQ(dialog.Filter(), c.filter) << c.name;
    // The fixture outlives the loop's cases, and OnlyCall expects exactly one call.
    dialogs_.calls.clear();
    dialog.ShowOpen();
    EXPECT_EQ(OnlyCall().filter, c.platformSees) << c.name;
  }
}

TEST_F(CommonDlgTest, OverlongFilterThrowsAfterStoringTheTextAndKeepsTheOldList) {
  cCommonDlg dialog(platform_);
  dialog.SetFilter(u"A|*.a");

  // 32767 characters are still accepted; the closing NUL comes on top of them.
  const std::u16string longest(32767, u'x');
  EXPECT_NO_THROW(dialog.SetFilter(longest));
  dialog.ShowOpen();
  ASSERT_EQ(dialogs_.calls.size(), 1u);
  EXPECT_EQ(dialogs_.calls[0].filter, std::string(32767, 'x') + '\0');

  dialog.SetFilter(u"A|*.a");
  // Four more characters make 32771, beyond what is accepted.
  const std::u16string tooLong = std::u16string(32767, u'x') + u"|*.y";
  EXPECT_THROW(dialog.SetFilter(tooLong), std::overflow_error);
  // The text is stored before the conversion fails, so from here on Filter and the list the
  // platform gets differ.
  EXPECT_EQ(dialog.Filter(), tooLong);
  dialog.ShowOpen();
  ASSERT_EQ(dialogs_.calls.size(), 2u);
  // The list still comes from the last SetFilter that succeeded.
  EXPECT_EQ(dialogs_.calls[1].filter, "A\0*.a\0"s);
}

TEST_F(CommonDlgTest, FileBufferHoldsTheNameCutAndFilledToMaxFileSize) {
  struct Case {
    const char* name;
    int32_t maxFileSize;
    std::u16string fileName;
    std::string buffer;
  };
  // The buffer has exactly maxFileSize bytes and the name gets at most one fewer: "abcdefghij" at
  // size 8 keeps seven letters and a NUL. At size 1 no letter fits.
  const Case cases[] = {
      {"short name filled with NULs", 8, u"ab.txt", "ab.txt\0\0"s},
      {"long name cut to size - 1", 8, u"abcdefghij", "abcdefg\0"s},
      {"exactly size - 1", 8, u"abcdefg", "abcdefg\0"s},
      {"one character: only the NUL", 1, u"abc", "\0"s},
      {"empty name", 3, u"", "\0\0\0"s},
  };
  for (const Case& c : cases) {
    cCommonDlg dialog(platform_);
    dialog.SetMaxFileSize(c.maxFileSize);
    dialog.SetFileName(c.fileName);
    dialogs_.calls.clear();
    dialog.ShowOpen();
    const FakeFileDialogs::Call& call = OnlyCall();
    EXPECT_EQ(call.file, c.buffer) << c.name;
    EXPECT_EQ(call.nMaxFile, static_cast<DWORD>(c.maxFileSize)) << c.name;
    // Cutting affects the buffer alone; the property keeps the full name.
    EXPECT_EQ(dialog.FileName(), c.fileName) << c.name << ": a cancel keeps the name";
  }
}

TEST_F(CommonDlgTest, MaxFileSizeBelowOneShowsNothingAndChangesNothing) {
  for (int32_t size : {0, -1, INT32_MIN}) {
    SCOPED_TRACE(size);
    cCommonDlg dialog(platform_);
    dialog.SetCancelError(true);
    // Gives the object a set CancelButton and a nonzero ErrNumber first. On a new object the
    // checks below could not tell a kept value from an untouched default.
    dialogs_.answers = {FakeFileDialogs::Fail(platform::kFnErrInvalidFileName)};
    dialog.ShowOpen();  // a failed call: CancelButton set, ErrNumber nonzero
    ASSERT_TRUE(dialog.CancelButton());
    ASSERT_EQ(dialog.ErrNumber(), 20477);
    // If the platform were called after all, this answer would replace the file name and show up
    // below.
    dialogs_.answers = {FakeFileDialogs::AcceptOne("C:\\never.txt")};
    dialogs_.calls.clear();

    // Set again because the failed call, with CancelError on, has emptied the name.
    dialog.SetFileName(u"keep.txt");
    dialog.SetMaxFileSize(size);
    EXPECT_NO_THROW(dialog.ShowSave());
    EXPECT_TRUE(dialogs_.calls.empty());
    EXPECT_EQ(dialog.FileName(), u"keep.txt");
    EXPECT_TRUE(dialog.CancelButton());
    // ErrNumber is cleared although no dialog appears, and Action still takes the new value, while
    // CancelButton keeps its old one.
    EXPECT_EQ(dialog.ErrNumber(), 0);
    EXPECT_EQ(dialog.Action(), 2);
  }
}

TEST_F(CommonDlgTest, ZeroResultIsACancelTellingItsErrorNumber) {
  struct Case {
    const char* name;
    FakeFileDialogs::Answer answer;
    bool cancelError;
    std::u16string fileName;
    bool cancelButton;
    int32_t errNumber;
  };
  // With CancelError on, a zero result empties the name and sets CancelButton; off, both stay as
  // they were. ErrNumber is 32767 minus the extended code in either case, so 0x0001 gives 32766
  // and 0xFFFF gives -32768. A plain cancel has no code and reports 0.
  const Case cases[] = {
      {"cancel, CancelError off", FakeFileDialogs::Cancel(), false, u"init.txt", false, 0},
      {"cancel, CancelError on", FakeFileDialogs::Cancel(), true, u"", true, 0},
      {"dialog failure, off", FakeFileDialogs::Fail(platform::kCdErrDialogFailure), false,
       u"init.txt", false, -32768},
      {"buffer too small, on", FakeFileDialogs::BufferTooSmall(), true, u"", true, 20476},
      {"initialization, on", FakeFileDialogs::Fail(platform::kCdErrInitialization), true, u"", true,
       32765},
      {"subclass failure, off", FakeFileDialogs::Fail(platform::kFnErrSubclassFailure), false,
       u"init.txt", false, 20478},
      {"code without a text", FakeFileDialogs::Fail(0x0001), false, u"init.txt", false, 32766},
  };
  for (const Case& c : cases) {
    cCommonDlg dialog(platform_);
    dialog.SetCancelError(c.cancelError);
    dialog.SetFileName(u"init.txt");
    dialogs_.answers = {c.answer};
    dialog.ShowOpen();
    EXPECT_EQ(dialog.FileName(), c.fileName) << c.name;
    EXPECT_EQ(dialog.CancelButton(), c.cancelButton) << c.name;
    EXPECT_EQ(dialog.ErrNumber(), c.errNumber) << c.name;
    EXPECT_EQ(dialog.CancelError(), c.cancelError) << c.name;
  }
}

TEST_F(CommonDlgTest, CancelButtonStaysTrueAndErrNumberClearsOnALaterAcceptedCall) {
  cCommonDlg dialog(platform_);
  dialog.SetCancelError(true);
  dialog.SetFileName(u"old.txt");
  // The answers are used up in order, one for each dialog shown.
  dialogs_.answers = {FakeFileDialogs::BufferTooSmall(),
                      FakeFileDialogs::AcceptOne("C:\\Data\\new.txt")};
  dialog.ShowOpen();
  ASSERT_EQ(dialog.FileName(), u"");
  ASSERT_EQ(dialog.ErrNumber(), 20476);

  dialog.ShowOpen();
  ASSERT_EQ(dialogs_.calls.size(), 2u);
  EXPECT_EQ(dialogs_.calls[1].file, std::string(255, '\0')) << "the emptied name is the input";
  EXPECT_EQ(dialog.FileName(), u"C:\\Data\\new.txt");
  // Acceptance does not reset CancelButton, so it still tells of the earlier failure; ErrNumber
  // belongs to the latest call.
  EXPECT_TRUE(dialog.CancelButton());
  EXPECT_EQ(dialog.ErrNumber(), 0);
  EXPECT_EQ(dialog.ErrDescription(), u"未知のｴﾗｰです。");
}

// The platform writes its result over the start of the buffer and leaves the rest, so the
// initial name's tail stands behind the selection.
TEST_F(CommonDlgTest, AcceptedSelectionIsTakenWithoutTheInitialNamesRest) {
  struct Case {
    const char* name;
    DWORD flags;
    bool reportOffsets;
    std::u16string initial;
    FakeFileDialogs::Answer answer;
    std::u16string fileName;
  };
  const DWORD multi = platform::kOfnAllowMultiSelect | platform::kOfnExplorer;
  const std::u16string longName = u"C:\\Long folder\\initial name.txt";
  // "C:\a.txt" and its NUL cover nine bytes of the long name and leave "older\initial name.txt"
  // behind them. After "C:\x" over the earlier multiple selection, "ta", "a.txt" and "b.txt"
  // remain and must not be taken for names in a folder "C:\x". Without the multiple flag the
  // result ends at the first NUL, so a list of names yields just its folder.
  const Case cases[] = {
      {"single", 0, true, longName, FakeFileDialogs::AcceptOne("C:\\a.txt"), u"C:\\a.txt"},
      {"single, no offsets", 0, false, longName, FakeFileDialogs::AcceptOne("C:\\a.txt"),
       u"C:\\a.txt"},
      {"single in a multiple dialog", multi, true, longName,
       FakeFileDialogs::AcceptOne("C:\\a.txt"), u"C:\\a.txt"},
      {"single in a multiple dialog, no offsets", multi, false, longName,
       FakeFileDialogs::AcceptOne("C:\\a.txt"), u"C:\\a.txt"},
      {"single behind an initial multiple selection", multi, true, u"C:\\Data\0a.txt\0b.txt"s,
       FakeFileDialogs::AcceptOne("C:\\x"), u"C:\\x"},
      {"single behind an initial multiple selection, no offsets", multi, false,
       u"C:\\Data\0a.txt\0b.txt"s, FakeFileDialogs::AcceptOne("C:\\x"), u"C:\\x"},
      {"several", multi, true, longName,
       FakeFileDialogs::AcceptSeveral("C:\\Data", {"a.txt", "b.txt"}), u"C:\\Data\0a.txt\0b.txt"s},
      {"several, no offsets", multi, false, longName,
       FakeFileDialogs::AcceptSeveral("C:\\Data", {"a.txt", "b.txt"}), u"C:\\Data\0a.txt\0b.txt"s},
      {"several replacing others with the same names", multi, true, u"C:\\Old\0a.txt\0b.txt"s,
       FakeFileDialogs::AcceptSeveral("C:\\New", {"a.txt", "b.txt"}), u"C:\\New\0a.txt\0b.txt"s},
      {"the same several again, no offsets", multi, false, u"C:\\Data\0a.txt\0b.txt"s,
       FakeFileDialogs::AcceptSeveral("C:\\Data", {"a.txt", "b.txt"}), u"C:\\Data\0a.txt\0b.txt"s},
      {"names form without the multiple flag", 0, true, longName,
       FakeFileDialogs::AcceptSeveral("C:\\Data", {"a.txt"}), u"C:\\Data"},
  };
  for (const Case& c : cases) {
    cCommonDlg dialog(platform_);
    dialog.SetFlags(c.flags);
    dialog.SetFileName(c.initial);
    // With offsets off the object cannot rely on nFileOffset to tell a single path from a folder
    // with names.
    dialogs_.reportOffsets = c.reportOffsets;
    dialogs_.answers = {c.answer};
    dialog.ShowOpen();
    EXPECT_EQ(dialog.FileName(), c.fileName) << c.name;
    EXPECT_FALSE(dialog.CancelButton()) << c.name;
  }
}

TEST_F(CommonDlgTest, ReturnedFileTitleIsTrimmedAndSizesTheNextTitleBuffer) {
  cCommonDlg dialog(platform_);
  dialog.SetFileTitle(u"1234567");  // an 8-byte buffer
  // Two blanks, five characters and the NUL fill the 8-byte buffer exactly.
  dialogs_.answers = {FakeFileDialogs::AcceptOne("C:\\a.txt", "  a.txt")};
  dialog.ShowOpen();
  // Cancelled, since no answer is left; it is here to show which title buffer the first result
  // leads to.
  dialog.ShowOpen();
  ASSERT_EQ(dialogs_.calls.size(), 2u);
  EXPECT_EQ(dialogs_.calls[0].fileTitle, "1234567\0"s);
  EXPECT_EQ(dialogs_.calls[1].fileTitle, "a.txt\0\0"s);
  // Five characters, the NUL that came back behind them and a new closing NUL make 7. The leading
  // blanks are gone.
  EXPECT_EQ(dialogs_.calls[1].nMaxFileTitle, 7u);
}

TEST_F(CommonDlgTest, GetAllFileNameSplitsIntoFullPaths) {
  struct Case {
    const char* name;
    std::u16string fileName;
    int32_t count;
    std::vector<std::u16string> paths;
  };
  // Filled beforehand, so that the empty case can show the array is left alone and the others that
  // old entries are replaced.
  const std::vector<std::u16string> untouched = {u"left", u"alone"};
  // Without a NUL the name is one complete path. Otherwise the first part is the folder and is
  // joined to each later part, with a backslash added unless the folder ends in one: "C:\" and
  // "a.txt" give "C:\a.txt". A NUL at the very end counts as one more, empty name.
  const Case cases[] = {
      {"empty: array untouched", u"", 0, untouched},
      {"one path", u"C:\\Data\\a.txt", 1, {u"C:\\Data\\a.txt"}},
      {"folder and two names",
       u"C:\\Data\0a.txt\0b.txt"s,
       2,
       {u"C:\\Data\\a.txt", u"C:\\Data\\b.txt"}},
      {"root folder keeps one backslash", u"C:\\\0a.txt"s, 1, {u"C:\\a.txt"}},
      {"empty last name kept", u"C:\\Data\0a.txt\0"s, 2, {u"C:\\Data\\a.txt", u"C:\\Data\\"}},
      {"empty folder", u"\0a.txt"s, 1, {u"\\a.txt"}},
  };
  for (const Case& c : cases) {
    cCommonDlg dialog(platform_);
    dialog.SetFileName(c.fileName);
    std::vector<std::u16string> paths = untouched;
    EXPECT_EQ(dialog.GetAllFileName(paths), c.count) << c.name;
    EXPECT_EQ(paths, c.paths) << c.name;
  }
}

TEST_F(CommonDlgTest, GetAllFileNameSplitsWhatTheDialogReturned) {
  cCommonDlg dialog(platform_);
  // Without the multiple flag the object would keep the folder alone, and there would be nothing
  // to split.
  dialog.SetFlags(platform::kOfnAllowMultiSelect | platform::kOfnExplorer);
  // The blank in "b c.txt" must not separate names; the parts are divided by NULs.
  dialogs_.answers = {FakeFileDialogs::AcceptSeveral("C:\\Data", {"a.txt", "b c.txt", "d"})};
  dialog.ShowOpen();
  std::vector<std::u16string> paths;
  // The count covers the files and not the folder in front of them.
  EXPECT_EQ(dialog.GetAllFileName(paths), 3);
  EXPECT_EQ(paths, (std::vector<std::u16string>{u"C:\\Data\\a.txt", u"C:\\Data\\b c.txt",
                                                u"C:\\Data\\d"}));
}

TEST_F(CommonDlgTest, OwnerWindow) {
  // Declared ahead of the cases because their lambdas capture it by reference.
  forms::Form form(u"frmTest");
  struct Case {
    const char* name;
    std::function<void(cCommonDlg&)> set;
    platform::WindowHandle owner;
  };
  const Case cases[] = {
      {"hwndOwner 0 is the desktop", [](cCommonDlg& d) { d.SetHwndOwner(0); },
       FakeFileDialogs::kDesktopWindow},
      {"hwndOwner nonzero as given", [](cCommonDlg& d) { d.SetHwndOwner(0x2222); }, 0x2222},
      {"form's window",
       [&form](cCommonDlg& d) {
         form.SetHWnd(0x3333);
         d.SetForm(form);
       },
       0x3333},
      {"form without window: no desktop fallback",
       [&form](cCommonDlg& d) {
         // A nonzero owner is set first, so the expected 0 proves that SetForm replaced it.
         d.SetHwndOwner(0x2222);
         form.SetHWnd(0);
         d.SetForm(form);
       },
       0},
  };
  for (const Case& c : cases) {
    cCommonDlg dialog(platform_);
    c.set(dialog);
    // Read before any dialog is shown: the desktop handle already stands in for a written 0.
    EXPECT_EQ(dialog.hwndOwner(), c.owner) << c.name;
    dialogs_.calls.clear();
    dialog.ShowOpen();
    EXPECT_EQ(OnlyCall().hwndOwner, c.owner) << c.name;
  }
}

TEST_F(CommonDlgTest, ActionWriteShowsTheDialogForOneAndTwoOnly) {
  struct Case {
    int16_t action;
    size_t calls;
    bool save;
  };
  // The columns are the action written, the number of platform calls and whether it is a save
  // dialog. For rows without a call the last column is not used.
  const Case cases[] = {{1, 1, false}, {2, 1, true}, {3, 0, false}, {0, 0, false}, {-1, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    cCommonDlg dialog(platform_);
    dialog.SetFileName(u"in.txt");
    dialogs_.calls.clear();
    dialogs_.answers = {FakeFileDialogs::AcceptOne("C:\\out.txt")};
    dialog.SetAction(c.action);
    // Any value is stored, even one that shows no dialog.
    EXPECT_EQ(dialog.Action(), c.action);
    ASSERT_EQ(dialogs_.calls.size(), c.calls);
    // Without a call there is no first entry to look at.
    if (c.calls == 0) continue;
    EXPECT_EQ(dialogs_.calls[0].save, c.save);
    // Six characters and 249 NULs make up the default 255 bytes.
    EXPECT_EQ(dialogs_.calls[0].file, "in.txt"s + std::string(249, '\0'));
    EXPECT_EQ(dialog.FileName(), u"C:\\out.txt");
  }
}

// Sets ErrNumber the only way there is: a failed call with the platform code behind the number.
int32_t FailWithNumber(FakeFileDialogs& dialogs, cCommonDlg& dialog, int32_t number) {
  // Inverts ErrNumber = 32767 - code: 20477 needs code 12290, and -32768 needs 65535. The number
  // 32767 cannot be produced this way, because its code would be 0, which is a plain cancel
  // reported as 0.
  dialogs.answers = {FakeFileDialogs::Fail(static_cast<DWORD>(32767 - number) & 0xFFFF)};
  dialog.ShowOpen();
  return dialog.ErrNumber();
}

TEST_F(CommonDlgTest, ErrDescriptionTexts) {
  const std::map<int32_t, std::u16string> texts = {
      {20476, u"メンバ lpstrFile が指すバッファが小さすぎます。"},
      {20477, u"ファイル名が無効です。"},
      {20478, u"メモリ不足のために、リスト ボックスをサブクラス化できません。"},
      {24574, u"フォントが存在しません。"},
      {28660,
       u"WIN.INI ファイル内の [devices] "
       u"セクションに、必要なプリンタについてのエントリがありません。"},
      {28661, u"PrintDlg 関数が情報コンテキストを作成できません。"},
      {28662, u"DevMode データ構造と DevNames データ構造のデータが異なるプリンタを指しています。"},
      {28663, u"通常使うプリンタが設定されていません。"},
      {28664, u"プリンタ ドライバが見つかりません。"},
      {28665, u"PrintDlg 関数を初期化できません。"},
      {28666, u"プリンタ ドライバが DevMode データ構造を初期化できません。"},
      {28667, u"PrintDlg 関数が、指定したプリンタ ドライバをロードできません。"},
      {28668,
       u"PDReturnDefault フラグが設定されていますが、hDevMode フィールドまたは hDevNames "
       u"フィールドが 0 ではありません。"},
      {28669, u"CommonDialog 関数が WIN.INI の [devices] セクションの文字列を解析できません。"},
      {28670, u"必要なリソースを読み込めません。"},
      {32751, u"Microsoft Windows のヘルプを呼び出せません。"},
      {32752, u"FileName プロパティまたは Filter プロパティにメモリを割り当てられません。"},
      {32755, u"[キャンセル] ボタンが選択されました。"},
      {32757, u"関数が、ハンドルに関連付けられたメモリをロックできません。"},
      {32758, u"関数が、内部のデータ構造にメモリを割り当てられません。"},
      {32759, u"関数が指定したリソースをロックできません。"},
      {32760, u"関数が指定したリソースをロードできません。"},
      {32765, u"関数を初期化できません。"},
      {-32768, u"関数がダイアログ ボックスをロードできません。"},
  };
  const std::u16string unknown = u"未知のｴﾗｰです。";
  // Guards the literal itself: if the source text were changed to full-width katakana, the
  // comparisons below would expect the wrong characters.
  ASSERT_EQ(unknown.substr(3, 3), u"\uFF74\uFF97\uFF70") << "half-width katakana";

  cCommonDlg dialog(platform_);
  EXPECT_EQ(dialog.ErrDescription(), unknown) << "fresh object";
  for (const auto& [number, text] : texts) {
    // An ASSERT, since the text of some other number would say nothing about this one.
    ASSERT_EQ(FailWithNumber(dialogs_, dialog, number), number);
    EXPECT_EQ(dialog.ErrDescription(), text) << number;
  }
  // These numbers have no text of their own: 28671 shares that of 28668, and 32761 that of 32760.
  const std::pair<int32_t, int32_t> shared[] = {{28671, 28668}, {32761, 32760}};
  for (const auto& [number, sameAs] : shared) {
    ASSERT_EQ(FailWithNumber(dialogs_, dialog, number), number);
    EXPECT_EQ(dialog.ErrDescription(), texts.at(sameAs)) << number;
  }
  // Mostly neighbours of numbers that have a text, such as 20475 and 20479 around 20476 to 20478.
  // 12291 is the raw platform code behind 20476 and must not be looked up as a number.
  for (int32_t number : {1, 12291, 20475, 20479, 28659, 32750, 32756, 32766, -32767, -1}) {
    ASSERT_EQ(FailWithNumber(dialogs_, dialog, number), number);
    EXPECT_EQ(dialog.ErrDescription(), unknown) << number;
  }
  // Follows a run of failures, so the number has to be cleared to 0, which has no text of its own.
  dialogs_.answers = {FakeFileDialogs::AcceptOne("C:\\a.txt")};
  dialog.ShowOpen();
  EXPECT_EQ(dialog.ErrNumber(), 0);
  EXPECT_EQ(dialog.ErrDescription(), unknown) << "after an accepted call";
}

// A code page that fails as memory running out would.
class ExhaustedCodePage : public platform::CodePage {
 public:
  platform::UINT GetACP() const override { return 65001; }
  // Both directions throw, so the dialog call breaks off while its texts are being converted,
  // before the platform is reached.
  std::string WideCharToMultiByte(std::u16string_view) const override { throw std::bad_alloc(); }
  std::u16string MultiByteToWideChar(std::string_view) const override { throw std::bad_alloc(); }
};

TEST_F(CommonDlgTest, FailuresInsideTheDialogCallEndItQuietly) {
  ExhaustedCodePage exhausted;
  struct Case {
    const char* name;
    platform::FileDialogs* fileDialogs;
    platform::CodePage* codePage;
  };
  // Each row breaks one service and keeps the other working, so the failure has a single cause.
  const Case cases[] = {
      {"no dialog service", nullptr, &fake_.codePage},
      {"conversion runs out of memory", &dialogs_, &exhausted},
  };
  for (const Case& c : cases) {
    cCommonDlg dialog(platform_);
    dialog.SetCancelError(true);
    dialog.SetFileName(u"keep.txt");
    // Swapped after the dialog is built: the object has to look its services up in the Platform
    // when the dialog is shown.
    platform_.fileDialogs = c.fileDialogs;
    platform_.codePage = c.codePage;
    // An accepted result would change the file name, so a call that slipped through would be
    // noticed.
    dialogs_.answers = {FakeFileDialogs::AcceptOne("C:\\never.txt")};
    dialogs_.calls.clear();
    EXPECT_NO_THROW(dialog.ShowOpen()) << c.name;
    EXPECT_NO_THROW(dialog.SetAction(2)) << c.name;
    EXPECT_TRUE(dialogs_.calls.empty()) << c.name;
    // Action is stored even though showing the dialog failed.
    EXPECT_EQ(dialog.Action(), 2) << c.name;
    EXPECT_EQ(dialog.FileName(), u"keep.txt") << c.name;
    // An exception is not treated as a cancel: although CancelError is on, the name stays and
    // CancelButton is not set.
    EXPECT_FALSE(dialog.CancelButton()) << c.name;
    EXPECT_EQ(dialog.ErrNumber(), 0) << c.name;
  }
  platform_.fileDialogs = nullptr;
  cCommonDlg dialog(platform_);
  // Writing 0 asks the dialog service for the desktop window. Outside ShowOpen and ShowSave
  // nothing swallows the error, so it reaches the caller.
  EXPECT_THROW(dialog.SetHwndOwner(0), std::logic_error) << "outside the dialog call";
}

// Shift-JIS through the real conversion: two bytes for each of these characters.
TEST_F(CommonDlgTest, JapaneseNamesTravelAsTwoByteCharacters) {
  // Owns the code page for the whole test, as the Platform gets just a plain pointer to it.
  const auto cp932 = test::MakeCodePage(932);
  platform_.codePage = cp932.get();
  struct Case {
    const char* name;
    int32_t maxFileSize;
    std::u16string fileName;
    std::string buffer;  // before the NULs that fill it
  };
  // The size counts bytes. At 8, seven are free: three characters take six and the dot the
  // seventh. At 6, five are free: two characters take four, and the third would need two more, so
  // it is left out and two NULs follow.
  const Case cases[] = {
      {"fits", 255, u"C:\\日本\\語.txt", "C:\\\x93\xFA\x96\x7B\\\x8C\xEA.txt"},
      {"cut in bytes, not characters", 8, u"日本語.txt", "\x93\xFA\x96\x7B\x8C\xEA."},
      {"never half a character", 6, u"日本語", "\x93\xFA\x96\x7B"},
  };
  for (const Case& c : cases) {
    cCommonDlg dialog(platform_);
    dialog.SetMaxFileSize(c.maxFileSize);
    dialog.SetFileName(c.fileName);
    dialog.SetDialogTitle(u"開く");
    dialog.SetInitDir(u"C:\\日本");
    dialog.SetFilter(u"日本語|*.txt");
    dialogs_.calls.clear();
    dialog.ShowOpen();
    const FakeFileDialogs::Call& call = OnlyCall();
    std::string expected = c.buffer;
    // Fills the expected text with NULs to the full buffer size, as the object does.
    expected.resize(static_cast<size_t>(c.maxFileSize), '\0');
    EXPECT_EQ(call.file, expected) << c.name;
    EXPECT_EQ(call.nMaxFile, static_cast<DWORD>(c.maxFileSize)) << c.name;
    EXPECT_EQ(call.title, "\x8A\x4A\x82\xAD") << c.name;
    EXPECT_EQ(call.initialDir, "C:\\\x93\xFA\x96\x7B") << c.name;
    EXPECT_EQ(call.filter, "\x93\xFA\x96\x7B\x8C\xEA\0*.txt\0"s) << c.name;
  }

  dialogs_.calls.clear();
  cCommonDlg dialog(platform_);
  // Longer than the answer, so its two-byte characters remain in the buffer behind the result and
  // must not get into the name.
  dialog.SetFileName(u"C:\\日本語\\長い名前のファイル.txt");
  dialogs_.answers = {FakeFileDialogs::AcceptOne("C:\\\x93\xFA\\\x96\x7B\x8C\xEA.txt")};
  dialog.ShowOpen();
  dialog.ShowOpen();
  EXPECT_EQ(dialog.FileName(), u"C:\\日\\本語.txt");
  ASSERT_EQ(dialogs_.calls.size(), 2u);
  // The two characters and ".txt" take eight bytes and the NUL a ninth. What follows in the larger
  // title buffer is not checked here.
  EXPECT_EQ(dialogs_.calls[1].fileTitle->substr(0, 9), "\x96\x7B\x8C\xEA.txt\0"s)
      << "the returned title is the next call's title";
}

// The real Shift-JIS conversion: 表 and ソ end in the byte of "\", which must not split a path.
TEST_F(CommonDlgTest, ShiftJisNamesThroughTheRealCodePage) {
  const auto cp932 = test::MakeCodePage(932);
  platform_.codePage = cp932.get();

  cCommonDlg dialog(platform_);
  dialog.SetFileName(u"C:\\表計算\\ソ.txt");
  dialog.SetFlags(platform::kOfnAllowMultiSelect | platform::kOfnExplorer);
  // The second byte of both characters is 0x5C. A search for backslashes byte by byte would cut
  // the folder and the first name in half.
  dialogs_.answers = {FakeFileDialogs::AcceptSeveral("C:\\\x95\x5C", {"\x83\x5C.txt", "a.txt"}),
                      FakeFileDialogs::AcceptOne("C:\\\x95\x5C\\\x83\x5C.txt")};
  dialog.ShowOpen();
  ASSERT_EQ(dialogs_.calls.size(), 1u);
  // The name takes 16 bytes: three for the drive, six for the folder's characters, one backslash,
  // two for ソ and four for ".txt".
  EXPECT_EQ(dialogs_.calls[0].file,
            "C:\\\x95\x5C\x8C\x76\x8E\x5A\\\x83\x5C.txt"s + std::string(255 - 16, '\0'));
  EXPECT_EQ(dialog.FileName(), u"C:\\表\0ソ.txt\0a.txt"s);
  std::vector<std::u16string> paths;
  EXPECT_EQ(dialog.GetAllFileName(paths), 2);
  // The folder ends in 表, whose last byte equals a backslash, yet a separator still has to be
  // added before each name.
  EXPECT_EQ(paths, (std::vector<std::u16string>{u"C:\\表\\ソ.txt", u"C:\\表\\a.txt"}));

  dialog.ShowOpen();  // over the multiple selection left in the buffer
  EXPECT_EQ(dialog.FileName(), u"C:\\表\\ソ.txt");

  cCommonDlg small(platform_);
  // Leaves three bytes for the name. One 表 takes two of them, and the lead byte 0x95 of the next
  // must not be left standing alone.
  small.SetMaxFileSize(4);
  small.SetFileName(u"表表");
  // The dialogs shown above are still recorded, and OnlyCall would count them.
  dialogs_.calls.clear();
  small.ShowOpen();
  EXPECT_EQ(OnlyCall().file, "\x95\x5C\0\0"s) << "a second 表 would need 4 bytes";
}

}  // namespace
}  // namespace velmora
