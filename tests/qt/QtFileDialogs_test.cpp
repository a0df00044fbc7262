// QtFileDialogs through the structure: what the dialog is asked to show, and what comes back in
// the caller's buffers (single and multiple selections, a buffer too small, cancel, failure),
// with texts as Shift-JIS bytes. The real QFileDialog shows where the launcher's browse buttons
// start and what the program dialog lists.
#include "platform/qt/QtFileDialogs.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fakes/FakePlatform.h"
#include "launcher/frmMain.h"
#include "platform/posix/codepage/IconvCodePage.h"
#include "platform/posix/store/PosixProfileStore.h"
#include "platform/qt/QtSupport.h"
#include "support/TempDir.h"

namespace velmora::platform::qt {
namespace {

using namespace std::string_literals;

// A structure as the file-dialog class fills it, with buffers it owns.
struct Call {
  // At most maxFile - 1 bytes are copied, so the last byte of the zero-filled buffer stays a
  // terminating NUL; with maxFile 0 nothing is copied. The copy goes by length and not by NUL, so
  // a test can put text behind an embedded NUL. The structure points into this object's own file
  // and title: a copied Call would still point at the buffers of the first.
  explicit Call(std::string initialFile = {}, DWORD maxFile = 255) : file(maxFile, '\0') {
    initialFile.copy(file.data(), std::min<size_t>(initialFile.size(), maxFile ? maxFile - 1 : 0));
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = maxFile;
    ofn.lpstrFileTitle = title.data();
    ofn.nMaxFileTitle = static_cast<DWORD>(title.size());
  }
  // The whole buffer with its NULs, to see what lies behind the first terminator. Where only the
  // text matters, the tests build a string from file.data(), which stops at the first NUL.
  std::string Buffer() const { return std::string(file.begin(), file.end()); }

  // Must keep its size once constructed: a resize could move the bytes and leave ofn.lpstrFile
  // pointing at freed memory.
  std::vector<char> file;
  // Blanks rather than zeros, so that a title left alone can be told from one that was written as
  // empty.
  std::string title = std::string(254, ' ') + '\0';
  OpenFileNameA ofn;
};

// Puts a runner in the place of the real dialog: it records what it was asked to show and hands
// back whatever answer holds at that moment. A test therefore sets answer first, makes the call,
// and then looks at requests and at its Call. Members are built in the order written, so the code
// page and the two fields the runner uses exist before dialogs.
class QtFileDialogsTest : public ::testing::Test {
 protected:
  // Copies, in the order of the calls. The next dialog appends here and may move the elements, so
  // a reference to an entry must not be used after another call.
  std::vector<FileDialogRequest> requests;
  // Three outcomes: paths are a choice, an answer without paths is a cancel, and nullopt is a
  // dialog that failed. The default is a cancel, which suits tests that look only at the request.
  std::optional<FileDialogAnswer> answer = FileDialogAnswer{};
  posix::IconvCodePage shiftJis{932};
  QtFileDialogs dialogs{shiftJis, [this](const FileDialogRequest& request) {
                          requests.push_back(request);
                          return answer;
                        }};

