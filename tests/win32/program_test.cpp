// The whole program: velmora.exe started with a command template, OK pressed, and the program
// it starts records what it received; the settings file lands beside velmora.exe.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace {

// Carries data both ways through the single LPARAM of EnumWindows: the caller sets processId, the
// callback sets window. A null window means that no match has been found yet.
struct Found {
  ::DWORD processId = 0;
  HWND window = nullptr;
};

// The class name alone would also match a form of another running velmora.exe, hence the process
// id. A form that is created but not yet shown is passed over and found in a later round. FALSE
// ends the enumeration at the first match.
WINBOOL CALLBACK FindFormOfProcess(HWND window, LPARAM lParam) {
  auto* found = reinterpret_cast<Found*>(lParam);
  ::DWORD pid = 0;
  ::GetWindowThreadProcessId(window, &pid);
  wchar_t className[32] = {};
  ::GetClassNameW(window, className, 32);
  if (pid == found->processId && std::wstring_view(className) == L"VelmoraForm" &&
      ::IsWindowVisible(window)) {
    found->window = window;
    return FALSE;
  }
  return TRUE;
}

WINBOOL CALLBACK CollectComboBoxes(HWND window, LPARAM lParam) {
  wchar_t className[32] = {};
  ::GetClassNameW(window, className, 32);
  // The view compares the characters. Comparing the array with the literal directly would compare
  // two addresses.
  if (std::wstring_view(className) == L"ComboBox") {
    reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(window);
  }
  // Going on after a match is what collects all the boxes, unlike the callback above, which stops
  // at the first.
  return TRUE;
}

// The form's combo boxes from top to bottom: program, file, window size.
std::vector<HWND> ComboBoxesTopDown(HWND form) {
  std::vector<HWND> boxes;
  ::EnumChildWindows(form, CollectComboBoxes, reinterpret_cast<LPARAM>(&boxes));
  // Child windows are enumerated in z-order, which need not be their order on the screen, so the
  // boxes are sorted by their top edge. Callers rely on this when they pick a box by index. Two
  // boxes at the same height would have no fixed order.
  std::sort(boxes.begin(), boxes.end(), [](HWND a, HWND b) {
    RECT ra{}, rb{};
    ::GetWindowRect(a, &ra);
    ::GetWindowRect(b, &rb);
    return ra.top < rb.top;
  });
  return boxes;
}

