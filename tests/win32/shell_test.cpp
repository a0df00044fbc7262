// The shell services: command-line argument part, application folder, end of the process, and
// the modal message box.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <thread>

#include "platform/win32/WideText.h"
#include "platform/win32/Win32Shell.h"
#include "support/TempDir.h"

namespace velmora::platform::win32 {
namespace {

// Cuts each UTF-16 unit down to one char, which keeps ASCII only. That is enough for the failure
// messages of the tables below, whose paths are plain ASCII.
std::string Narrow(std::u16string_view text) {
  return std::string(text.begin(), text.end());
}

TEST(Win32Shell, ArgumentPartSkipsTheProgramNameAsTheRuntimeDoes) {
  struct Case {
    std::u16string line;
    std::u16string arguments;
  };
  // Blanks and tabs between the name and the arguments are dropped, but those at the end stay. A
  // closing quote ends the name even with no blank after it, and a name whose quote never closes
  // takes up the whole line.
  const Case cases[] = {
      {u"velmora.exe", u""},
      {u"velmora.exe \"C:\\My Tools\\ED.EXE\" %1", u"\"C:\\My Tools\\ED.EXE\" %1"},
      {u"\"C:\\Program Files\\velmora.exe\" C:\\ED.EXE  ", u"C:\\ED.EXE  "},
      {u"\"C:\\Program Files\\velmora.exe\"C:\\ED.EXE", u"C:\\ED.EXE"},
      {u"C:\\velmora.exe\t \tED.EXE", u"ED.EXE"},
      // No escapes in the program name: a backslash before its closing quote is a backslash.
      {u"\"C:\\dir\\\" rest", u"rest"},
      {u"\"unterminated name", u""},
      {u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(ArgumentPart(c.line), c.arguments) << Narrow(c.line);
}

TEST(Win32Shell, FolderOfKeepsOnlyARootsBackslash) {
  struct Case {
    std::u16string path;
    std::u16string folder;
  };
  // Without its backslash, "C:" would mean the current folder of drive C and not the root, so only
  // there is it kept. A bare file name has no folder and gives an empty text.
  const Case cases[] = {
      {u"C:\\Tools\\velmora.exe", u"C:\\Tools"},
      {u"C:\\velmora.exe", u"C:\\"},
      {u"\\\\server\\share\\velmora.exe", u"\\\\server\\share"},
      {u"velmora.exe", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(FolderOf(c.path), c.folder) << Narrow(c.path);
}

TEST(Win32Shell, SettingsGoToTheExecutablesFolderWhenItCanBeWritten) {
  test::TempDir dir;
  const std::filesystem::path exe = dir.path() / "app";
  const std::filesystem::path fallback = dir.path() / "appdata" / "Velmora";
  std::filesystem::create_directories(exe);
  // Only the parent of the fallback is made here, so the later check can show that the fallback
  // folder itself is created when it is chosen.
  std::filesystem::create_directories(fallback.parent_path());
  const std::u16string exeText = FromWide(exe.wstring());
  const std::u16string fallbackText = FromWide(fallback.wstring());

  EXPECT_EQ(SettingsFolderFor(exeText, fallbackText), exeText) << "a folder that takes files";
  EXPECT_TRUE(std::filesystem::is_empty(exe)) << "the probe leaves nothing behind";

  test::WriteFileBytes(exe / "VLM.INI", "[x]\r\n");
  EXPECT_EQ(SettingsFolderFor(exeText, fallbackText), exeText) << "a writable VLM.INI";

  ::SetFileAttributesW((exe / "VLM.INI").c_str(), FILE_ATTRIBUTE_READONLY);
  // The folder still takes new files, so it is the existing VLM.INI that decides here. The
  // attribute is cleared afterwards because Windows refuses to delete a read-only file.
  EXPECT_EQ(SettingsFolderFor(exeText, fallbackText), fallbackText) << "a read-only VLM.INI";
  EXPECT_TRUE(std::filesystem::is_directory(fallback)) << "created when it is chosen";
  ::SetFileAttributesW((exe / "VLM.INI").c_str(), FILE_ATTRIBUTE_NORMAL);

  const std::u16string missing = FromWide((dir.path() / "missing").wstring());
  EXPECT_EQ(SettingsFolderFor(missing, fallbackText), fallbackText) << "a folder that is not there";
}

TEST(Win32Shell, ProcessServicesDescribeThisProcess) {
  Win32Shell shell;
  // equivalent() asks whether both paths lead to the same folder, so a difference in case or a
  // short name does not matter. AppPath is expected to give the folder, without the program's
  // name.
  EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::path(ToWide(shell.AppPath())),
                                          test::HelperPath("recordargs").parent_path()));
  EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::path(ToWide(shell.CurrentDirectory())),
                                          std::filesystem::current_path()));
  EXPECT_EQ(shell.CommandLine(), ArgumentPart(FromWide(::GetCommandLineW())));
  // A twip is 1/1440 inch, so 96 pixels per inch give 15 twips per pixel and 144 give 10. A finer
  // screen means a smaller number.
  const float twips = shell.TwipsPerPixelX();
  EXPECT_GT(twips, 0.0f);
  EXPECT_LE(twips, 15.0f) << "screens have at least 96 pixels per inch";
}

TEST(Win32Shell, EndExitsTheProcessAtOnceWithCodeZero) {
  std::wstring line = L"\"" + test::HelperPath("endnow").wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &process));
  ASSERT_EQ(::WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
  ::DWORD code = 99;
  ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  EXPECT_EQ(code, 0u) << "7 means End returned";
}

// Waits for a dialog window of the given thread, records its caption and text, presses OK.
struct BoxSeen {
  // Filled in by the helper thread and read by the test only after join(), so the two threads need
  // no lock.
  std::wstring caption;
  std::wstring text;
};

// Needs no check of the process, since EnumThreadWindows passes it only the windows of the one
// thread that was asked for.
WINBOOL CALLBACK FindDialog(HWND window, LPARAM found) {
  wchar_t className[16] = {};
  ::GetClassNameW(window, className, 16);
  if (std::wstring_view(className) != L"#32770") return TRUE;
  *reinterpret_cast<HWND*>(found) = window;
  return FALSE;
}

// Runs on a second thread because the message box blocks its own until it is answered. After 600
// tries, about a minute, it gives up and leaves seen empty.
void PressOkWhenShown(::DWORD threadId, BoxSeen& seen) {
  for (int attempt = 0; attempt < 600; ++attempt) {
    HWND box = nullptr;
    ::EnumThreadWindows(threadId, FindDialog, reinterpret_cast<LPARAM>(&box));
    if (box != nullptr) {
      wchar_t caption[64] = {};
      ::GetWindowTextW(box, caption, 64);
      // Caption and text are copied before OK is posted, as the box closes after that and could no
      // longer be asked.
      seen.caption = caption;
      wchar_t text[128] = {};
      ::GetDlgItemTextW(box, 0xFFFF, text, 128);  // the static control of a message box
      seen.text = text;
      ::PostMessageW(box, WM_COMMAND, IDOK, 0);
      return;
    }
    ::Sleep(100);
  }
}

TEST(Win32Shell, MessageBoxTakesTheApplicationTitleWhenNoneIsGiven) {
  struct Case {
    std::optional<std::u16string_view> title;
    std::wstring caption;
  };
  const Case cases[] = {{std::nullopt, L"Velmora"}, {u"別の題", L"別の題"}};
  for (const auto& c : cases) {
    Win32Shell shell;
    BoxSeen seen;
    // Started before MsgBox, which does not return until someone presses OK. The thread id is
    // taken here, on the thread that will own the box, and std::ref is needed because std::thread
    // copies its arguments.
    std::thread presser(PressOkWhenShown, ::GetCurrentThreadId(), std::ref(seen));
    const int32_t answer =
        shell.MsgBox(u"起動するプログラムが指定されていません。", MB_OK | MB_ICONWARNING, c.title);
    presser.join();
    EXPECT_EQ(answer, IDOK);
    EXPECT_TRUE(seen.caption == c.caption) << "caption as seen differs";
    EXPECT_TRUE(seen.text == L"起動するプログラムが指定されていません。") << "text differs";
  }
}

}  // namespace
}  // namespace velmora::platform::win32
