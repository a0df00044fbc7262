// The names that screen readers hear for the Win32 view's controls: the model's accessible name
// and description, through the system's annotation of the standard object, or where that is
// refused (Wine) through an accessible object of our own that wraps the standard one.
#include <windows.h>

#include <string>
#include <string_view>

#include "platform/win32/WideText.h"
#include "platform/win32/Win32FormViewImpl.h"

namespace velmora::platform::win32 {

namespace {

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

IAccessible* NamedAccessibleOf(IAccessible* standard, AccessibleText text) {
  return new NamedAccessible(standard, std::move(text));
}

// Screen readers name a control by the model's name and description: through the system's
// annotation of the standard accessible object where it offers one (Windows), else by
// answering WM_GETOBJECT with the standard object wrapped (Wine). The system's own defaults
// (an edit box named after the label before it, the label's access key as its shortcut) stay
// in agreement, since labels come before their controls in the window order.
void Win32FormView::Impl::PrepareAccessible(Binding& binding) {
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

void Win32FormView::Impl::ApplyAccessible(Binding& binding) {
  AccessibleText text{ToWide(binding.control->AccessibleName()),
                      ToWide(binding.control->AccessibleDescription())};
  if (text.name == binding.accessible.name && text.description == binding.accessible.description) {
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
void Win32FormView::Impl::Annotate(HWND window, const MSAAPROPID& property,
                                   const std::wstring& text) {
  if (annotations_ == nullptr) return;
  const HRESULT result =
      text.empty() ? annotations_->ClearHwndProps(window, OBJID_CLIENT, CHILDID_SELF, &property, 1)
                   : annotations_->SetHwndPropStr(window, OBJID_CLIENT, CHILDID_SELF, property,
                                                  text.c_str());
  if (FAILED(result)) annotationFailed_ = true;
}

void Win32FormView::Impl::ClearAnnotations(const Binding& binding) {
  if (annotations_ == nullptr || annotationFailed_) return;
  const MSAAPROPID properties[] = {kPropName, kPropDescription};
  for (HWND window : binding.namedWindows) {
    annotations_->ClearHwndProps(window, OBJID_CLIENT, CHILDID_SELF, properties, 2);
  }
}

LRESULT CALLBACK Win32FormView::Impl::AccessibleProc(HWND window, UINT message, WPARAM wParam,
                                                     LPARAM lParam, UINT_PTR, DWORD_PTR data) {
  if (message == WM_GETOBJECT && static_cast<LONG>(lParam) == OBJID_CLIENT) {
    const auto* text = reinterpret_cast<const AccessibleText*>(data);
    const Impl* self = OwnerOf(window);
    if (self != nullptr && self->ServesAccessibleText() &&
        (!text->name.empty() || !text->description.empty())) {
      IAccessible* standard = nullptr;
      if (SUCCEEDED(::CreateStdAccessibleObject(window, OBJID_CLIENT, __uuidof(IAccessible),
                                                reinterpret_cast<void**>(&standard)))) {
        IAccessible* named = NamedAccessibleOf(standard, *text);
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
const Win32FormView::Impl* Win32FormView::Impl::OwnerOf(HWND window) {
  for (HWND at = window; at != nullptr; at = ::GetParent(at)) {
    wchar_t name[32] = {};
    if (::GetClassNameW(at, name, 32) > 0 && std::wstring_view(name) == kWindowClass) {
      return reinterpret_cast<const Impl*>(::GetWindowLongPtrW(at, GWLP_USERDATA));
    }
  }
  return nullptr;
}

}  // namespace velmora::platform::win32