// NUL separates the parts and does not end them: "a", NUL, "b" gives two parts, a trailing NUL
// adds an empty last part, and empty input gives one empty part.
std::vector<std::string> SplitRecord(const std::string& bytes) {
  std::vector<std::string> parts(1);
  for (char c : bytes) {
    if (c == '\0') {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

// Starts the copy of velmora.exe in dir with the command template and waits for its dialog.
struct Started {
  PROCESS_INFORMATION process{};
  // Stays null both when the process could not be started and when its form never showed, so
  // callers test this one field.
  HWND window = nullptr;
};
// The process and thread handles pass to the caller, who has to close them. The environment is
// inherited, so a variable meant for the program must be set before this call.
Started StartVelmora(const velmora::test::TempDir& dir, const std::wstring& commandTemplate) {
  Started started;
  // The quotes keep the program's path in one piece if the folder's name holds a blank. The line
  // is a modifiable string because CreateProcessW may write into the buffer it is given.
  std::wstring line = L"\"" + (dir / "velmora.exe").wstring() + L"\" " + commandTemplate;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        dir.path().c_str(), &startup, &started.process)) {
    return started;
  }
  // The search is tied to the id of the process just started. If none of the rounds finds a
  // visible form, the null window is handed on.
  Found found{started.process.dwProcessId, nullptr};
  for (int attempt = 0; attempt < 600 && found.window == nullptr; ++attempt) {
    ::WaitForInputIdle(started.process.hProcess, 100);
    ::EnumWindows(FindFormOfProcess, reinterpret_cast<LPARAM>(&found));
  }
  started.window = found.window;
  return started;
}

TEST(VelmoraProgram, OkStoresTheSettingsStartsTheTemplateWithTheFileAndEnds) {
  velmora::test::TempDir dir;
  const auto program = dir / "velmora.exe";
  // The settings file lands beside the executable, so running a copy in the temporary folder keeps
  // this test's VLM.INI apart from that of other tests.
  std::filesystem::copy_file(velmora::test::HelperPath("velmora"), program);
  // The recorder's output file, named to it through VELMORA_RECORD. The variable is removed again
  // after the record is read, so that programs started later do not inherit it.
  const auto record = dir / "record.bin";
  ::SetEnvironmentVariableW(L"VELMORA_RECORD", record.c_str());

  const std::wstring recorder = velmora::test::HelperPath("recordargs").wstring();
  // The template is the recorder's quoted path, then -x and %1. In the program that is started, %1
  // has become the file typed into the form.
  const auto [process, window] = StartVelmora(dir, L"\"" + recorder + L"\" -x %1");
  ASSERT_NE(window, nullptr) << "the dialog did not appear";

  // Type the file name into the file box's edit field, then press OK (Enter).
  const std::vector<HWND> boxes = ComboBoxesTopDown(window);
  // Checked with ASSERT because boxes[1] is used next and would lie outside a shorter list.
  ASSERT_EQ(boxes.size(), 3u);
  // An editable combo box holds its text in a child window of class EDIT, and the characters have
  // to go there and not to the box itself.
  HWND fileEdit = ::FindWindowExW(boxes[1], nullptr, L"EDIT", nullptr);
  ASSERT_NE(fileEdit, nullptr);
  // SendMessageW returns only after the character has been handled, so the name is complete before
  // OK arrives. OK is posted instead, so the test does not wait inside a call to a window that is
  // about to go away.
  for (wchar_t c : std::wstring(L"a b.txt")) ::SendMessageW(fileEdit, WM_CHAR, c, 0);
  ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);

  ASSERT_EQ(::WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0) << "OK did not end";
  ::DWORD code = 99;
  ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  // The code is preset to 99, so a failed query cannot pass for status 0. The query works after
  // the process has ended because its handle is still open at that point.
  EXPECT_EQ(code, 0u);

  // The recorder is a process of its own and may still be running when velmora.exe has ended, so
  // the file is awaited for up to 600 times 100 ms, one minute.
  for (int attempt = 0; attempt < 600 && !std::filesystem::exists(record); ++attempt) ::Sleep(100);
  const auto parts = SplitRecord(velmora::test::ReadFileBytes(record));
  ::SetEnvironmentVariableW(L"VELMORA_RECORD", nullptr);
  ASSERT_EQ(parts.size(), 4u) << "command line, show code and two arguments";
  // STARTF_USESHOWWINDOW is 1, so the expected part is "1 1": the flag, then the show code for a
  // normal window.
  EXPECT_EQ(parts[1], std::to_string(STARTF_USESHOWWINDOW) + " 1") << "the normal window state";
  EXPECT_EQ(parts[2], "-x");
  // The name holds a blank and still arrives as one argument, so it must have been quoted on the
  // command line.
  EXPECT_EQ(parts[3], "a b.txt");

  // The program's section, named by its path, holds the history and the options.
  const std::string ini = (dir / "VLM.INI").string();
  // The section's name is the bare path, without the quotes that surround it in the template.
  const std::string section = velmora::test::HelperPath("recordargs").string();
  char value[300] = {};
  ::GetPrivateProfileStringA(section.c_str(), "FileNames0", "", value, 300, ini.c_str());
  // The default is empty, so a key that was never stored fails here and cannot pass by chance. The
  // same holds for WindowSize below.
  EXPECT_STREQ(value, "a b.txt");
  ::GetPrivateProfileStringA(section.c_str(), "WindowSize", "", value, 300, ini.c_str());
  EXPECT_STREQ(value, "0");
}

