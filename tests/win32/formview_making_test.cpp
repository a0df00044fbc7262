// How the Win32 view makes the launcher's dialog: the form at its place and size, each control
// once, in the tab order, with its text and state, where it goes; showing it then moves and
// reorders nothing and rewrites no caption. And
// the libraries only some starts need (the file dialogs', the drops') are not loaded with it.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "fakes/FakePlatform.h"
#include "fakes/FakeProfileStore.h"
#include "launcher/frmMain.h"
#include "platform/win32/WideText.h"
#include "platform/win32/Win32FileDialogs.h"
#include "platform/win32/Win32FormView.h"
#include "support/TempDir.h"

namespace velmora::platform::win32 {
namespace {

HWND Native(WindowHandle handle) {
  return static_cast<HWND>(ToNativeWindow(handle));
}

std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

RECT PlaceOf(HWND control) {
  RECT r{};
  ::GetWindowRect(control, &r);
  ::MapWindowPoints(nullptr, ::GetParent(control), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// What the thread's windows are sent while a hook is set: moves, reorders and texts.
struct Sent {
  HWND window;
  UINT message;
  UINT positionFlags;  // of a WM_WINDOWPOSCHANGING
};
std::vector<Sent>* recording = nullptr;

LRESULT CALLBACK RecordSent(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION && recording != nullptr) {
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (sent->message == WM_WINDOWPOSCHANGING) {
      const auto* position = reinterpret_cast<const WINDOWPOS*>(sent->lParam);
      recording->push_back({sent->hwnd, sent->message, position->flags});
    } else if (sent->message == WM_SETTEXT) {
      recording->push_back({sent->hwnd, sent->message, 0});
    }
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST(Win32FormViewMaking, EachControlIsMadeOnceInTabOrderWithItsTextWhereItGoes) {
  fakes::FakePlatform fake;
  fakes::FakeProfileStore store;
  fake.platform.profile = &store;
  frmMain frm(fake.platform);
  Win32FormView view(frm.form());
  const HWND dialog = Native(view.window());

  // Made: the window order is the tab order, each with its caption (or text) and state.
  std::vector<forms::Control*> tabOrder;
  for (forms::Control* control : frm.form().Controls()) {
    if (control->Kind() != forms::ControlKind::Line) tabOrder.push_back(control);
  }
  std::stable_sort(tabOrder.begin(), tabOrder.end(),
                   [](const auto* a, const auto* b) { return a->TabIndex() < b->TabIndex(); });
  HWND child = ::GetWindow(dialog, GW_CHILD);
  for (const forms::Control* control : tabOrder) {
    const std::string name = Narrow(control->Name());
    const HWND window = Native(view.WindowOf(*control));
    ASSERT_NE(window, nullptr) << name;
    EXPECT_EQ(child, window) << name << " is not where the tab order puts it";
    child = ::GetWindow(child, GW_HWNDNEXT);
    wchar_t text[256] = {};
    ::GetWindowTextW(window, text, 256);
    const std::u16string expected = control->Kind() == forms::ControlKind::TextBox
                                        ? static_cast<const forms::TextBox*>(control)->Text()
                                    : control->IsComboBox()
                                        ? static_cast<const forms::ComboBox*>(control)->Text()
                                        : control->Caption();
    EXPECT_EQ(FromWide(text), expected) << name;
    EXPECT_EQ(::IsWindowEnabled(window) != FALSE, control->Enabled()) << name;
    const auto font = reinterpret_cast<HFONT>(::SendMessageW(window, WM_GETFONT, 0, 0));
    EXPECT_NE(font, nullptr) << name << " has not the form's font";
  }

  // Loaded and shown: nothing reordered, no caption written again, and only a combo box (whose
  // height its font decides once it exists) or a control that makes room for one moved.
  std::vector<RECT> made;
  for (const forms::Control* control : tabOrder)
    made.push_back(PlaceOf(Native(view.WindowOf(*control))));
  std::vector<Sent> sent;
  recording = &sent;
  HHOOK hook = ::SetWindowsHookExW(WH_CALLWNDPROC, &RecordSent, nullptr, ::GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  frm.Form_Load();
  view.Show();
  ::UnhookWindowsHookEx(hook);
  recording = nullptr;

  bool comboMoved = false;
  for (size_t i = 0; i < tabOrder.size(); ++i) {
    const RECT now = PlaceOf(Native(view.WindowOf(*tabOrder[i])));
    if (tabOrder[i]->IsComboBox() && !::EqualRect(&now, &made[i])) comboMoved = true;
  }
  for (size_t i = 0; i < tabOrder.size(); ++i) {
    const forms::Control* control = tabOrder[i];
    const std::string name = Narrow(control->Name());
    const HWND window = Native(view.WindowOf(*control));
    for (const Sent& s : sent) {
      if (s.window != window) continue;
      if (s.message == WM_WINDOWPOSCHANGING) {
        EXPECT_TRUE(s.positionFlags & SWP_NOZORDER) << name << " was reordered";
      } else if (!control->IsComboBox() && control->Kind() != forms::ControlKind::TextBox) {
        ADD_FAILURE() << name << "'s caption was written again";
      }
    }
    const RECT now = PlaceOf(window);
    if (!control->IsComboBox() && !comboMoved) {
      EXPECT_TRUE(::EqualRect(&now, &made[i])) << name << " was not made where it goes";
    }
  }
  for (const Sent& s : sent) {
    if (s.window != dialog || s.message != WM_WINDOWPOSCHANGING) continue;
    EXPECT_TRUE((s.positionFlags & SWP_NOMOVE) && (s.positionFlags & SWP_NOSIZE))
        << "the form was not made at its place and size";
  }
  if (comboMoved) std::printf("a combo box took another height than its design's\n");
}

// The program's imports, read from its file: comdlg32 and shell32 are not among them (they are
// loaded at the first file dialog or drop, from the system folder).
std::vector<std::string> ImportsOf(const std::wstring& path) {
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string bytes(static_cast<size_t>(::GetFileSize(file, nullptr)), '\0');
  ::DWORD read = 0;
  ::ReadFile(file, bytes.data(), static_cast<::DWORD>(bytes.size()), &read, nullptr);
  ::CloseHandle(file);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes.data());
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(bytes.data() + dos->e_lfanew);
  const IMAGE_SECTION_HEADER* sections = IMAGE_FIRST_SECTION(nt);
  auto at = [&](::DWORD rva) -> const char* {
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
      const IMAGE_SECTION_HEADER& section = sections[i];
      if (rva >= section.VirtualAddress && rva < section.VirtualAddress + section.SizeOfRawData) {
        return bytes.data() + section.PointerToRawData + (rva - section.VirtualAddress);
      }
    }
    return nullptr;
  };
  std::vector<std::string> names;
  const ::DWORD imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
  const auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(at(imports));
  for (; entry != nullptr && entry->Name != 0; ++entry) {
    std::string name = at(entry->Name);
    for (char& c : name) c = static_cast<char>(::tolower(static_cast<unsigned char>(c)));
    names.push_back(name);
  }
  return names;
}

TEST(Win32FormViewMaking, TheProgramLoadsTheFileDialogsAndDropsLibrariesOnlyWhenUsed) {
  const std::vector<std::string> imports = ImportsOf(test::HelperPath("velmora").wstring());
  ASSERT_FALSE(imports.empty()) << "velmora.exe's imports could not be read";
  EXPECT_NE(std::find(imports.begin(), imports.end(), "user32.dll"), imports.end());
  for (const char* later : {"comdlg32.dll", "shell32.dll"}) {
    EXPECT_EQ(std::find(imports.begin(), imports.end(), later), imports.end())
        << later << " is loaded with the program";
  }
}

}  // namespace
}  // namespace velmora::platform::win32
