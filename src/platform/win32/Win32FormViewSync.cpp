// The Win32 view's mirroring: model changes into the native controls (texts and lists only
// where they differ), and the user's actions on them (typing, picks, clicks, Enter, Esc, dropped
// files) into the model, which raises the events.
#include <windows.h>

#include <string>
#include <vector>

#include "platform/win32/SystemLibrary.h"
#include "platform/win32/WideText.h"
#include "platform/win32/Win32FormViewImpl.h"

namespace velmora::platform::win32 {

namespace {

// What the view's drops need of shell32, loaded at the first drop (or change of a box's drop
// role), not with the program: most starts see neither.
struct Shell32Drops {
  decltype(&::DragAcceptFiles) dragAcceptFiles = nullptr;
  decltype(&::DragQueryFileW) dragQueryFile = nullptr;
  decltype(&::DragFinish) dragFinish = nullptr;
};

const Shell32Drops* LoadShell32Drops() {
  static const Shell32Drops functions = [] {
    const HMODULE module = LoadSystemLibrary(L"shell32.dll");
    Shell32Drops loaded;
    loaded.dragAcceptFiles =
        LibraryFunction<decltype(&::DragAcceptFiles)>(module, "DragAcceptFiles");
    loaded.dragQueryFile = LibraryFunction<decltype(&::DragQueryFileW)>(module, "DragQueryFileW");
    loaded.dragFinish = LibraryFunction<decltype(&::DragFinish)>(module, "DragFinish");
    return loaded;
  }();
  const bool complete = functions.dragAcceptFiles != nullptr &&
                        functions.dragQueryFile != nullptr && functions.dragFinish != nullptr;
  return complete ? &functions : nullptr;
}

// Told when dropped files cannot be read (shell32 could not be loaded).
constexpr wchar_t kDropUnreadable[] =
    L"ドロップされたファイルを読み取れませんでした（shell32.dll を読み込めません）。";

}  // namespace

void Win32FormView::Impl::AcceptDroppedFiles(HWND window, bool accept) {
  if (const Shell32Drops* shell32 = LoadShell32Drops()) {
    shell32->dragAcceptFiles(window, accept ? TRUE : FALSE);
    return;
  }
  // The style is what registers a window for dropped files; without shell32 none can be read.
  const LONG_PTR exStyle = ::GetWindowLongPtrW(window, GWL_EXSTYLE);
  ::SetWindowLongPtrW(
      window, GWL_EXSTYLE,
      accept ? exStyle | WS_EX_ACCEPTFILES : exStyle & ~LONG_PTR{WS_EX_ACCEPTFILES});
}

// Model to view. Texts and lists are written only where they differ, so that mirroring the
// user's own typing leaves the caret where it is.
void Win32FormView::Impl::Mirror(Binding& binding) {
  forms::Control& control = *binding.control;
  if (control.Kind() == forms::ControlKind::Line) {
    // A hidden form draws its lines when it is first shown.
    if (window_ != nullptr && ::IsWindowVisible(window_)) ::InvalidateRect(window_, nullptr, TRUE);
    return;
  }
  HWND window = binding.window;
  if (window == nullptr) return;
  const bool wasMirroring = mirroring_;
  mirroring_ = true;
  if ((::IsWindowEnabled(window) != FALSE) != control.Enabled()) {
    ::EnableWindow(window, control.Enabled() ? TRUE : FALSE);
  }
  ApplyAccessible(binding);
  switch (control.Kind()) {
    case forms::ControlKind::Label:
      SetTextIfDifferent(window, control.Caption());
      // The control the label leads to is named by its caption.
      for (auto& other : bindings_) {
        if (form_.LabelOf(*other.control) == &control) ApplyAccessible(other);
      }
      break;
    case forms::ControlKind::Button:
      SetTextIfDifferent(window, control.Caption());
      break;
    case forms::ControlKind::TextBox:
      SetTextIfDifferent(window, static_cast<forms::TextBox&>(control).Text());
      break;
    case forms::ControlKind::CheckBox: {
      auto& box = static_cast<forms::CheckBox&>(control);
      SetTextIfDifferent(window, control.Caption());
      const WPARAM state = box.Value() == forms::CheckBox::vbChecked  ? BST_CHECKED
                           : box.Value() == forms::CheckBox::vbGrayed ? BST_INDETERMINATE
                                                                      : BST_UNCHECKED;
      if (static_cast<WPARAM>(::SendMessageW(window, BM_GETCHECK, 0, 0)) != state) {
        ::SendMessageW(window, BM_SETCHECK, state, 0);
      }
      break;
    }
    case forms::ControlKind::ComboBox:
      MirrorComboBox(binding, static_cast<forms::ComboBox&>(control));
      break;
    case forms::ControlKind::Line:
      break;
  }
  mirroring_ = wasMirroring;
}

void Win32FormView::Impl::SetTextIfDifferent(HWND window, const std::u16string& text) {
  const std::wstring wide = ToWide(text);
  if (WindowText(window) != wide) ::SetWindowTextW(window, wide.c_str());
}

void Win32FormView::Impl::MirrorComboBox(Binding& binding, forms::ComboBox& box) {
  HWND window = binding.window;
  std::vector<std::u16string> entries;
  entries.reserve(static_cast<size_t>(box.ListCount()));
  for (int16_t i = 0; i < box.ListCount(); ++i) entries.push_back(box.List(i));
  if (entries != binding.listShown) {
    ::SendMessageW(window, CB_RESETCONTENT, 0, 0);
    for (const auto& entry : entries) {
      const std::wstring wide = ToWide(entry);
      ::SendMessageW(window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
    }
    binding.listShown = std::move(entries);
  }
  const auto selected = static_cast<int>(::SendMessageW(window, CB_GETCURSEL, 0, 0));
  if (selected != box.ListIndex()) ::SendMessageW(window, CB_SETCURSEL, box.ListIndex(), 0);
  if (box.Editable()) SetTextIfDifferent(window, box.Text());
}

// View to model.
void Win32FormView::Impl::OnCommand(int id, int code) {
  if (id == IDOK || id == IDCANCEL) {
    PressDialogButton(id == IDOK);  // Enter or Esc, from IsDialogMessage
    return;
  }
  Binding* binding = BindingOf(id);
  if (binding == nullptr || mirroring_) return;
  forms::Control& control = *binding->control;
  switch (control.Kind()) {
    case forms::ControlKind::Button:
      if (code == BN_CLICKED) static_cast<forms::Button&>(control).UserClick();
      break;
    case forms::ControlKind::CheckBox:
      if (code == BN_CLICKED) static_cast<forms::CheckBox&>(control).UserClick();
      break;
    case forms::ControlKind::TextBox:
      if (code == EN_CHANGE) {
        static_cast<forms::TextBox&>(control).SetText(FromWide(WindowText(binding->window)));
      }
      break;
    case forms::ControlKind::ComboBox: {
      auto& box = static_cast<forms::ComboBox&>(control);
      if (code == CBN_EDITCHANGE) {
        box.UserType(FromWide(WindowText(binding->window)));
      } else if (code == CBN_SELCHANGE) {
        const auto index = static_cast<int>(::SendMessageW(binding->window, CB_GETCURSEL, 0, 0));
        if (index >= 0 && index < box.ListCount()) box.UserPick(static_cast<int16_t>(index));
      }
      break;
    }
    case forms::ControlKind::Label:
    case forms::ControlKind::Line:
      break;
  }
}

// Enter presses the default button, Esc the cancel button.
void Win32FormView::Impl::PressDialogButton(bool isDefault) {
  for (auto& binding : bindings_) {
    if (binding.control->Kind() != forms::ControlKind::Button) continue;
    auto& button = static_cast<forms::Button&>(*binding.control);
    if ((isDefault ? button.Default() : button.Cancel()) && button.Enabled()) {
      button.UserClick();
      return;
    }
  }
}

// Files dropped onto a combo box that accepts drops arrive as the file-list format.
LRESULT CALLBACK Win32FormView::Impl::DropProc(HWND window, UINT message, WPARAM wParam,
                                               LPARAM lParam, UINT_PTR, DWORD_PTR data) {
  if (message == WM_DROPFILES) {
    const Shell32Drops* shell32 = LoadShell32Drops();
    if (shell32 == nullptr) {
      HWND form = ::GetAncestor(window, GA_ROOT);
      ::MessageBoxW(form, kDropUnreadable, WindowText(form).c_str(), MB_OK | MB_ICONERROR);
      return 0;
    }
    auto drop = reinterpret_cast<HDROP>(wParam);
    std::vector<std::u16string> files;
    const UINT count = shell32->dragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
      const UINT length = shell32->dragQueryFile(drop, i, nullptr, 0);
      std::wstring file(length + 1, L'\0');
      shell32->dragQueryFile(drop, i, file.data(), length + 1);
      file.resize(length);
      files.push_back(FromWide(file));
    }
    shell32->dragFinish(drop);
    auto* box = reinterpret_cast<forms::ComboBox*>(data);
    if (box->OLEDropAllowed() && !files.empty()) {
      forms::DataObject object = forms::DataObject::FromFiles(std::move(files));
      box->UserDrop(object);
    }
    return 0;
  }
  if (message == WM_NCDESTROY) ::RemoveWindowSubclass(window, &Impl::DropProc, kDropSubclassId);
  return ::DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace velmora::platform::win32
