// The Win32 view of a forms::Form: native controls at the model's twips places, model changes
// mirrored into them, the user's actions fed back into the model.
#include "platform/win32/Win32FormView.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/WideText.h"
#include "platform/win32/Win32FileDialogs.h"
#include "platform/win32/Win32Shell.h"

// These build on the types of windows.h.
#include <commctrl.h>
#include <oleacc.h>
#include <shellapi.h>

namespace velmora::platform::win32 {

namespace {

constexpr wchar_t kWindowClass[] = L"VelmoraForm";
constexpr int kFirstControlId = 1000;
constexpr int kDropDownExtraPixels = 200;  // a combo box's height includes its open list
constexpr UINT_PTR kDropSubclassId = 1;
constexpr UINT_PTR kAccessibleSubclassId = 2;

// The annotation service and the two properties that the view sets (oleacc.h declares them as
// data of oleacc.dll, which an import library cannot hand out).
constexpr CLSID kClsidAccPropServices = {
    0xb5f8350b, 0x0548, 0x48b1, {0xa6, 0xee, 0x88, 0xbd, 0x00, 0xb4, 0xa5, 0xe7}};
constexpr IID kIidAccPropServices = {
    0x6e26e776, 0x04f0, 0x495d, {0x80, 0xe4, 0x33, 0x30, 0x35, 0x2e, 0x31, 0x69}};
constexpr MSAAPROPID kPropName = {
    0x608d3df8, 0x8128, 0x4aa7, {0xa4, 0x28, 0xf5, 0x5e, 0x49, 0x26, 0x72, 0x91}};
constexpr MSAAPROPID kPropDescription = {
    0x4d48dfe4, 0xbd3f, 0x491f, {0xa6, 0x48, 0x49, 0x2d, 0x6f, 0x20, 0xc5, 0x88}};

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

// What a screen reader is to say for a control; empty texts leave the system's own.
struct AccessibleText {
  std::wstring name;
  std::wstring description;
};

BSTR CopyOrNull(const std::wstring& text) {
  return text.empty() ? nullptr : ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

// The system's accessible object of a control with the model's name and description, for a
// system that cannot annotate the standard object (Wine). Everything else is the standard
// object's.
class NamedAccessible final : public IAccessible {
 public:
  NamedAccessible(IAccessible* standard, AccessibleText text)
      : standard_(standard), text_(std::move(text)) {}
  NamedAccessible(const NamedAccessible&) = delete;
  NamedAccessible& operator=(const NamedAccessible&) = delete;

  // IUnknown. The standard object's other interfaces (its window, its children's enumeration)
  // come from it.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (::IsEqualIID(riid, IID_IUnknown) || ::IsEqualIID(riid, IID_IDispatch) ||
        ::IsEqualIID(riid, __uuidof(IAccessible))) {
      *object = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    return standard_->QueryInterface(riid, object);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ::InterlockedIncrement(&references_); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = ::InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  // IDispatch.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    return standard_->GetTypeInfoCount(count);
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
    return standard_->GetTypeInfo(index, locale, info);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID locale,
                                          DISPID* ids) override {
    return standard_->GetIDsOfNames(riid, names, count, locale, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID locale, WORD flags,
                                   DISPPARAMS* parameters, VARIANT* result, EXCEPINFO* exception,
                                   UINT* argumentError) override {
    return standard_->Invoke(id, riid, locale, flags, parameters, result, exception, argumentError);
  }

  // IAccessible: the name and description of the control itself are the model's.
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    if (IsSelf(child) && !text_.name.empty()) return Copy(text_.name, name);
    return standard_->get_accName(child, name);
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override {
    if (IsSelf(child) && !text_.description.empty()) return Copy(text_.description, description);
    return standard_->get_accDescription(child, description);
  }
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    return standard_->get_accParent(parent);
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
    return standard_->get_accChildCount(count);
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** dispatch) override {
    return standard_->get_accChild(child, dispatch);
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    return standard_->get_accValue(child, value);
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    return standard_->get_accRole(child, role);
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    return standard_->get_accState(child, state);
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
    return standard_->get_accHelp(child, help);
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override {
    return standard_->get_accHelpTopic(file, child, topic);
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
    return standard_->get_accKeyboardShortcut(child, shortcut);
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) override {
    return standard_->get_accFocus(child);
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) override {
    return standard_->get_accSelection(children);
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    return standard_->get_accDefaultAction(child, action);
  }
  HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override {
    return standard_->accSelect(flags, child);
  }
  HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                        VARIANT child) override {
    return standard_->accLocation(left, top, width, height, child);
  }
  HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override {
    return standard_->accNavigate(direction, start, end);
  }
  HRESULT STDMETHODCALLTYPE accHitTest(LONG left, LONG top, VARIANT* child) override {
    return standard_->accHitTest(left, top, child);
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    return standard_->accDoDefaultAction(child);
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override {
    return standard_->put_accName(child, name);
  }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
    return standard_->put_accValue(child, value);
  }

 private:
  ~NamedAccessible() { standard_->Release(); }

  static bool IsSelf(const VARIANT& child) {
    return child.vt == VT_I4 && child.lVal == CHILDID_SELF;
  }
  static HRESULT Copy(const std::wstring& text, BSTR* out) {
    if (out == nullptr) return E_POINTER;
    *out = CopyOrNull(text);
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
  }

  IAccessible* standard_;
  AccessibleText text_;
  LONG references_ = 1;
};

}  // namespace

class Win32FormView::Impl {
 public:
  struct Binding {
    forms::Control* control = nullptr;
    HWND window = nullptr;
    int id = 0;
    std::vector<std::u16string> listShown;  // a combo box's entries as the native list has them
    AccessibleText accessible;              // as the windows of the control were given it
    // Windows that show the control: the control's own and an editable combo box's edit part.
    std::vector<HWND> namedWindows;
  };

