// The Win32 view of a forms::Form: model changes reach the native controls, and native user
// actions (typing, picks, clicks, Enter, Esc, dropped files) reach the model and its events.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/forms/forms.h"
#include "platform/win32/WideText.h"
#include "platform/win32/Win32FileDialogs.h"
#include "platform/win32/Win32FormView.h"

// These build on the types of windows.h.
#include <oleacc.h>
#include <shlobj.h>

namespace velmora::platform::win32 {
namespace {

HWND Native(WindowHandle handle) {
  return static_cast<HWND>(ToNativeWindow(handle));
}

std::u16string TextOf(HWND window) {
  wchar_t text[256] = {};
  ::GetWindowTextW(window, text, 256);
  return FromWide(text);
}

// A small dialog: a file box that takes drops, a pick-only list, a text box, a check box and
// OK / Cancel buttons, with a record of the events the model raised.
class Win32FormViewTest : public ::testing::Test {
 protected:
  Win32FormViewTest() {
    form_.SetCaption(u"テスト");
    form_.SetClientSize(6000, 3000);
    form_.SetFont(u"MS UI Gothic", 9.0f, 128);
    int16_t tab = 0;
    for (forms::Control* control : std::vector<forms::Control*>{
             &label_, &file_, &browse_, &sizes_, &text_, &check_, &ok_, &cancel_, &line_}) {
      control->SetTabIndex(control == &line_ ? -1 : tab++);
      form_.AddControl(*control);
    }
    label_.SetCaption(u"開くファイル名(&F):");
    label_.SetPlace(120, 120, 0, 0);
    file_.SetPlace(120, 360, 3000, 300);
    browse_.SetPlace(3240, 360, 855, 300);
    browse_.SetCaption(u"参照");
    browse_.SetAccessibleName(u"開くファイル名を参照");
    sizes_.SetPlace(120, 840, 1500, 300);
    text_.SetPlace(120, 1320, 900, 270);
    check_.SetPlace(120, 1800, 2000, 240);
    check_.SetCaption(u"短いファイル名を使う(&D)");
    ok_.SetPlace(4500, 120, 1200, 375);
    ok_.SetCaption(u"OK");
    ok_.SetDefault(true);
    cancel_.SetPlace(4500, 600, 1200, 375);
    cancel_.SetCaption(u"キャンセル");
    cancel_.SetCancel(true);
    file_.SetOLEDropAllowed(true);

    file_.Change = [this] { events_.push_back(u"file Change " + file_.Text()); };
    file_.OLEDragDrop = [this](forms::DataObject& data) {
      events_.push_back(u"file Drop " + (data.GetFormat(15) ? data.Files(1) : u"?"));
    };
    sizes_.Click = [this] { events_.push_back(u"sizes Click " + sizes_.Text()); };
    text_.Change = [this] { events_.push_back(u"text Change " + text_.Text()); };
    check_.Click = [this] { events_.push_back(u"check Click"); };
    ok_.Click = [this] { events_.push_back(u"ok Click"); };
    cancel_.Click = [this] { events_.push_back(u"cancel Click"); };

    view_ = std::make_unique<Win32FormView>(form_);
    for (const char16_t* size : {u"通常", u"最小化", u"最大化"}) sizes_.AddItem(size);
    sizes_.SetListIndex(0);
    view_->Show();
    events_.clear();
  }

  HWND WindowOf(const forms::Control& control) { return Native(view_->WindowOf(control)); }
  HWND Dialog() { return Native(view_->window()); }
  int IdOf(const forms::Control& control) { return ::GetDlgCtrlID(WindowOf(control)); }

