// The file dialogs through comdlg32: the mapped structure reaches the dialog and comes back.
// An explorer hook presses the dialog's buttons, so no one has to.
#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <string>

#include "platform/win32/Win32FileDialogs.h"
#include "support/TempDir.h"

// These build on the types of windows.h.
#include <cderr.h>
#include <commdlg.h>

namespace velmora::platform::win32 {
namespace {

// lCustData carries the button to press once the dialog is up: IDOK or IDCANCEL.
UINT_PTR CALLBACK PressButtonHook(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // The structure arrives with this message, so the button is kept in the window's user data for
    // the notification below.
    const auto* ofn = reinterpret_cast<const OPENFILENAMEA*>(lParam);
    ::SetWindowLongPtrW(dialog, GWLP_USERDATA, static_cast<LONG_PTR>(ofn->lCustData));
  } else if (message == WM_NOTIFY) {
    const auto* notify = reinterpret_cast<const OFNOTIFYA*>(lParam);
    // Sent once the dialog has arranged its controls; only then is the button pressed.
    if (notify->hdr.code == CDN_INITDONE) {
      // Posted, not sent, so the press is handled after this notification has returned. With
      // OFN_EXPLORER the hook gets a child window, so the command goes to its parent, the dialog
      // itself.
      const auto button = static_cast<WPARAM>(::GetWindowLongPtrW(dialog, GWLP_USERDATA));
      ::PostMessageW(::GetParent(dialog), WM_COMMAND, button, 0);
    }
  }
  // Zero leaves the message to the default handling.
  return 0;
}

class Win32FileDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::WriteFileBytes(dir_ / "chosen.txt", "x");
    // Kept as a member because the structure stores only a pointer to its characters.
    folder_ = dir_.path().string();
    ofn_.hwndOwner = dialogs_.GetDesktopWindow();
    // Pairs of label and pattern, each ended by a NUL; the literal's own terminator adds the
    // second NUL that closes the list.
    ofn_.lpstrFilter = "Text (*.txt)\0*.txt\0All Files (*.*)\0*.*\0";
    ofn_.nFilterIndex = 1;
    ofn_.lpstrFile = file_.data();
    ofn_.nMaxFile = static_cast<DWORD>(file_.size());
    ofn_.lpstrFileTitle = title_.data();
    ofn_.nMaxFileTitle = static_cast<DWORD>(title_.size());
    ofn_.lpstrInitialDir = folder_.c_str();
    ofn_.lpstrTitle = "Open File";
    // Without OFN_ENABLEHOOK the hook would be ignored, and the test would wait for someone to
    // press a button.
    ofn_.Flags = OFN_HIDEREADONLY | OFN_EXPLORER | OFN_ENABLEHOOK;
    ofn_.lpstrDefExt = "";
    ofn_.lpfnHook = reinterpret_cast<void*>(&PressButtonHook);
    // The preset name lets OK accept the dialog with nothing typed.
    std::snprintf(file_.data(), file_.size(), "chosen.txt");
  }

  test::TempDir dir_;
  std::string folder_;
  std::array<char, 260> file_{};
  std::array<char, 260> title_{};
  Win32FileDialogs dialogs_;
  OpenFileNameA ofn_;
};

TEST_F(Win32FileDialogsTest, AcceptedOpenDialogReturnsThePathAndTitle) {
  ofn_.lCustData = IDOK;
  ASSERT_EQ(dialogs_.GetOpenFileNameA(&ofn_), 1) << "error " << dialogs_.CommDlgExtendedError();
  const std::string chosen = (dir_ / "chosen.txt").string();
  // Compares the files, not the spellings, as the dialog may write the folder's path differently.
  EXPECT_TRUE(std::filesystem::equivalent(std::string(file_.data()), chosen)) << file_.data();
  EXPECT_STREQ(title_.data(), "chosen.txt");
  // The offset is the index of the file name within the path: 5 for "C:\T\chosen.txt".
  EXPECT_EQ(std::string(file_.data()).substr(ofn_.nFileOffset), "chosen.txt")
      << "the offsets come back";
  EXPECT_EQ(dialogs_.CommDlgExtendedError(), 0u);
}

TEST_F(Win32FileDialogsTest, CancelledDialogsReturnZeroWithoutAnErrorCode) {
  ofn_.lCustData = IDCANCEL;
  EXPECT_EQ(dialogs_.GetOpenFileNameA(&ofn_), 0);
  // Zero alone could also mean a failure; an error code of 0 is what marks a cancel.
  EXPECT_EQ(dialogs_.CommDlgExtendedError(), 0u);
  EXPECT_EQ(dialogs_.GetSaveFileNameA(&ofn_), 0);
  EXPECT_EQ(dialogs_.CommDlgExtendedError(), 0u);
  EXPECT_STREQ(file_.data(), "chosen.txt") << "the buffer keeps the initial name";
}

TEST_F(Win32FileDialogsTest, WrongStructureSizeFailsAsTheDialogWouldForIt) {
  ofn_.lCustData = IDOK;
  // The dialog must be refused before it opens. The button is IDOK, so a dialog that opened all
  // the same would return 1 and fail the test.
  ofn_.lStructSize = 88;
  EXPECT_EQ(dialogs_.GetOpenFileNameA(&ofn_), 0);
  EXPECT_EQ(dialogs_.CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));
}

TEST(Win32FileDialogs, DesktopWindowIsTheSystemsAndSurvivesTheRoundTrip) {
  Win32FileDialogs dialogs;
  const WindowHandle desktop = dialogs.GetDesktopWindow();
  EXPECT_NE(desktop, 0u);
  // Turns our handle back into the native one, so a conversion that lost bits would show here.
  EXPECT_EQ(ToNativeWindow(desktop), static_cast<void*>(::GetDesktopWindow()));
}

}  // namespace
}  // namespace velmora::platform::win32
