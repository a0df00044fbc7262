// The Win32 view of a forms::Form: the window, a native control at each control's twips place,
// the font, the tab order (the window order), the separator lines and the message loop.
#include "platform/win32/Win32FormView.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/WideText.h"
#include "platform/win32/Win32FileDialogs.h"
#include "platform/win32/Win32FormViewImpl.h"
#include "platform/win32/Win32Shell.h"

namespace velmora::platform::win32 {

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

Win32FormView::Impl::Impl(forms::Form& form, std::function<void()> closeHandler,
                          float twipsPerPixel)
    : form_(form), closeHandler_(std::move(closeHandler)), twipsPerPixel_(twipsPerPixel) {
  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  comInitialized_ = SUCCEEDED(com);
  if (comInitialized_) {
    ::CoCreateInstance(kClsidAccPropServices, nullptr, CLSCTX_INPROC_SERVER, kIidAccPropServices,
                       reinterpret_cast<void**>(&annotations_));
  }
}

Win32FormView::Impl::~Impl() {
  for (auto& binding : bindings_) binding.control->SetViewListener({});
  for (const auto& binding : bindings_) ClearAnnotations(binding);
  if (window_ != nullptr) ::DestroyWindow(window_);
  if (font_ != nullptr) ::DeleteObject(font_);
  if (annotations_ != nullptr) annotations_->Release();
  if (comInitialized_) ::CoUninitialize();
}

void Win32FormView::Impl::Create() {
  RegisterClassOnce();
  // The font, the places, the form's size and the tab order are known before any window exists:
  // the form and each control are made once, where they go, the controls in the tab order with
  // their texts, states and font, rather than made anywhere and then moved, reordered and written
  // to (every such call is a round trip to the window system, which under wine is a server).
  ApplyFont();
  int id = kFirstControlId;
  for (forms::Control* control : form_.Controls()) {
    Binding binding;
    binding.control = control;
    binding.id = id++;
    bindings_.push_back(std::move(binding));
  }
  const RECT frame = FrameFor(FitTexts());
  const std::wstring caption = ToWide(form_.Caption());
  window_ = ::CreateWindowExW(kFormExStyle, kWindowClass, caption.c_str(), kFormStyle, frame.left,
                              frame.top, frame.right - frame.left, frame.bottom - frame.top,
                              nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
  form_.SetHWnd(FromNativeWindow(window_));
  tabOrder_ = TabOrder(true);
  for (Binding* binding : tabOrder_) binding->window = CreateControl(*binding);
  for (auto& binding : bindings_) {
    if (binding.control->TabIndex() < 0) binding.window = CreateControl(binding);
  }
  // The bindings stay where they are from here on: the windows keep pointers to theirs.
  for (auto& binding : bindings_) PrepareAccessible(binding);
  for (size_t i = 0; i < bindings_.size(); ++i) {
    bindings_[i].control->SetViewListener([this, i] { Mirror(bindings_[i]); });
    Mirror(bindings_[i]);
  }
}

void Win32FormView::Impl::Show() {
  SetTextIfDifferent(window_, form_.Caption());
  // A font the model was given after the controls were made reaches them now.
  if (form_.FontName() != fontName_ || form_.FontSize() != fontSize_ ||
      form_.FontCharset() != fontCharset_) {
    ApplyFont();
    ResetComboBoxes();
  }
  // A combo box's height follows its font and is known only now; the controls its texts or a
  // later caption need more room for move, the others stay where they were made.
  const SIZE client = FitTexts();
  for (auto& binding : bindings_) {
    Place(binding);
    ApplyRoles(binding);
  }
  ApplyTabOrder();

  const RECT frame = FrameFor(client);
  RECT now{};
  ::GetWindowRect(window_, &now);
  if (!::EqualRect(&frame, &now)) {
    ::SetWindowPos(window_, nullptr, frame.left, frame.top, frame.right - frame.left,
                   frame.bottom - frame.top, SWP_NOZORDER);
  }
  ::ShowWindow(window_, SW_SHOW);
  ::UpdateWindow(window_);
  if (HWND first = FirstTabStop()) ::SetFocus(first);
}

RECT Win32FormView::Impl::FrameFor(SIZE client) {
  RECT frame{0, 0, client.cx, client.cy};
  ::AdjustWindowRectEx(&frame, kFormStyle, FALSE, kFormExStyle);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  RECT work{};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const int left = static_cast<int>(work.left) +
                   std::max(0, static_cast<int>(work.right - work.left) - width) / 2;
  const int top = static_cast<int>(work.top) +
                  std::max(0, static_cast<int>(work.bottom - work.top) - height) / 2;
  return RECT{left, top, left + width, top + height};
}

int Win32FormView::Impl::Run() {
  MSG message{};
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (window_ != nullptr && ::IsDialogMessageW(window_, &message)) continue;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}

HWND Win32FormView::Impl::WindowOf(const forms::Control& control) const {
  for (const auto& binding : bindings_) {
    if (binding.control == &control) return binding.window;
  }
  return nullptr;
}

void Win32FormView::Impl::RegisterClassOnce() {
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

HWND Win32FormView::Impl::CreateControl(Binding& binding) {
  forms::Control& control = *binding.control;
  const wchar_t* className = nullptr;
  ::DWORD style = WS_CHILD | WS_VISIBLE | (control.Enabled() ? 0 : WS_DISABLED);
  ::DWORD exStyle = 0;
  std::u16string text = control.Caption();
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
      text = static_cast<const forms::TextBox&>(control).Text();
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
      // What DragAcceptFiles would register, given with the window.
      if (box.OLEDropAllowed()) exStyle |= WS_EX_ACCEPTFILES;
      text.clear();  // its edit part's text is mirrored with the list
      break;
    }
    case forms::ControlKind::Line:
      return nullptr;  // drawn by the form itself
  }
  binding.placed = PlaceOf(binding);
  const forms::PixelBox& box = binding.placed;
  const std::wstring wide = ToWide(text);
  HWND window = ::CreateWindowExW(exStyle, className, wide.c_str(), style, box.left, box.top,
                                  box.right - box.left, box.bottom - box.top, window_,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(binding.id)),
                                  ::GetModuleHandleW(nullptr), nullptr);
  if (window == nullptr) return nullptr;
  if (font_ != nullptr) ::SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  if (control.Kind() == forms::ControlKind::ComboBox) {
    ::SetWindowSubclass(window, &Impl::DropProc, kDropSubclassId,
                        reinterpret_cast<DWORD_PTR>(&control));
  }
  return window;
}