// With the short-name option stored for the program, a file whose long name holds a blank
// reaches the program as the platform's short form, unquoted.
TEST(VelmoraProgram, ShortNameOptionPassesTheShortFormUnquoted) {
  velmora::test::TempDir dir;
  const auto program = dir / "velmora.exe";
  std::filesystem::copy_file(velmora::test::HelperPath("velmora"), program);
  const auto record = dir / "record.bin";
  ::SetEnvironmentVariableW(L"VELMORA_RECORD", record.c_str());
  const auto longFile = dir / "long file name.txt";
  // The file must exist before its short name is asked for, as GetShortPathNameA fails for a
  // missing one.
  velmora::test::WriteFileBytes(longFile, "x");
  char shortForm[MAX_PATH] = {};
  ASSERT_NE(::GetShortPathNameA(longFile.string().c_str(), shortForm, MAX_PATH), 0u);
  // On a volume without short names the call succeeds but returns the long form. The test then
  // stops here with that path as its message, and not later with a misleading one.
  ASSERT_EQ(std::string(shortForm).find(' '), std::string::npos) << shortForm;

  const std::string section = velmora::test::HelperPath("recordargs").string();
  // Written before velmora.exe starts, so the history and the option are there when it reads its
  // settings.
  const std::string ini = (dir / "VLM.INI").string();
  ::WritePrivateProfileStringA(section.c_str(), "FileNames0", longFile.string().c_str(),
                               ini.c_str());
  ::WritePrivateProfileStringA(section.c_str(), "ShortFileName", "1", ini.c_str());

  const std::wstring recorder = velmora::test::HelperPath("recordargs").wstring();
  const auto [process, window] = StartVelmora(dir, L"\"" + recorder + L"\" %1");
  ASSERT_NE(window, nullptr) << "the dialog did not appear";
  // The history's most recent file is in the file box already: press OK.
  ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  ASSERT_EQ(::WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0) << "OK did not end";
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);

  for (int attempt = 0; attempt < 600 && !std::filesystem::exists(record); ++attempt) ::Sleep(100);
  const auto parts = SplitRecord(velmora::test::ReadFileBytes(record));
  ::SetEnvironmentVariableW(L"VELMORA_RECORD", nullptr);
  ASSERT_EQ(parts.size(), 3u) << "command line, show code and one argument";
  EXPECT_EQ(parts[2], shortForm);
  // The blank before the name is the proof: with quotes, the character in front of it would be a
  // quote and the search would fail.
  EXPECT_NE(parts[0].find(std::string(" ") + shortForm), std::string::npos)
      << "unquoted on the command line: " << parts[0];
}

// The returning user's road: two programs used before, `velmora.exe --open FILE` shows the one
// used last, as it was started, with FILE, and OK starts it with FILE.
TEST(VelmoraProgram, OpenHandsTheFileToTheProgramUsedLast) {
  velmora::test::TempDir dir;
  std::filesystem::copy_file(velmora::test::HelperPath("velmora"), dir / "velmora.exe");
  const auto record = dir / "record.bin";
  ::SetEnvironmentVariableW(L"VELMORA_RECORD", record.c_str());
  // One string serves as section name and, in quotes, as the program in its CommandLine. This
  // section is written after "other" and is the one expected to be started.
  const std::string section = velmora::test::HelperPath("recordargs").string();
  const std::string ini = (dir / "VLM.INI").string();
  ::WritePrivateProfileStringA("other", "CommandLine", "other %1", ini.c_str());
  ::WritePrivateProfileStringA(section.c_str(), "CommandLine",
                               ("\"" + section + "\" -n %1").c_str(), ini.c_str());
  ::WritePrivateProfileStringA(section.c_str(), "FileNames0", "old.txt", ini.c_str());

  const std::wstring file = (dir / "new file.txt").wstring();
  const auto [process, window] = StartVelmora(dir, L"--open \"" + file + L"\"");
  ASSERT_NE(window, nullptr) << "the dialog did not appear";
  ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  ASSERT_EQ(::WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0) << "OK did not end";
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);

  for (int attempt = 0; attempt < 600 && !std::filesystem::exists(record); ++attempt) ::Sleep(100);
  const auto parts = SplitRecord(velmora::test::ReadFileBytes(record));
  ::SetEnvironmentVariableW(L"VELMORA_RECORD", nullptr);
  ASSERT_EQ(parts.size(), 4u) << "command line, show code and two arguments";
  EXPECT_EQ(parts[2], "-n");
  // The file given with --open takes precedence over old.txt from the history. It is not created
  // in this test, so only its name is passed on.
  EXPECT_EQ(parts[3], (dir / "new file.txt").string());
}