  // The filter counts from 0 here but from 1 in the structure: 1 comes back to the caller as
  // nFilterIndex 2.
  void Answer(QStringList paths, int filter = 0) { answer = FileDialogAnswer{paths, filter}; }
};

// The dialog reads names as UTF-8 and shows a byte that is not as U+FFFD: the chosen name is
// found again by its bytes, or refused when two names of the folder read the same.
TEST(QtFileDialogsBytes, AChosenNameComesBackAsItsBytesOrIsRefused) {
  // FF never occurs in valid UTF-8, and the second string is U+FFFD in its three UTF-8 bytes.
  // Decoded, "a" with either one behind it gives the same two characters.
  const std::string ff = "\xFF", replacement = "\xEF\xBF\xBD";
  struct Case {
    const char* name;
    std::vector<std::string> files;  // in the folder d/
    std::string chosen;              // its bytes, as the dialog shows it
    // Without a value the choice must be refused.
    std::optional<std::string> returned;
  };
  const Case cases[] = {
      {"a name with the byte FF", {"a" + ff}, "a" + ff, "a" + ff},
      {"a name with U+FFFD itself", {"a" + replacement}, "a" + replacement, "a" + replacement},
      {"both: which one cannot be told", {"a" + ff, "a" + replacement}, "a" + ff, std::nullopt},
      {"both, the other chosen", {"a" + ff, "a" + replacement}, "a" + replacement, std::nullopt},
      {"a plain name beside them", {"a" + ff, "a" + replacement, "b"}, "b", "b"},
      {"a new name typed with U+FFFD", {}, "n" + replacement, "n" + replacement},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, since a file left from the case before could make an unambiguous
    // name ambiguous.
    test::TempDir dir;
    std::filesystem::create_directory(dir / "d");
    for (const std::string& file : c.files) test::WriteFileBytes(dir / "d" / file, "x");
    const std::string folder = (dir / "d").string() + "/";
    // Decoding here loses the byte just as the dialog would: a\xFF arrives as "a" and U+FFFD. The
    // code under test can get FF back only by comparing with the names that are in the folder.
    const QString shown = QFile::decodeName(QByteArray::fromStdString(folder + c.chosen));
    posix::IconvCodePage utf8(65001);
    std::vector<QString> told;
    QtFileDialogs dialogs(utf8, [&](const FileDialogRequest&) {
      return FileDialogAnswer{{shown}, 0};
    });
    // Collects the message that would otherwise be shown to the user, so that the refusal can be
    // checked for its text and for being told once.
    dialogs.SetNotifier([&](QWidget*, const QString& message) { told.push_back(message); });
    Call call;
    const BOOL result = dialogs.GetOpenFileNameA(&call.ofn);
    // Holds for both outcomes: a refused name sets no error code, so the caller sees the same as
    // after a cancel.
    EXPECT_EQ(dialogs.CommDlgExtendedError(), 0u);
    if (c.returned) {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(std::string(call.file.data()), folder + *c.returned);
      EXPECT_TRUE(told.empty());
    } else {
      EXPECT_EQ(result, 0) << "taken as a cancel";
      // An assertion that ends the test, because told[0] below needs an element.
      ASSERT_EQ(told.size(), 1u);
      EXPECT_TRUE(told[0].contains(QStringLiteral("区別できません"))) << told[0].toStdString();
    }
  }
}

// Pairs of description and pattern, each ended by a NUL, with an empty string closing the list.
// The s suffix keeps the length past the first NUL; a string built from the plain literal would
// end after the first description.
const std::string kExeFilter = "EXE Files(*.exe)\0*.exe\0AllFiles(*.*)\0*.*\0\0"s;
// What the Windows patterns for programs and for all files become.
const QString kPrograms = QStringLiteral("プログラム (*)");
// The first (*) belongs to the description and the last one is the pattern Qt reads. When the name
// filter details are hidden Qt drops only the last, so the user sees "すべてのファイル (*)".
const QString kAllFiles = QStringLiteral("すべてのファイル (*) (*)");
// "起動するプログラム" and "日本語" in Shift-JIS.
const std::string kTitleSjis =
    "\x8B\x4E\x93\xAE\x82\xB7\x82\xE9\x83\x76\x83\x8D\x83\x4F\x83\x89\x83\x80";
// Three characters in six bytes; the offsets expected below count these bytes.
const std::string kJapaneseSjis = "\x93\xFA\x96\x7B\x8C\xEA";

TEST_F(QtFileDialogsTest, TheDialogShowsWhatTheStructureAsksFor) {
  QWidget owner;
  // Only the part before the embedded NUL may reach the dialog. The quote and the %1 are not a
  // valid file name but have to pass unchanged.
  Call call("notepad.exe\" %1\0tail of an older name"s);
  call.ofn.hwndOwner = HandleOfWidget(&owner);
  call.ofn.lpstrFilter = kExeFilter.c_str();
  call.ofn.lpstrTitle = kTitleSjis.c_str();
  // The unclosed quote and the trailing backslash show that the folder is handed on as given,
  // neither parsed nor corrected.
  call.ofn.lpstrInitialDir = "\"C:\\Program Files\\";
  call.ofn.lpstrDefExt = "txt";
  call.ofn.Flags = kOfnHideReadOnly;
  EXPECT_EQ(dialogs.GetOpenFileNameA(&call.ofn), 0);  // the recorded answer is a cancel
  ASSERT_EQ(requests.size(), 1u);
  // Refers into requests, so it is good only until the second dialog call further down appends
  // another entry.
  const FileDialogRequest& request = requests.front();
  EXPECT_EQ(request.mode, FileDialogRequest::Mode::Open);
  EXPECT_EQ(request.owner, &owner);
  EXPECT_EQ(request.title, QStringLiteral("起動するプログラム"));
  EXPECT_EQ(request.directory, QStringLiteral("\"C:\\Program Files\\"));
  EXPECT_EQ(request.initialFile, QStringLiteral("notepad.exe\" %1"));
  EXPECT_EQ(request.nameFilters, QStringList({kPrograms, kAllFiles}));
  // The position, counted from 0, of the programs filter within nameFilters; the next test expects
  // -1 where there is none.
  EXPECT_EQ(request.programsFilter, 0);
  EXPECT_TRUE(request.options & QFileDialog::HideNameFilterDetails);
  EXPECT_EQ(request.defaultSuffix, QStringLiteral("txt"));

  // Without a folder the dialog opens in the current one; the desktop is no owner.
  Call bare;
  // The handle of the desktop is a value of its own and not zero input: it has to be recognised
  // and turned into a null owner.
  bare.ofn.hwndOwner = dialogs.GetDesktopWindow();
  dialogs.GetSaveFileNameA(&bare.ofn);
  EXPECT_EQ(requests.back().directory, QDir::currentPath());
  EXPECT_EQ(requests.back().owner, nullptr);
  EXPECT_TRUE(requests.back().nameFilters.isEmpty());
  // The structure gives no title here, so the text must come from a default.
  EXPECT_FALSE(requests.back().title.isEmpty());
  EXPECT_TRUE(requests.back().initialFile.isEmpty());
}

TEST_F(QtFileDialogsTest, FilterIndexAndPatternLists) {
  struct Case {
    std::string filter;
    DWORD index;
    QStringList filters;
    int selected;
    // Where the programs filter stands in the list, or -1.
    int programs;
  };
  const QStringList exe = {kPrograms, kAllFiles};
  // The structure counts filters from 1, the request from 0: index 2 selects entry 1. Index 0 and
  // an index past the end, 3 of 2, both fall back to the first entry. In a pattern list the
  // semicolons become the blanks Qt separates patterns with, and blanks around a pattern go away.
  // A description with no pattern behind it gives no filter at all.
  const Case cases[] = {
      {kExeFilter, 0, exe, 0, 0},
      {kExeFilter, 1, exe, 0, 0},
      {kExeFilter, 2, exe, 1, 0},
      {kExeFilter, 3, exe, 0, 0},
      {"Texts\0*.txt;*.log\0\0"s, 1, {QStringLiteral("Texts (*.txt *.log)")}, 0, -1},
      {"Texts\0 *.txt ; *.log \0\0"s, 1, {QStringLiteral("Texts (*.txt *.log)")}, 0, -1},
      {kJapaneseSjis + "\0*.txt\0\0"s, 1, {QStringLiteral("日本語 (*.txt)")}, 0, -1},
      {"Only a description\0\0"s, 1, {}, 0, -1},
      // Windows' patterns for programs and all files in any case and order; "*.exe" among
      // others is a pattern like any other.
      {"All\0*\0Apps\0*.EXE\0\0"s, 1, {kAllFiles, kPrograms}, 0, 1},
      {"Apps\0*.exe;*.com\0\0"s, 1, {QStringLiteral("Apps (*.exe *.com)")}, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.filter.substr(0, 12) << " index " << c.index);
    Call call;
    // The structure holds only the pointer; the string lives in cases, which outlasts the call.
    call.ofn.lpstrFilter = c.filter.c_str();
    call.ofn.nFilterIndex = c.index;
    dialogs.GetOpenFileNameA(&call.ofn);
    EXPECT_EQ(requests.back().nameFilters, c.filters);
    EXPECT_EQ(requests.back().selectedFilter, c.selected);
    EXPECT_EQ(requests.back().programsFilter, c.programs);
  }
}

TEST_F(QtFileDialogsTest, FlagsChooseTheKindOfDialog) {
  struct Case {
    const char* name;
    bool save;
    DWORD flags;
    QFileDialog::FileMode mode;
    // Looked at for the save cases only; in the open cases the value has no effect.
    bool confirmOverwrite;
  };
  const Case cases[] = {
      {"open", false, kOfnHideReadOnly, QFileDialog::AnyFile, true},
      {"open, file must exist", false, kOfnFileMustExist, QFileDialog::ExistingFile, true},
      {"open several", false, kOfnAllowMultiSelect | kOfnExplorer, QFileDialog::ExistingFiles,
       true},
      {"save", true, 0, QFileDialog::AnyFile, false},
      {"save, overwrite prompt", true, kOfnOverwritePrompt, QFileDialog::AnyFile, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Call call;
    call.ofn.Flags = c.flags;
    c.save ? dialogs.GetSaveFileNameA(&call.ofn) : dialogs.GetOpenFileNameA(&call.ofn);
    const FileDialogRequest& request = requests.back();
    EXPECT_EQ(request.mode, c.save ? FileDialogRequest::Mode::Save : FileDialogRequest::Mode::Open);
    EXPECT_EQ(request.fileMode, c.mode);
    if (c.save) {
      // Qt's option is the negative one, hence the negation: without kOfnOverwritePrompt the
      // option DontConfirmOverwrite must be set.
      EXPECT_EQ(!(request.options & QFileDialog::DontConfirmOverwrite), c.confirmOverwrite);
    }
  }
}

TEST_F(QtFileDialogsTest, ASingleFileIsWrittenOverTheStartOfTheBuffer) {
  // Thirty bytes, longer than the answer. The 13 bytes of the path and its NUL cover exactly
  // "a-much-longer-", so "initial-name.txt" must still stand behind them.
  Call call("a-much-longer-initial-name.txt");
  call.ofn.lpstrFilter = kExeFilter.c_str();
  Answer({QStringLiteral("/home/u/b.exe")}, 1);
  ASSERT_EQ(dialogs.GetOpenFileNameA(&call.ofn), 1);
  EXPECT_EQ(dialogs.CommDlgExtendedError(), 0u);
  // The path and one NUL; what the buffer held behind them stays, as with the system's dialog.
  EXPECT_EQ(call.Buffer().substr(0, 30), "/home/u/b.exe\0initial-name.txt"s);
  // Offsets count from 0: "/home/u/" takes bytes 0 to 7, so the name starts at 8, its dot is at 9
  // and the extension starts at 10.
  EXPECT_EQ(call.ofn.nFileOffset, 8);
  EXPECT_EQ(call.ofn.nFileExtension, 10);
  EXPECT_EQ(std::string(call.title.c_str()), "b.exe");
  EXPECT_EQ(call.ofn.nFilterIndex, 2u);
}

TEST_F(QtFileDialogsTest, PathsCrossAsAnsiBytes) {
  Call call;
  Answer({QStringLiteral("/tmp/日本語/日本語.txt")});
  ASSERT_EQ(dialogs.GetOpenFileNameA(&call.ofn), 1);
  const std::string path = "/tmp/" + kJapaneseSjis + "/" + kJapaneseSjis + ".txt";
  EXPECT_EQ(call.Buffer().substr(0, path.size() + 1), path + '\0');
  // Counted in Shift-JIS bytes: 5 for "/tmp/", 6 for the folder and 1 for the slash make 12; 6
  // more for the name and 1 for the dot make 19. Counting characters would give 9 and 13.
  EXPECT_EQ(call.ofn.nFileOffset, 12);
  EXPECT_EQ(call.ofn.nFileExtension, 19);
  EXPECT_EQ(std::string(call.title.c_str()), kJapaneseSjis + ".txt");
}

TEST_F(QtFileDialogsTest, FileOffsetsFollowTheSystemsRules) {
  struct Case {
    QString path;
    uint16_t offset, extension;
  };
  // The extension offset points behind the last dot of the name: in "/d/a.tar.gz" the dots are at
  // 4 and 8, which gives 9. Without a dot it is the length of the path, 4 for "/d/a"; with nothing
  // behind the dot it is 0.
  const Case cases[] = {
      {QStringLiteral("/d/a.txt"), 3, 5},
      {QStringLiteral("/d/a"), 3, 4},         // no extension: the terminating NUL
      {QStringLiteral("/d/a."), 3, 0},        // a name ending in a dot
      {QStringLiteral("/d.x/a"), 5, 6},       // a dot in the folder is no extension
      {QStringLiteral("/d/a.tar.gz"), 3, 9},  // the last dot
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    Call call;
    Answer({c.path});
    ASSERT_EQ(dialogs.GetOpenFileNameA(&call.ofn), 1);
    EXPECT_EQ(call.ofn.nFileOffset, c.offset);
    EXPECT_EQ(call.ofn.nFileExtension, c.extension);
  }
}

TEST_F(QtFileDialogsTest, SeveralFilesAreFolderThenNames) {
  struct Case {
    const char* name;
    DWORD flags;
    QStringList paths;
    std::string written;
    uint16_t offset;
  };
  const QStringList two = {QStringLiteral("/d/a.txt"), QStringLiteral("/d/b.txt")};
  // In the explorer form each part ends with a NUL and one more NUL closes the list; in the old
  // style blanks separate the parts and a single NUL ends them. One file is written as a full
  // path, with the list's closing NUL still behind it. The offset is where the first name starts:
  // 3 after "/d" and its separator, but 2 at the root, where the folder is just "/".
  const Case cases[] = {
      {"explorer", kOfnAllowMultiSelect | kOfnExplorer, two, "/d\0a.txt\0b.txt\0\0"s, 3},
      {"one file in a dialog for several",
       kOfnAllowMultiSelect | kOfnExplorer,
       {QStringLiteral("/d/a.txt")},
       "/d/a.txt\0\0"s,
       3},
      {"old style", kOfnAllowMultiSelect, two, "/d a.txt b.txt\0"s, 3},
      {"at the root",
       kOfnAllowMultiSelect | kOfnExplorer,
       {QStringLiteral("/a"), QStringLiteral("/b")},
       "/\0a\0b\0\0"s,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Forty-one letters, more than the longest expected text of 16 bytes, so each NUL compared
    // below must have been written by the call and cannot be left from the zero-filled buffer.
    Call call("X"s + std::string(40, 'x'));
    call.ofn.Flags = c.flags;
    Answer(c.paths);
    ASSERT_EQ(dialogs.GetOpenFileNameA(&call.ofn), 1);
    EXPECT_EQ(call.Buffer().substr(0, c.written.size()), c.written);
    EXPECT_EQ(call.ofn.nFileOffset, c.offset);
  }
}

TEST_F(QtFileDialogsTest, ABufferTooSmallFailsAndTellsTheSizeNeeded) {
  struct Case {
    const char* name;
    DWORD flags;
    QStringList paths;
    DWORD maxFile;
    BOOL result;
    // The size for the whole result with its terminators, checked only where the call fails. The
    // two names need 2 + 1 + 5 + 1 + 5 + 1 + 1 = 16.
    uint16_t needed;
  };
  const QStringList one = {QStringLiteral("/home/u/b.exe")};  // 13 bytes and a NUL
  const QStringList two = {QStringLiteral("/d/a.txt"), QStringLiteral("/d/b.txt")};  // 16
  const Case cases[] = {
      {"single, one byte short", 0, one, 13, 0, 14},
      {"single, exact fit", 0, one, 14, 1, 0},
      {"several, one byte short", kOfnAllowMultiSelect | kOfnExplorer, two, 15, 0, 16},
      {"several, exact fit", kOfnAllowMultiSelect | kOfnExplorer, two, 16, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The 7 bytes of "initial" fit even the smallest buffer used here, so what is left of them can
    // be checked after a failure.
    Call call("initial", c.maxFile);
    call.ofn.Flags = c.flags;
    Answer(c.paths);
    EXPECT_EQ(dialogs.GetOpenFileNameA(&call.ofn), c.result);
    if (c.result == 0) {
      EXPECT_EQ(dialogs.CommDlgExtendedError(), kFnErrBufferTooSmall);
      // The needed size replaces the first two bytes, low byte first: 14 is 0E 00. The casts keep
      // a byte above 7F from being extended with its sign where char is signed.
      EXPECT_EQ(static_cast<unsigned char>(call.file[0]) |
                    (static_cast<unsigned char>(call.file[1]) << 8),
                c.needed);
      // Bytes 2 to 6 of "initial": nothing behind the two size bytes was touched, so no part of
      // the path was written.
      EXPECT_EQ(call.Buffer().substr(2, 5), "itial");
    } else {
      EXPECT_EQ(dialogs.CommDlgExtendedError(), 0u);
      EXPECT_EQ(call.file.back(), '\0');
    }
  }
}

TEST_F(QtFileDialogsTest, CancelAndFailureLeaveTheBuffers) {
  struct Case {
    const char* name;
    std::optional<FileDialogAnswer> answer;
    DWORD error;
  };
  // The order matters. Both cases use the same dialogs object, and the second shows that a cancel
  // clears the error code the failure left behind.
  const Case cases[] = {
      {"failure", std::nullopt, kCdErrDialogFailure},
      {"cancel after a failure", FileDialogAnswer{}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Call call("initial.txt");
    answer = c.answer;
    EXPECT_EQ(dialogs.GetSaveFileNameA(&call.ofn), 0);
    EXPECT_EQ(dialogs.CommDlgExtendedError(), c.error);
    EXPECT_EQ(call.Buffer().substr(0, 12), "initial.txt\0"s);
    EXPECT_EQ(call.title, std::string(254, ' ') + '\0');
  }
  // A structure of a size the system does not know is refused before any dialog.
  Call call;
  call.ofn.lStructSize = 60;
  // Counted beforehand, because the loop above has already recorded its own requests.
  const size_t asked = requests.size();
  EXPECT_EQ(dialogs.GetOpenFileNameA(&call.ofn), 0);
  EXPECT_NE(dialogs.CommDlgExtendedError(), 0u);
  EXPECT_EQ(requests.size(), asked);
}

TEST_F(QtFileDialogsTest, TheFileTitleIsCutToItsBuffer) {
  Call call;
  // Filled with a visible character and without a NUL, so the terminator found in the end must
  // come from the call.
  std::string title(5, '#');
  call.ofn.lpstrFileTitle = title.data();
  call.ofn.nMaxFileTitle = static_cast<DWORD>(title.size());
  Answer({QStringLiteral("/d/日本語.txt")});  // two bytes a character: no half character
  ASSERT_EQ(dialogs.GetOpenFileNameA(&call.ofn), 1);
  // Five bytes leave four for text, which is two characters, and one for the NUL. The call still
  // succeeds: a title that had to be cut is not an error, unlike a path that does not fit.
  EXPECT_EQ(title, kJapaneseSjis.substr(0, 4) + '\0');
}

// The real QFileDialog, answered by the test once it is up.
TEST(QtFileDialogsRealTest, AcceptedDialogReturnsTheChosenFile) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  QFile file(folder.filePath(QStringLiteral("b.txt")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  posix::IconvCodePage utf8{65001};
  // Built without a runner, so the call opens a real QFileDialog and does not return until that is
  // closed.
  QtFileDialogs dialogs{utf8};

  QString shownTitle, shownFolder;
  QStringList shownFilters;
  int tries = 0;
  // Runs inside the dialog's event loop. As long as no modal file dialog is up it tries again
  // every 10 ms and gives up after about two seconds.
  std::function<void()> answer = [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
      if (++tries < 200) QTimer::singleShot(10, answer);
      return;
    }
    // Copied out while the dialog is open; the checks run after the call has returned, when the
    // dialog may be gone.
    shownTitle = dialog->windowTitle();
    shownFolder = dialog->directory().absolutePath();
    shownFilters = dialog->nameFilters();
    dialog->selectFile(QStringLiteral("b.txt"));
    // QFileDialog declares accept() protected while QDialog has it public. The call is virtual, so
    // through the base class it still runs the file dialog's own version.
    static_cast<QDialog*>(dialog)->accept();
  };
  // Has to be queued before the call below, which blocks until this has closed the dialog.
  QTimer::singleShot(0, answer);

  // Named variables, because the structure keeps plain pointers: c_str() of a temporary would
  // dangle before the call is made.
  const std::string initialDir = folder.path().toStdString();
  const std::string filter = "Texts(*.txt)\0*.txt\0\0"s;
  Call call;
  call.ofn.lpstrInitialDir = initialDir.c_str();
  call.ofn.lpstrTitle = "Pick one";
  call.ofn.lpstrFilter = filter.c_str();
  call.ofn.Flags = kOfnFileMustExist;
  ASSERT_EQ(dialogs.GetOpenFileNameA(&call.ofn), 1);
  EXPECT_EQ(shownTitle, QStringLiteral("Pick one"));
  EXPECT_EQ(shownFolder, QDir(folder.path()).absolutePath());
  EXPECT_EQ(shownFilters, QStringList{QStringLiteral("Texts(*.txt) (*.txt)")});
  EXPECT_EQ(std::string(call.file.data()), folder.filePath(QStringLiteral("b.txt")).toStdString());
  EXPECT_EQ(std::string(call.title.c_str()), "b.txt");
}

// Runs act on the real QFileDialog once it is up, from the event loop of the dialog's exec().
// Each look that finds no dialog schedules the next with act moved into it: no function refers
// to itself, so nothing is left once act has run (or the tries are over).
void WhenTheDialogIsUp(std::function<void(QFileDialog*)> act, int tries = 0) {
  // The first look comes as soon as the event loop runs, the later ones 10 ms apart, up to 500
  // looks or about five seconds. The lambda is mutable because act is moved out of it into the
  // next look. What act captures by reference must live until the dialog has closed, which holds
  // when the caller blocks in the dialog.
  QTimer::singleShot(tries == 0 ? 0 : 10, [act = std::move(act), tries]() mutable {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
      if (tries + 1 < 500) WhenTheDialogIsUp(std::move(act), tries + 1);
      return;
    }
    act(dialog);
  });
}

// The names the dialog's list shows in its folder, once it has read them all.
QStringList Listed(QFileDialog* dialog, int expected) {
  // The name Qt's own widget dialog gives its list. A dialog without such a child yields a marker,
  // so that the comparison in the test fails with a readable text.
  auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
  if (!view) return {QStringLiteral("<no list>")};
  QStringList names;
  // The dialog reads the folder in the background, so the wait keeps events running and counts
  // again from an empty list each time. On a timeout the names found so far are returned and the
  // test's comparison shows the difference; that is why the result is not used.
  [[maybe_unused]] const bool complete = QTest::qWaitFor([&] {
    names.clear();
    for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row) {
      names << view->model()->index(row, 0, view->rootIndex()).data().toString();
    }
    return names.size() == expected;
  });
  // Makes the result independent of the order in the view. Ignoring case puts README between
  // notes.txt and run.sh.
  names.sort(Qt::CaseInsensitive);
  return names;
}

// Creates an empty file. The permissions are set after closing, so the process's umask does not
// alter them. A failed ASSERT leaves only this function: the failure is recorded, but the calling
// test goes on.
void WriteFile(const QString& path, QFileDevice::Permissions permissions) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.close();
  file.setPermissions(permissions);
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnvironment {
 public:
  // The old value is read in the initialiser list, before the body overwrites it. had_ is kept as
  // well, because qgetenv gives an empty array both for a variable that is not set and for one set
  // to nothing.
  ScopedEnvironment(const char* name, const QByteArray& value)
      : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
    qputenv(name, value);
  }
  ~ScopedEnvironment() { had_ ? qputenv(name_, old_) : qunsetenv(name_); }
  // A copy would put the old value back a second time, possibly over a later change.
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
  const char* name_;
  bool had_;
  QByteArray old_;
};

// The launcher's two browse buttons over the real dialog: the folder it opens in and the name
// it preselects, for what the box holds.
TEST(QtFileDialogsBrowseTest, TheDialogStartsAtThePathInTheBox) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  // The folders are compared as text, so symbolic links in the temporary path are resolved first.
  const QString r = QDir(root.path()).canonicalPath();
  for (const char* folder : {"home", "docs", "資料 フォルダ", "My Editor", "bin"}) {
    ASSERT_TRUE(QDir(r).mkpath(QString::fromUtf8(folder)));
  }
  const QFileDevice::Permissions plain = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  WriteFile(r + QStringLiteral("/docs/report.txt"), plain);
  WriteFile(r + QStringLiteral("/資料 フォルダ/会議 議事録（確定版）.txt"), plain);
  WriteFile(r + QStringLiteral("/My Editor/edit"), plain | QFileDevice::ExeOwner);
  WriteFile(r + QStringLiteral("/bin/tool"), plain | QFileDevice::ExeOwner);
  // On PATH: a folder whose tool cannot run (the start passes it by), then the one that can.
  ASSERT_TRUE(QDir(r).mkpath(QStringLiteral("noexec")));
  WriteFile(r + QStringLiteral("/noexec/tool"), plain);
  // Cases that yield no usable folder open in the home folder, which is thus one the test made.
  // Both variables get their old values back even when an assertion ends the test early.
  ScopedEnvironment home("HOME", (r + QStringLiteral("/home")).toLocal8Bit());
  ScopedEnvironment path(
      "PATH", (r + QStringLiteral("/noexec:") + r + QStringLiteral("/bin")).toLocal8Bit());

  test::TempDir appFolder;
  fakes::FakePlatform fake;
  fake.shell.appPath = ToU16(QString::fromStdString(appFolder.path().string()));
  posix::PosixProfileStore store{fake.codePage};
  fake.platform.profile = &store;
  QtFileDialogs dialogs{fake.codePage};
  // The forms reach the store and the dialogs through these pointers; both are locals here and
  // outlive every form made in the loop.
  fake.platform.fileDialogs = &dialogs;

  struct Case {
    const char* name;
    // Chooses which pair of box and browse button the case uses.
    bool programBox;
    QString boxText;
    QString folder;    // relative to the test's folder
    QString fileName;  // preselected; empty: none
  };
  // A folder that does not exist is climbed until one does: /gone/deeper/x.txt opens in the test's
  // own folder but keeps the name x.txt. For the program box the arguments are cut off first, and
  // a bare name is looked up on PATH. For the file box a bare name has no folder to go by, so the
  // dialog opens at home with nothing preselected.
  const Case cases[] = {
      {"a Linux path", false, r + "/docs/report.txt", "docs", "report.txt"},
      {"a Japanese path with blanks", false, r + "/資料 フォルダ/会議 議事録（確定版）.txt",
       "資料 フォルダ", "会議 議事録（確定版）.txt"},
      {"a file not there yet", false, r + "/docs/new.txt", "docs", "new.txt"},
      {"a folder", false, r + "/docs", "docs", ""},
      {"a folder with its slash", false, r + "/docs/", "docs", ""},
      {"a folder that is not there", false, r + "/gone/deeper/x.txt", "", "x.txt"},
      {"a name without a folder", false, "report.txt", "home", ""},
      {"empty", false, "", "home", ""},
      {"a quoted template with arguments", true, "\"" + r + "/My Editor/edit\" -n %1", "My Editor",
       "edit"},
      {"a template without quotes", true, r + "/bin/tool -x %1", "bin", "tool"},
      {"a program found on PATH", true, "tool -x %1", "bin", "tool"},
      {"a program not on PATH", true, "gimp %1", "home", ""},
      {"a file box's bare name is no program", false, "tool", "home", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The program box takes its text from the command line when the form loads, so this comes
    // before Form_Load. The file box is filled after it.
    fake.shell.commandLine = c.programBox ? ToU16(c.boxText) : u"";
    frmMain frm(fake.platform);
    frm.Form_Load();
    if (!c.programBox) frm.cmbOpenFile.SetText(ToU16(c.boxText));
    QString shownFolder, shownName;
    QStringList selected;
    // Queued before the click, because UserClick returns only after the dialog has closed. That
    // also keeps the locals captured by reference alive while this runs.
    WhenTheDialogIsUp([&](QFileDialog* dialog) {
      shownFolder = dialog->directory().absolutePath();
      auto* nameEdit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      shownName = nameEdit ? nameEdit->text() : QStringLiteral("<no name box>");
      // Read before reject(), while the preselection still stands.
      selected = dialog->selectedFiles();
      dialog->reject();
    });
    (c.programBox ? frm.cmdProgram : frm.cmdOpenFile).UserClick();
    const QString folder = c.folder.isEmpty() ? r : r + u'/' + c.folder;
    // Compared as std::string, which gtest can print legibly when the values differ.
    EXPECT_EQ(shownFolder.toStdString(), folder.toStdString());
    EXPECT_EQ(shownName.toStdString(), c.fileName.toStdString());
    if (!c.fileName.isEmpty()) {
      EXPECT_EQ(selected, QStringList{folder + u'/' + c.fileName});
    }
    EXPECT_EQ(ToQString((c.programBox ? frm.cmbProgram : frm.cmbOpenFile).Text()), c.boxText)
        << "a cancel leaves the box";
  }
}

// The program dialog shows programs and folders first; all files once the user picks the
// second filter, which the structure then reports as chosen.
TEST(QtFileDialogsBrowseTest, TheProgramDialogListsProgramsThenAllFiles) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString f = QDir(folder.path()).canonicalPath();
  ASSERT_TRUE(QDir(f).mkdir(QStringLiteral("sub")));
  const QFileDevice::Permissions plain = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  WriteFile(f + QStringLiteral("/tool"), plain | QFileDevice::ExeOwner);
  WriteFile(f + QStringLiteral("/run.sh"), plain | QFileDevice::ExeOwner);
  WriteFile(f + QStringLiteral("/README"), plain);
  WriteFile(f + QStringLiteral("/notes.txt"), plain);
  WriteFile(f + QStringLiteral("/setup.exe"), plain);  // a Windows name is no program here
  posix::IconvCodePage utf8{65001};
  QtFileDialogs dialogs{utf8};

  QStringList captions, programs, everything;
  WhenTheDialogIsUp([&](QFileDialog* dialog) {
    auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    // Closes the dialog all the same, so the blocked call returns and the test fails instead of
    // hanging.
    if (!types) return dialog->reject();
    for (int i = 0; i < types->count(); ++i) captions << types->itemText(i);
    // Three entries: the two executable files and the folder. The count tells Listed when the
    // folder has been read; the second filter adds README, notes.txt and setup.exe, which makes
    // six.
    programs = Listed(dialog, 3);
    // The user picks the next filter with the keyboard.
    types->setFocus();
    // A key press makes the combo box report the choice as the user's. Setting the index from code
    // would not emit its activated signal.
    QTest::keyClick(types, Qt::Key_Down);
    everything = Listed(dialog, 6);
    // README is hidden by the first filter, so choosing it fits only the filter picked above.
    dialog->selectFile(QStringLiteral("README"));
    static_cast<QDialog*>(dialog)->accept();
  });
  const std::string initialDir = f.toStdString();
  Call call;
  call.ofn.lpstrInitialDir = initialDir.c_str();
  call.ofn.lpstrFilter = kExeFilter.c_str();
  call.ofn.nFilterIndex = 1;
  ASSERT_EQ(dialogs.GetOpenFileNameA(&call.ofn), 1);
  // The captions lack the last parentheses of the filters, as the details of name filters are
  // hidden.
  EXPECT_EQ(captions,
            QStringList({QStringLiteral("プログラム"), QStringLiteral("すべてのファイル (*)")}));
  EXPECT_EQ(programs,
            QStringList({QStringLiteral("run.sh"), QStringLiteral("sub"), QStringLiteral("tool")}));
  EXPECT_EQ(everything, QStringList({QStringLiteral("notes.txt"), QStringLiteral("README"),
                                     QStringLiteral("run.sh"), QStringLiteral("setup.exe"),
                                     QStringLiteral("sub"), QStringLiteral("tool")}));
  EXPECT_EQ(std::string(call.file.data()), (f + QStringLiteral("/README")).toStdString());
  EXPECT_EQ(call.ofn.nFilterIndex, 2u) << "the filter the user chose";
}

}  // namespace
}  // namespace velmora::platform::qt
