// The launcher's dialog drawn by the Win32 view in the fonts of a Japanese desktop: every
// label's text stays clear of the controls, every control stays inside the window. Each case
// saves a screenshot (a BMP) into win32-layout/ of the test's working folder.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fakes/FakePlatform.h"
#include "fakes/FakeProfileStore.h"
#include "launcher/frmMain.h"
#include "platform/win32/WideText.h"
#include "platform/win32/Win32FileDialogs.h"
#include "platform/win32/Win32FormView.h"

namespace velmora::platform::win32 {
namespace {

// For failure messages only: each UTF-16 unit from 0x80 up becomes one '?', so a Japanese name
// keeps its length but not its letters.
std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// The enumeration calls this only for a font that matches, so being called at all is the answer;
// data carries the address of FontInstalled's flag.
int CALLBACK NoteFound(const LOGFONTW*, const TEXTMETRICW*, ::DWORD, LPARAM data) {
  *reinterpret_cast<bool*>(data) = true;
  // Zero ends the enumeration at the first match.
  return 0;
}

bool FontInstalled(const std::wstring& face) {
  LOGFONTW wanted{};
  // DEFAULT_CHARSET lets the face match in whatever character sets it has. The copy below writes
  // no terminator; the zeroed structure supplies it, which is why at most LF_FACESIZE - 1
  // characters are taken.
  wanted.lfCharSet = DEFAULT_CHARSET;
  face.copy(wanted.lfFaceName, LF_FACESIZE - 1);
  HDC dc = ::GetDC(nullptr);
  bool found = false;
  ::EnumFontFamiliesExW(dc, &wanted, &NoteFound, reinterpret_cast<LPARAM>(&found), 0);
  ::ReleaseDC(nullptr, dc);
  return found;
}

// The caption as shown: "&&" is "&", "&X" is X.
std::wstring Shown(const std::wstring& caption) {
  std::wstring shown;
  for (size_t i = 0; i < caption.size(); ++i) {
    // Steps over the marker and appends what follows unexamined, so the second '&' of "&&" is kept
    // as text: "A&&B(&D)" gives "A&B(D)". An '&' at the very end has nothing to mark and stays.
    if (caption[i] == L'&' && i + 1 < caption.size()) ++i;
    shown += caption[i];
  }
  return shown;
}

RECT ClientRectOf(HWND control, HWND dialog) {
  // Both corners are mapped from screen to the dialog's client coordinates, so the result can be
  // compared with GetClientRect and with other controls.
  RECT r{};
  ::GetWindowRect(control, &r);
  ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// The text a label draws, from its left edge, in the label's own font.
RECT LabelTextRect(HWND label, HWND dialog) {
  const RECT place = ClientRectOf(label, dialog);
  wchar_t caption[256] = {};
  ::GetWindowTextW(label, caption, 256);
  // GetTextExtentPoint32W counts every character it is given, so the access key markers have to go
  // first or the text would measure too wide.
  const std::wstring shown = Shown(caption);
  HDC dc = ::GetDC(label);
  auto font = reinterpret_cast<HFONT>(::SendMessageW(label, WM_GETFONT, 0, 0));
  // A context from GetDC starts with the system's default font, so the label's own must be
  // selected before measuring; the old one goes back before the release.
  HGDIOBJ old = ::SelectObject(dc, font);
  SIZE size{};
  ::GetTextExtentPoint32W(dc, shown.c_str(), static_cast<int>(shown.size()), &size);
  ::SelectObject(dc, old);
  ::ReleaseDC(label, dc);
  return RECT{place.left, place.top, place.left + size.cx, place.top + size.cy};
}

// Rectangles that only touch do not count: one ending at x = 100 and one starting at 100 share no
// pixel.
bool Intersect(const RECT& a, const RECT& b) {
  RECT both{};
  return ::IntersectRect(&both, &a, &b) != 0;
}

std::string Describe(const RECT& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + " " +
         std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top) + ")";
}

// The window's client area as a 24-bit BMP.
void SaveClient(HWND window, const std::wstring& path) {
  RECT client{};
  ::GetClientRect(window, &client);
  const int width = client.right, height = client.bottom;
  HDC dc = ::GetDC(window);
  HDC memory = ::CreateCompatibleDC(dc);
  HBITMAP bitmap = ::CreateCompatibleBitmap(dc, width, height);
  // GetDIBits needs a bitmap that is not selected into a context, so the old one is put back
  // between the copy and the read.
  HGDIOBJ old = ::SelectObject(memory, bitmap);
  ::BitBlt(memory, 0, 0, width, height, dc, 0, 0, SRCCOPY);
  ::SelectObject(memory, old);
  BITMAPINFOHEADER info{};
  info.biSize = sizeof(info);
  info.biWidth = width;
  // A positive height asks for the rows bottom up, the usual order in a BMP file.
  info.biHeight = height;
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  // BMP rows are padded to a multiple of 4 bytes: at a width of 401, 1203 bytes become 1204.
  const ::DWORD stride = (static_cast<::DWORD>(width) * 3 + 3) & ~3u;
  std::vector<char> pixels(stride * static_cast<::DWORD>(height));
  ::GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(),
              reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
  ::DeleteObject(bitmap);
  ::DeleteDC(memory);
  ::ReleaseDC(window, dc);
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;
  // At 24 bits there is no colour table, so the pixels follow the two headers directly.
  file.bfOffBits = sizeof(file) + sizeof(info);
  file.bfSize = file.bfOffBits + static_cast<::DWORD>(pixels.size());
  HANDLE out = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  // A failure here leaves only this function; the calling test goes on with its layout checks.
  ASSERT_NE(out, INVALID_HANDLE_VALUE);
  ::DWORD written = 0;
  ::WriteFile(out, &file, sizeof(file), &written, nullptr);
  ::WriteFile(out, &info, sizeof(info), &written, nullptr);
  ::WriteFile(out, pixels.data(), static_cast<::DWORD>(pixels.size()), &written, nullptr);
  ::CloseHandle(out);
}

TEST(Win32LayoutTest, NoLabelIsCoveredAndEveryControlFitsTheWindow) {
  struct Case {
    const char* name;
    std::u16string face;
  };
  const Case cases[] = {
      {"noto-sans-cjk-jp", u"Noto Sans CJK JP"},
      {"ipagothic", u"IPAGothic"},
      {"ms-ui-gothic", u"MS UI Gothic"},  // the design's font (the system's stand-in under Wine)
  };
  ::CreateDirectoryW(L"win32-layout", nullptr);
  int tried = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The design's font is always there, by substitution where not by name.
    if (c.face != u"MS UI Gothic" && !FontInstalled(ToWide(c.face))) {
      std::printf("font not installed, left out: %s\n", c.name);
      continue;
    }
    ++tried;
    fakes::FakePlatform fake;
    fakes::FakeProfileStore store;
    fake.platform.profile = &store;
    frmMain frm(fake.platform);
    // The font is set before the view exists, so the controls are created and measured with this
    // case's font.
    frm.form().SetFont(c.face, 9.0f, 128);
    Win32FormView view(frm.form());
    frm.Form_Load();
    view.Show();
    const auto dialog = static_cast<HWND>(ToNativeWindow(view.window()));
    ::UpdateWindow(dialog);
    // SaveClient copies what the window shows, hence the UpdateWindow before it. The name is
    // widened character by character, so it must be ASCII.
    SaveClient(dialog, L"win32-layout\\layout-" +
                           ToWide(std::u16string(c.name, c.name + std::strlen(c.name))) + L".bmp");

    RECT inside{};
    ::GetClientRect(dialog, &inside);
    // For labels the extent of the drawn text is kept, for the others the whole window, since a
    // label's window may be larger than its text.
    std::vector<std::pair<const forms::Control*, RECT>> labels, controls;
    for (forms::Control* control : frm.form().Controls()) {
      if (control->Kind() == forms::ControlKind::Line) continue;
      const auto window = static_cast<HWND>(ToNativeWindow(view.WindowOf(*control)));
      ASSERT_NE(window, nullptr);
      const RECT place = ClientRectOf(window, dialog);
      // A control lies inside when clipping it to the client area changes nothing.
      RECT within{};
      ::IntersectRect(&within, &place, &inside);
      EXPECT_TRUE(::EqualRect(&within, &place) != 0)
          << Narrow(control->Name()) << " " << Describe(place) << " outside " << Describe(inside);
      if (control->Kind() == forms::ControlKind::Label) {
        const RECT text = LabelTextRect(window, dialog);
        EXPECT_LE(text.right, place.right) << "the label cuts its own text off";
        labels.emplace_back(control, text);
      } else {
        controls.emplace_back(control, place);
        if (control->Kind() == forms::ControlKind::CheckBox) {
          // The caption whole, its access key (D) included, beside the indicator.
          const RECT text = LabelTextRect(window, dialog);
          // Widths are compared, not positions, with the system's menu check mark width allowed
          // for the indicator: a caption of 120 pixels and a mark of 15 need a control at least
          // 135 wide.
          EXPECT_LE(text.right - text.left + ::GetSystemMetrics(SM_CXMENUCHECK),
                    place.right - place.left)
              << Narrow(control->Name()) << " cuts its caption off";
        }
      }
    }
    for (const auto& [label, text] : labels) {
      for (const auto& [control, place] : controls) {
        EXPECT_FALSE(Intersect(text, place))
            << Narrow(label->Name()) << " " << Describe(text) << " is covered by "
            << Narrow(control->Name()) << " " << Describe(place);
      }
    }
    for (size_t i = 0; i < controls.size(); ++i) {
      // Starting after i tests each pair once and no control against itself.
      for (size_t j = i + 1; j < controls.size(); ++j) {
        const bool checkBoxes = controls[i].first->Kind() == forms::ControlKind::CheckBox &&
                                controls[j].first->Kind() == forms::ControlKind::CheckBox;
        if (checkBoxes) continue;  // neighbouring rows may share their margins
        EXPECT_FALSE(Intersect(controls[i].second, controls[j].second))
            << Narrow(controls[i].first->Name()) << " " << Describe(controls[i].second)
            << " overlaps " << Narrow(controls[j].first->Name()) << " "
            << Describe(controls[j].second);
      }
    }
  }
  // Without this, a run that skipped every case would pass having checked nothing.
  EXPECT_GT(tried, 0) << "none of the fonts is installed";
}

}  // namespace
}  // namespace velmora::platform::win32