// #32770 is the system's class for dialogs, message boxes among them. Any program can have such a
// window open, so only the process id ties the box to the program under test.
WINBOOL CALLBACK FindMessageBoxOfProcess(HWND window, LPARAM lParam) {
  auto* found = reinterpret_cast<Found*>(lParam);
  ::DWORD pid = 0;
  ::GetWindowThreadProcessId(window, &pid);
  wchar_t className[32] = {};
  ::GetClassNameW(window, className, 32);
  if (pid == found->processId && std::wstring_view(className) == L"#32770" &&
      ::IsWindowVisible(window)) {
    found->window = window;
    return FALSE;
  }
  return TRUE;
}

// -h and -v are --help and --version; any other first argument with a dash is an error: each
// shows its text in a message box, and the error ends with status 2.
TEST(VelmoraProgram, OptionsShowTheirTextAndAnUnknownOneIsAnError) {
  struct Case {
    const wchar_t* commandLine;
    const wchar_t* shown;  // a part of the box's text
    ::DWORD exitCode;
  };
  const Case cases[] = {
      {L"-h", L"--open", 0},       {L"--help", L"--open", 0}, {L"-v", L"velmora ", 0},
      {L"--bogus", L"--bogus", 2}, {L"-x %1", L"-x", 2},
  };
  velmora::test::TempDir dir;
  std::filesystem::copy_file(velmora::test::HelperPath("velmora"), dir / "velmora.exe");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.commandLine, c.commandLine + std::wcslen(c.commandLine)));
    // Built anew in each round, since CreateProcessW may change the buffer.
    std::wstring line = L"\"" + (dir / "velmora.exe").wstring() + L"\" " + c.commandLine;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                 dir.path().c_str(), &startup, &process));
    // A new Found for each case; a window left over from the round before would end the search at
    // once.
    Found found{process.dwProcessId, nullptr};
    for (int attempt = 0; attempt < 600 && found.window == nullptr; ++attempt) {
      ::WaitForInputIdle(process.hProcess, 100);
      ::EnumWindows(FindMessageBoxOfProcess, reinterpret_cast<LPARAM>(&found));
    }
    ASSERT_NE(found.window, nullptr) << "no message box";
    wchar_t text[4096] = {};
    ::GetDlgItemTextW(found.window, 0xFFFF, text, 4096);  // the box's text control
    EXPECT_NE(std::wstring_view(text).find(c.shown), std::wstring_view::npos);
    // An error must show the usage as well as the bad option, and --open stands for the usage
    // here. For -h and --help the table already asks for it.
    if (c.exitCode != 0) {
      EXPECT_NE(std::wstring_view(text).find(L"--open"), std::wstring_view::npos) << "the usage";
    }
    ::PostMessageW(found.window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    ASSERT_EQ(::WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
    ::DWORD code = 99;
    ::GetExitCodeProcess(process.hProcess, &code);
    EXPECT_EQ(code, c.exitCode);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "VLM.INI")) << "no option stores anything";
}

}  // namespace