  forms::Form form_{u"frmTest"};
  forms::Label label_{u"Label1"};
  forms::ComboBox file_{u"cmbOpenFile", forms::ComboBox::Style::DropdownCombo};
  forms::Button browse_{u"cmdOpenFile"};
  forms::ComboBox sizes_{u"cmbWindouSize", forms::ComboBox::Style::DropdownList};
  forms::TextBox text_{u"txtMaxRecentFiles"};
  forms::CheckBox check_{u"chkShortFileName"};
  forms::Button ok_{u"cmdOK"};
  forms::Button cancel_{u"cmdCancel"};
  forms::Line line_{u"Line1"};
  std::unique_ptr<Win32FormView> view_;
  std::vector<std::u16string> events_;
};

TEST_F(Win32FormViewTest, WindowIsTheFormsAndShowsItsCaptionAndControls) {
  ASSERT_TRUE(::IsWindow(Dialog()));
  EXPECT_EQ(form_.hWnd(), view_->window());
  EXPECT_TRUE(::IsWindowVisible(Dialog()));
  EXPECT_EQ(TextOf(Dialog()), u"テスト");
  EXPECT_EQ(TextOf(WindowOf(cancel_)), u"キャンセル");
  EXPECT_EQ(view_->WindowOf(line_), 0u) << "lines are drawn by the form";

  RECT client{};
  ::GetClientRect(Dialog(), &client);
  const float twips = view_->TwipsPerPixel();
  EXPECT_NEAR(client.right * twips, 6000, 2 * twips);
  EXPECT_NEAR(client.bottom * twips, 3000, 2 * twips);

  RECT label{};
  ::GetWindowRect(WindowOf(label_), &label);
  EXPECT_GT(label.right - label.left, 0) << "a label without a size takes its text's";
}

TEST_F(Win32FormViewTest, ModelChangesReachTheNativeControls) {
  file_.AddItem(u"C:\\b.txt");
  file_.AddItem(u"C:\\a.txt", 0);
  file_.SetText(u"C:\\日本語.txt");
  EXPECT_EQ(::SendMessageW(WindowOf(file_), CB_GETCOUNT, 0, 0), 2);
  wchar_t first[64] = {};
  ::SendMessageW(WindowOf(file_), CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(first));
  EXPECT_EQ(FromWide(first), u"C:\\a.txt");
  EXPECT_EQ(TextOf(WindowOf(file_)), u"C:\\日本語.txt");

  sizes_.SetListIndex(2);
  EXPECT_EQ(::SendMessageW(WindowOf(sizes_), CB_GETCURSEL, 0, 0), 2);

  for (int16_t value : {1, 2, 0}) {
    check_.SetValue(value);
    const LRESULT expected = value == 1 ? BST_CHECKED : value == 2 ? BST_INDETERMINATE : 0;
    EXPECT_EQ(::SendMessageW(WindowOf(check_), BM_GETCHECK, 0, 0), expected) << value;
  }
  check_.SetEnabled(false);
  EXPECT_FALSE(::IsWindowEnabled(WindowOf(check_)));

  file_.Clear();
  EXPECT_EQ(::SendMessageW(WindowOf(file_), CB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(TextOf(WindowOf(file_)), u"");
}

TEST_F(Win32FormViewTest, UserActionsReachTheModelAndRaiseItsEvents) {
  // Typing into the combo box's edit field and into the text box.
  HWND fileEdit = ::FindWindowExW(WindowOf(file_), nullptr, L"EDIT", nullptr);
  ASSERT_NE(fileEdit, nullptr);
  ::SendMessageW(fileEdit, WM_CHAR, L'x', 0);
  EXPECT_EQ(file_.Text(), u"x");
  ::SendMessageW(WindowOf(text_), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"12"));
  EXPECT_EQ(text_.Text(), u"12");

  // A pick from the list, as the list reports it.
  ::SendMessageW(WindowOf(sizes_), CB_SETCURSEL, 1, 0);
  ::SendMessageW(Dialog(), WM_COMMAND, MAKEWPARAM(IdOf(sizes_), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(WindowOf(sizes_)));
  EXPECT_EQ(sizes_.ListIndex(), 1);

  // Clicks: the model decides the check box's next value, the control shows it.
  ::SendMessageW(WindowOf(check_), BM_CLICK, 0, 0);
  EXPECT_EQ(check_.Value(), 1);
  EXPECT_EQ(::SendMessageW(WindowOf(check_), BM_GETCHECK, 0, 0), BST_CHECKED);
  ::SendMessageW(WindowOf(ok_), BM_CLICK, 0, 0);

  // Enter and Esc as IsDialogMessage reports them.
  ::SendMessageW(Dialog(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  ::SendMessageW(Dialog(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);

  const std::vector<std::u16string> expected = {
      u"file Change x", u"text Change 12", u"sizes Click 最小化", u"check Click",
      u"ok Click",      u"ok Click",       u"cancel Click"};
  EXPECT_EQ(events_, expected);
}

// What a screen reader asks the system for a window: its accessible object's name and
// description.
struct Spoken {
  std::u16string name, description;
};
Spoken SpokenOf(HWND window) {
  IAccessible* object = nullptr;
  Spoken spoken;
  if (FAILED(::AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT),
                                          __uuidof(IAccessible),
                                          reinterpret_cast<void**>(&object)))) {
    ADD_FAILURE() << "no accessible object";
    return spoken;
  }
  VARIANT self;
  ::VariantInit(&self);
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR text = nullptr;
  if (object->get_accName(self, &text) == S_OK && text != nullptr) {
    spoken.name = FromWide(text);
    ::SysFreeString(text);
  }
  text = nullptr;
  if (object->get_accDescription(self, &text) == S_OK && text != nullptr) {
    spoken.description = FromWide(text);
    ::SysFreeString(text);
  }
  object->Release();
  return spoken;
}

// A label's access key moves the focus to the control after it (as on Linux); a check box's
// clicks it. The keys arrive as IsDialogMessage sees them.
TEST_F(Win32FormViewTest, AccessKeysOfLabelsMoveTheFocusToTheirBoxes) {
  const auto press = [this](wchar_t key) {
    MSG message{::GetFocus(), WM_SYSCHAR, static_cast<WPARAM>(key), 0x20000000, 0, {}};
    ::IsDialogMessageW(Dialog(), &message);
  };
  ::SetFocus(WindowOf(text_));
  ASSERT_EQ(::GetFocus(), WindowOf(text_));
  press(L'f');
  HWND focus = ::GetFocus();
  EXPECT_TRUE(focus == WindowOf(file_) || ::GetParent(focus) == WindowOf(file_))
      << "Alt+F leads to the file box";
  EXPECT_TRUE(events_.empty());
  press(L'd');
  EXPECT_EQ(events_, std::vector<std::u16string>{u"check Click"});
}

TEST_F(Win32FormViewTest, AScreenReaderHearsTheModelsNamesAndDescriptions) {
  file_.SetText(u"C:\\文書\\a.txt");  // a box is named by its label, never by its text
  struct Case {
    const char* name;
    HWND window;
    std::u16string spokenName, description;
  };
  HWND fileEdit = ::FindWindowExW(WindowOf(file_), nullptr, L"EDIT", nullptr);
  const Case cases[] = {
      {"label", WindowOf(label_), u"開くファイル名", u""},
      {"file box", WindowOf(file_), u"開くファイル名", u"Alt+F"},
      {"file box's edit part", fileEdit, u"開くファイル名", u"Alt+F"},
      {"browse button", WindowOf(browse_), u"開くファイル名を参照", u""},
      {"check box", WindowOf(check_), u"短いファイル名を使う", u"Alt+D"},
      {"OK", WindowOf(ok_), u"OK", u"Enter"},
      {"Cancel", WindowOf(cancel_), u"キャンセル", u"Esc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.window, nullptr);
    const Spoken spoken = SpokenOf(c.window);
    EXPECT_EQ(spoken.name, c.spokenName);
    EXPECT_EQ(spoken.description, c.description);
  }
  // The browse button's caption stays what the eye reads.
  EXPECT_EQ(TextOf(WindowOf(browse_)), u"参照");

  // A name given later is what the next question hears.
  browse_.SetAccessibleName(u"別の名前");
  EXPECT_EQ(SpokenOf(WindowOf(browse_)).name, u"別の名前");
  label_.SetCaption(u"文書(&B):");
  EXPECT_EQ(SpokenOf(WindowOf(file_)).name, u"文書");
  EXPECT_EQ(SpokenOf(WindowOf(file_)).description, u"Alt+B");
}

TEST_F(Win32FormViewTest, DroppedFilesArriveAsTheFileListFormat) {
  // Each name ends in a NUL; the zeroed memory adds the list's closing one.
  std::wstring files = L"C:\\ドロップ\\a b.txt";
  files += L'\0';
  files += L"C:\\second.txt";
  files += L'\0';
  const size_t bytes = sizeof(DROPFILES) + (files.size() + 1) * sizeof(wchar_t);
  HGLOBAL memory = ::GlobalAlloc(GHND, bytes);
  ASSERT_NE(memory, nullptr);
  auto* drop = static_cast<DROPFILES*>(::GlobalLock(memory));
  drop->pFiles = sizeof(DROPFILES);
  drop->fWide = TRUE;
  std::copy(files.begin(), files.end(),
            reinterpret_cast<wchar_t*>(reinterpret_cast<char*>(drop) + sizeof(DROPFILES)));
  ::GlobalUnlock(memory);

  ::SendMessageW(WindowOf(file_), WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
  EXPECT_EQ(events_, (std::vector<std::u16string>{u"file Drop C:\\ドロップ\\a b.txt"}));
}

}  // namespace
}  // namespace velmora::platform::win32