void Win32FormView::Impl::ApplyFont() {
  fontName_ = form_.FontName();
  fontSize_ = form_.FontSize();
  fontCharset_ = form_.FontCharset();
  textSizes_.clear();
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

// Roles the model may have been given after the window was made: default button, drops. Only
// a role that changed is written.
void Win32FormView::Impl::ApplyRoles(const Binding& binding) {
  if (binding.window == nullptr) return;
  if (binding.control->Kind() == forms::ControlKind::Button) {
    const auto& button = static_cast<const forms::Button&>(*binding.control);
    const LONG_PTR wanted = button.Default() ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    if ((::GetWindowLongPtrW(binding.window, GWL_STYLE) & BS_TYPEMASK) != wanted) {
      ::SendMessageW(binding.window, BM_SETSTYLE, static_cast<WPARAM>(wanted), TRUE);
    }
  } else if (binding.control->IsComboBox()) {
    const auto& box = static_cast<const forms::ComboBox&>(*binding.control);
    const bool accepts =
        (::GetWindowLongPtrW(binding.window, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) != 0;
    if (accepts != box.OLEDropAllowed()) AcceptDroppedFiles(binding.window, box.OLEDropAllowed());
  }
}

void Win32FormView::Impl::NextControl(WPARAM which, bool isWindow) {
  HWND target = isWindow ? reinterpret_cast<HWND>(which)
                         : ::GetNextDlgTabItem(window_, ::GetFocus(), which != 0 ? TRUE : FALSE);
  if (target != nullptr) ::SetFocus(target);
}

Win32FormView::Impl::Binding* Win32FormView::Impl::BindingOf(int id) {
  const int index = id - kFirstControlId;
  if (index < 0 || index >= static_cast<int>(bindings_.size())) return nullptr;
  return &bindings_[static_cast<size_t>(index)];
}

void Win32FormView::Impl::PaintLines() {
  PAINTSTRUCT paint{};
  HDC dc = ::BeginPaint(window_, &paint);
  for (const auto& binding : bindings_) {
    if (binding.control->Kind() != forms::ControlKind::Line) continue;
    const auto& line = static_cast<const forms::Line&>(*binding.control);
    HPEN pen = ::CreatePen(PS_SOLID, 1, ColorOf(line.BorderColor()));
    HGDIOBJ old = ::SelectObject(dc, pen);
    const int right = binding.move.right;
    ::MoveToEx(dc, Pixels(line.X1()) + right, Pixels(line.Y1()), nullptr);
    ::LineTo(dc, Pixels(line.X2()) + right, Pixels(line.Y2()));
    ::SelectObject(dc, old);
    ::DeleteObject(pen);
  }
  ::EndPaint(window_, &paint);
}

LRESULT CALLBACK Win32FormView::Impl::WindowProc(HWND window, UINT message, WPARAM wParam,
                                                 LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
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
    case WM_NEXTDLGCTL:
      // What IsDialogMessage sends for a label's access key (the label, then the control after
      // it): only a dialog's own window procedure would answer it.
      self->NextControl(wParam, LOWORD(lParam) != 0);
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
