// The Win32 view of a forms::Form: native controls at the model's twips places, model changes
// mirrored into them, the user's actions fed back into the model.
#include "platform/win32/Win32FormView.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/win32/WideText.h"
#include "platform/win32/Win32FileDialogs.h"
#include "platform/win32/Win32Shell.h"

// After the platform headers: <windows.h> defines macros named like their constants.
#include <windows.h>
// These build on the types of windows.h.
#include <commctrl.h>
#include <shellapi.h>

namespace velmora::platform::win32 {

namespace {

constexpr wchar_t kWindowClass[] = L"VelmoraForm";
constexpr int kFirstControlId = 1000;
constexpr int kDropDownExtraPixels = 200;  // a combo box's height includes its open list
constexpr UINT_PTR kDropSubclassId = 1;
constexpr uint32_t kSystemColorFlag = 0x80000000u;

std::wstring WindowText(HWND window) {
  const int length = ::GetWindowTextLengthW(window);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const int copied = ::GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<size_t>(copied > 0 ? copied : 0));
  return text;
}

COLORREF ColorOf(uint32_t color) {
  if (color & kSystemColorFlag) return ::GetSysColor(static_cast<int>(color & 0xFF));
  return static_cast<COLORREF>(color & 0x00FFFFFF);
}

}  // namespace

class Win32FormView::Impl {
 public:
  struct Binding {
    forms::Control* control = nullptr;
    HWND window = nullptr;
    int id = 0;
    std::vector<std::u16string> listShown;  // a combo box's entries as the native list has them
  };

  Impl(forms::Form& form, std::function<void()> closeHandler, float twipsPerPixel)
      : form_(form), closeHandler_(std::move(closeHandler)), twipsPerPixel_(twipsPerPixel) {}

  ~Impl() {
    for (auto& binding : bindings_) binding.control->SetViewListener({});
    if (window_ != nullptr) ::DestroyWindow(window_);
    if (font_ != nullptr) ::DeleteObject(font_);
  }