  Impl(forms::Form& form, std::function<void()> closeHandler, float twipsPerPixel)
      : form_(form), closeHandler_(std::move(closeHandler)), twipsPerPixel_(twipsPerPixel) {
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    comInitialized_ = SUCCEEDED(com);
    if (comInitialized_) {
      ::CoCreateInstance(kClsidAccPropServices, nullptr, CLSCTX_INPROC_SERVER, kIidAccPropServices,
                         reinterpret_cast<void**>(&annotations_));
    }
  }

  ~Impl() {
    for (auto& binding : bindings_) binding.control->SetViewListener({});
    for (const auto& binding : bindings_) ClearAnnotations(binding);
    if (window_ != nullptr) ::DestroyWindow(window_);
    if (font_ != nullptr) ::DeleteObject(font_);
    if (annotations_ != nullptr) annotations_->Release();
    if (comInitialized_) ::CoUninitialize();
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
    // The bindings stay where they are from here on: the windows keep pointers to theirs.
    for (auto& binding : bindings_) PrepareAccessible(binding);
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

  // Screen readers name a control by the model's name and description: through the system's
  // annotation of the standard accessible object where it offers one (Windows), else by
  // answering WM_GETOBJECT with the standard object wrapped (Wine). The system's own defaults
  // (an edit box named after the label before it, the label's access key as its shortcut) stay
  // in agreement, since labels come before their controls in the window order.
  void PrepareAccessible(Binding& binding) {
    if (binding.window == nullptr) return;
    binding.namedWindows.push_back(binding.window);
    if (binding.control->IsComboBox()) {
      COMBOBOXINFO info{};
      info.cbSize = sizeof(info);
      if (::GetComboBoxInfo(binding.window, &info) && info.hwndItem != nullptr &&
          info.hwndItem != binding.window) {
        binding.namedWindows.push_back(info.hwndItem);
      }
    }
    for (HWND window : binding.namedWindows) {
      ::SetWindowSubclass(window, &Impl::AccessibleProc, kAccessibleSubclassId,
                          reinterpret_cast<DWORD_PTR>(&binding.accessible));
    }
  }

  void ApplyAccessible(Binding& binding) {
    AccessibleText text{ToWide(binding.control->AccessibleName()),
                        ToWide(binding.control->AccessibleDescription())};
    if (text.name == binding.accessible.name &&
        text.description == binding.accessible.description) {
      return;
    }
    binding.accessible = std::move(text);
    for (HWND window : binding.namedWindows) {
      Annotate(window, kPropName, binding.accessible.name);
      Annotate(window, kPropDescription, binding.accessible.description);
      // A screen reader that already looked at the control asks again.
      if (::IsWindowVisible(window)) {
        ::NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, window, OBJID_CLIENT, CHILDID_SELF);
      }
    }
  }

  // Without the annotation service (or where it refuses) the control's subclass serves the text.
  void Annotate(HWND window, const MSAAPROPID& property, const std::wstring& text) {
    if (annotations_ == nullptr) return;
    const HRESULT result =
        text.empty()
            ? annotations_->ClearHwndProps(window, OBJID_CLIENT, CHILDID_SELF, &property, 1)
            : annotations_->SetHwndPropStr(window, OBJID_CLIENT, CHILDID_SELF, property,
                                           text.c_str());
    if (FAILED(result)) annotationFailed_ = true;
  }

  void ClearAnnotations(const Binding& binding) {
    if (annotations_ == nullptr || annotationFailed_) return;
    const MSAAPROPID properties[] = {kPropName, kPropDescription};
    for (HWND window : binding.namedWindows) {
      annotations_->ClearHwndProps(window, OBJID_CLIENT, CHILDID_SELF, properties, 2);
    }
  }

  bool ServesAccessibleText() const { return annotations_ == nullptr || annotationFailed_; }

  static LRESULT CALLBACK AccessibleProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR, DWORD_PTR data) {
    if (message == WM_GETOBJECT && static_cast<LONG>(lParam) == OBJID_CLIENT) {
      const auto* text = reinterpret_cast<const AccessibleText*>(data);
      const Impl* self = OwnerOf(window);
      if (self != nullptr && self->ServesAccessibleText() &&
          (!text->name.empty() || !text->description.empty())) {
        IAccessible* standard = nullptr;
        if (SUCCEEDED(::CreateStdAccessibleObject(window, OBJID_CLIENT, __uuidof(IAccessible),
                                                  reinterpret_cast<void**>(&standard)))) {
          auto* named = new NamedAccessible(standard, *text);
          const LRESULT result = ::LresultFromObject(__uuidof(IAccessible), wParam, named);
          named->Release();
          return result;
        }
      }
    }
    if (message == WM_NCDESTROY) {
      ::RemoveWindowSubclass(window, &Impl::AccessibleProc, kAccessibleSubclassId);
    }
    return ::DefSubclassProc(window, message, wParam, lParam);
  }

  // The view whose form holds a control's window (or its edit part).
  static const Impl* OwnerOf(HWND window) {
    for (HWND at = window; at != nullptr; at = ::GetParent(at)) {
      wchar_t name[32] = {};
      if (::GetClassNameW(at, name, 32) > 0 && std::wstring_view(name) == kWindowClass) {
        return reinterpret_cast<const Impl*>(::GetWindowLongPtrW(at, GWLP_USERDATA));
      }
    }
    return nullptr;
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
  bool comInitialized_ = false;
  IAccPropServices* annotations_ = nullptr;
  bool annotationFailed_ = false;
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