  void Create() {
    RegisterClassOnce();
    const std::wstring caption = ToWide(form_.Caption());
    window_ = ::CreateWindowExW(
        WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, kWindowClass, caption.c_str(),
        WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN, CW_USEDEFAULT,
        CW_USEDEFAULT, 100, 100, nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
    form_.SetHWnd(FromNativeWindow(window_));
    int id = kFirstControlId;
    for (forms::Control* control : form_.Controls()) {
      Binding binding;
      binding.control = control;
      binding.id = id++;
      binding.window = CreateControl(*control, binding.id);
      bindings_.push_back(std::move(binding));
    }
    for (size_t i = 0; i < bindings_.size(); ++i) {
      bindings_[i].control->SetViewListener([this, i] { Mirror(bindings_[i]); });
      Mirror(bindings_[i]);
    }
  }

  void Show() {
    const std::wstring caption = ToWide(form_.Caption());
    ::SetWindowTextW(window_, caption.c_str());
    ApplyFont();
    for (auto& binding : bindings_) {
      Place(binding);
      ApplyRoles(binding);
    }
    ApplyTabOrder();

    RECT frame{0, 0, Pixels(form_.ScaleWidth()), Pixels(form_.ScaleHeight())};
    const auto style = static_cast<::DWORD>(::GetWindowLongPtrW(window_, GWL_STYLE));
    const auto exStyle = static_cast<::DWORD>(::GetWindowLongPtrW(window_, GWL_EXSTYLE));
    ::AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    RECT work{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int left = static_cast<int>(work.left) +
                     std::max(0, static_cast<int>(work.right - work.left) - width) / 2;
    const int top = static_cast<int>(work.top) +
                    std::max(0, static_cast<int>(work.bottom - work.top) - height) / 2;
    ::SetWindowPos(window_, nullptr, left, top, width, height, SWP_NOZORDER);
    ::ShowWindow(window_, SW_SHOW);
    ::UpdateWindow(window_);
    if (HWND first = FirstTabStop()) ::SetFocus(first);
  }

  int Run() {
    MSG message{};
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
      if (window_ != nullptr && ::IsDialogMessageW(window_, &message)) continue;
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
  }

  HWND window() const { return window_; }

  HWND WindowOf(const forms::Control& control) const {
    for (const auto& binding : bindings_) {
      if (binding.control == &control) return binding.window;
    }
    return nullptr;
  }

 private:
  static void RegisterClassOnce() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    if (::GetClassInfoExW(::GetModuleHandleW(nullptr), kWindowClass, &windowClass)) return;
    windowClass.lpfnWndProc = &Impl::WindowProc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kWindowClass;
    ::RegisterClassExW(&windowClass);
  }

  int Pixels(float twips) const { return static_cast<int>(twips / twipsPerPixel_ + 0.5f); }

  HWND CreateControl(forms::Control& control, int id) {
    const wchar_t* className = nullptr;
    ::DWORD style = WS_CHILD | WS_VISIBLE;
    ::DWORD exStyle = 0;
    switch (control.Kind()) {
      case forms::ControlKind::Label:
        className = L"STATIC";
        style |= SS_LEFT;  // "&" marks the access key, as in the captions
        break;
      case forms::ControlKind::Button: {
        className = L"BUTTON";
        const auto& button = static_cast<const forms::Button&>(control);
        style |= (button.Default() ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP;
        break;
      }
      case forms::ControlKind::TextBox:
        className = L"EDIT";
        style |= ES_AUTOHSCROLL | WS_TABSTOP;
        exStyle |= WS_EX_CLIENTEDGE;
        break;
      case forms::ControlKind::CheckBox:
        // The model decides the next value (grayed included); the control only shows it.
        className = L"BUTTON";
        style |= BS_3STATE | WS_TABSTOP;
        break;
      case forms::ControlKind::ComboBox: {
        className = L"COMBOBOX";
        const auto& box = static_cast<const forms::ComboBox&>(control);
        style |= (box.Editable() ? CBS_DROPDOWN | CBS_AUTOHSCROLL : CBS_DROPDOWNLIST) | WS_VSCROLL |
                 WS_TABSTOP;
        break;
      }
      case forms::ControlKind::Line:
        return nullptr;  // drawn by the form itself
    }
    HWND window = ::CreateWindowExW(exStyle, className, L"", style, 0, 0, 10, 10, window_,
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                    ::GetModuleHandleW(nullptr), nullptr);
    if (window != nullptr && control.Kind() == forms::ControlKind::ComboBox) {
      ::SetWindowSubclass(window, &Impl::DropProc, kDropSubclassId,
                          reinterpret_cast<DWORD_PTR>(&control));
    }
    return window;
  }

  void ApplyFont() {
    if (form_.FontName().empty() || form_.FontSize() <= 0) return;
    if (font_ != nullptr) ::DeleteObject(font_);
    const std::wstring name = ToWide(form_.FontName());
    // Points to pixels at the screen's DPI: 1440 twips per inch, 20 twips per point.
    const int height = -static_cast<int>(form_.FontSize() * 20.0f / twipsPerPixel_ + 0.5f);
    font_ = ::CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                          static_cast<::DWORD>(form_.FontCharset()), OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                          name.c_str());
    for (const auto& binding : bindings_) {
      if (binding.window != nullptr) {
        ::SendMessageW(binding.window, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
      }
    }
  }

  void Place(const Binding& binding) {
    if (binding.window == nullptr) return;
    const forms::Control& control = *binding.control;
    int width = Pixels(static_cast<float>(control.Width()));
    int height = Pixels(static_cast<float>(control.Height()));
    if (control.Kind() == forms::ControlKind::Label && (width == 0 || height == 0)) {
      const SIZE text = TextSize(control.Caption());
      if (width == 0) width = text.cx;
      if (height == 0) height = text.cy;
    }
    if (control.IsComboBox()) height += kDropDownExtraPixels;
    ::MoveWindow(binding.window, Pixels(static_cast<float>(control.Left())),
                 Pixels(static_cast<float>(control.Top())), width, height, TRUE);
  }

  // A caption's size in pixels in the form's font: labels without a size take their text's.
  SIZE TextSize(const std::u16string& caption) const {
    const std::wstring text = ToWide(caption);
    RECT bounds{0, 0, 0, 0};
    HDC dc = ::GetDC(window_);
    HGDIOBJ old = font_ != nullptr ? ::SelectObject(dc, font_) : nullptr;
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &bounds,
                DT_CALCRECT | DT_SINGLELINE | DT_LEFT);
    if (old != nullptr) ::SelectObject(dc, old);
    ::ReleaseDC(window_, dc);
    return SIZE{bounds.right - bounds.left, bounds.bottom - bounds.top};
  }

  // Roles the model may have been given after the window was made: default button, drops.
  static void ApplyRoles(const Binding& binding) {
    if (binding.window == nullptr) return;
    if (binding.control->Kind() == forms::ControlKind::Button) {
      const auto& button = static_cast<const forms::Button&>(*binding.control);
      ::SendMessageW(binding.window, BM_SETSTYLE,
                     button.Default() ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
    } else if (binding.control->IsComboBox()) {
      const auto& box = static_cast<const forms::ComboBox&>(*binding.control);
      ::DragAcceptFiles(binding.window, box.OLEDropAllowed() ? TRUE : FALSE);
    }
  }

  // Native tab order is the z-order: the controls of the tab order first, by their index.
  std::vector<const Binding*> TabOrder() const {
    std::vector<const Binding*> order;
    for (const auto& binding : bindings_) {
      if (binding.window != nullptr && binding.control->TabIndex() >= 0) {
        order.push_back(&binding);
      }
    }
    std::stable_sort(order.begin(), order.end(), [](const Binding* a, const Binding* b) {
      return a->control->TabIndex() < b->control->TabIndex();
    });
    return order;
  }

  void ApplyTabOrder() {
    HWND previous = HWND_TOP;
    for (const Binding* binding : TabOrder()) {
      ::SetWindowPos(binding->window, previous, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      previous = binding->window;
    }
  }

  HWND FirstTabStop() const {
    for (const Binding* binding : TabOrder()) {
      if (binding->control->Kind() != forms::ControlKind::Label && binding->control->Enabled()) {
        return binding->window;
      }
    }
    return nullptr;
  }

  // Model to view. Texts and lists are written only where they differ, so that mirroring the
  // user's own typing leaves the caret where it is.
  void Mirror(Binding& binding) {
    forms::Control& control = *binding.control;
    if (control.Kind() == forms::ControlKind::Line) {
      if (window_ != nullptr) ::InvalidateRect(window_, nullptr, TRUE);
      return;
    }
    HWND window = binding.window;
    if (window == nullptr) return;
    const bool wasMirroring = mirroring_;
    mirroring_ = true;
    ::EnableWindow(window, control.Enabled() ? TRUE : FALSE);
    switch (control.Kind()) {
      case forms::ControlKind::Label:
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

  static void SetTextIfDifferent(HWND window, const std::u16string& text) {
    const std::wstring wide = ToWide(text);
    if (WindowText(window) != wide) ::SetWindowTextW(window, wide.c_str());
  }

  static void MirrorComboBox(Binding& binding, forms::ComboBox& box) {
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
  void OnCommand(int id, int code) {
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
  void PressDialogButton(bool isDefault) {
    for (auto& binding : bindings_) {
      if (binding.control->Kind() != forms::ControlKind::Button) continue;
      auto& button = static_cast<forms::Button&>(*binding.control);
      if ((isDefault ? button.Default() : button.Cancel()) && button.Enabled()) {
        button.UserClick();
        return;
      }
    }
  }

  Binding* BindingOf(int id) {
    const int index = id - kFirstControlId;
    if (index < 0 || index >= static_cast<int>(bindings_.size())) return nullptr;
    return &bindings_[static_cast<size_t>(index)];
  }

  void PaintLines() {
    PAINTSTRUCT paint{};
    HDC dc = ::BeginPaint(window_, &paint);
    for (const auto& binding : bindings_) {
      if (binding.control->Kind() != forms::ControlKind::Line) continue;
      const auto& line = static_cast<const forms::Line&>(*binding.control);
      HPEN pen = ::CreatePen(PS_SOLID, 1, ColorOf(line.BorderColor()));
      HGDIOBJ old = ::SelectObject(dc, pen);
      ::MoveToEx(dc, Pixels(line.X1()), Pixels(line.Y1()), nullptr);
      ::LineTo(dc, Pixels(line.X2()), Pixels(line.Y2()));
      ::SelectObject(dc, old);
      ::DeleteObject(pen);
    }
    ::EndPaint(window_, &paint);
  }

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      ::SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Impl*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) return ::DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
      case WM_COMMAND:
        self->OnCommand(LOWORD(wParam), HIWORD(wParam));
        return 0;
      case WM_PAINT:
        self->PaintLines();
        return 0;
      case WM_CLOSE:
        if (self->closeHandler_) {
          self->closeHandler_();
        } else {
          ::DestroyWindow(window);
        }
        return 0;
      case WM_DESTROY:
        self->window_ = nullptr;
        ::PostQuitMessage(0);
        return 0;
      default:
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
  }

  // Files dropped onto a combo box that accepts drops arrive as the file-list format.
  static LRESULT CALLBACK DropProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                   UINT_PTR, DWORD_PTR data) {
    if (message == WM_DROPFILES) {
      auto drop = reinterpret_cast<HDROP>(wParam);
      std::vector<std::u16string> files;
      const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
      for (UINT i = 0; i < count; ++i) {
        const UINT length = ::DragQueryFileW(drop, i, nullptr, 0);
        std::wstring file(length + 1, L'\0');
        ::DragQueryFileW(drop, i, file.data(), length + 1);
        file.resize(length);
        files.push_back(FromWide(file));
      }
      ::DragFinish(drop);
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

  forms::Form& form_;
  std::function<void()> closeHandler_;
  float twipsPerPixel_;
  HWND window_ = nullptr;
  HFONT font_ = nullptr;
  std::vector<Binding> bindings_;
  bool mirroring_ = false;
};

Win32FormView::Win32FormView(forms::Form& form, std::function<void()> closeHandler)
    : twipsPerPixel_(Win32Shell().TwipsPerPixelX()) {
  impl_ = std::make_unique<Impl>(form, std::move(closeHandler), twipsPerPixel_);
  impl_->Create();
}

Win32FormView::~Win32FormView() = default;

WindowHandle Win32FormView::window() const {
  return FromNativeWindow(impl_->window());
}

WindowHandle Win32FormView::WindowOf(const forms::Control& control) const {
  return FromNativeWindow(impl_->WindowOf(control));
}

void Win32FormView::Show() {
  impl_->Show();
}

int Win32FormView::Run() {
  return impl_->Run();
}

}  // namespace velmora::platform::win32
