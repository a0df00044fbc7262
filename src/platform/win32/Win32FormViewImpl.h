// The Win32 view's inner workings, shared by its files: the window and the places of its
// controls (Win32FormView.cpp), the mirroring between the model and the controls
// (Win32FormViewSync.cpp), and the names that screen readers hear (Win32Accessible.cpp).
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/forms/FitTexts.h"
#include "platform/forms/forms.h"
#include "platform/win32/Win32FormView.h"

// These build on the types of windows.h.
#include <commctrl.h>
#include <oleacc.h>
#include <shellapi.h>

namespace velmora::platform::win32 {

inline constexpr wchar_t kWindowClass[] = L"VelmoraForm";
inline constexpr int kFirstControlId = 1000;
inline constexpr ::DWORD kFormStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
inline constexpr ::DWORD kFormExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
inline constexpr int kDropDownExtraPixels = 200;  // a combo box's height includes its open list
inline constexpr UINT_PTR kDropSubclassId = 1;
inline constexpr UINT_PTR kAccessibleSubclassId = 2;

// The annotation service and the two properties that the view sets (oleacc.h declares them as
// data of oleacc.dll, which an import library cannot hand out).
inline constexpr CLSID kClsidAccPropServices = {
    0xb5f8350b, 0x0548, 0x48b1, {0xa6, 0xee, 0x88, 0xbd, 0x00, 0xb4, 0xa5, 0xe7}};
inline constexpr IID kIidAccPropServices = {
    0x6e26e776, 0x04f0, 0x495d, {0x80, 0xe4, 0x33, 0x30, 0x35, 0x2e, 0x31, 0x69}};
inline constexpr MSAAPROPID kPropName = {
    0x608d3df8, 0x8128, 0x4aa7, {0xa4, 0x28, 0xf5, 0x5e, 0x49, 0x26, 0x72, 0x91}};
inline constexpr MSAAPROPID kPropDescription = {
    0x4d48dfe4, 0xbd3f, 0x491f, {0xa6, 0x48, 0x49, 0x2d, 0x6f, 0x20, 0xc5, 0x88}};

// A window's text, and a colour of the model (a system colour reference or RGB) as Windows
// draws it.
std::wstring WindowText(HWND window);
COLORREF ColorOf(uint32_t color);

// What a screen reader is to say for a control; empty texts leave the system's own.
struct AccessibleText {
  std::wstring name;
  std::wstring description;
};

// The system's accessible object of a control with the model's name and description, for a
// system that cannot annotate the standard object (Wine); takes over the standard object.
IAccessible* NamedAccessibleOf(IAccessible* standard, AccessibleText text);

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
    forms::FitMove move;     // how far the texts of the font at hand move the control
    forms::PixelBox placed;  // where the window is, its open list included
  };

  Impl(forms::Form& form, std::function<void()> closeHandler, float twipsPerPixel);

  ~Impl();

  void Create();

  void Show();

  int Run();

  HWND window() const { return window_; }

  HWND WindowOf(const forms::Control& control) const;

 private:
  static void RegisterClassOnce();

  int Pixels(float twips) const { return static_cast<int>(twips / twipsPerPixel_ + 0.5f); }

  // The control's window, at its place, with its text, state and font.
  HWND CreateControl(Binding& binding);

  // The form's window for that client size, centred on the work area.
  static RECT FrameFor(SIZE client);

  void ApplyFont();

  // Where the control goes in pixels, a combo box's open list included.
  forms::PixelBox PlaceOf(const Binding& binding) const;

  void Place(Binding& binding);

  void ResetComboBoxes();

  // A caption's size in pixels in the form's font: labels without a size take their text's.
  SIZE TextSize(const std::u16string& caption) const;

  // The design place of a control in pixels, and the place its text needs in the form's font.
  forms::PixelBox DesignBox(const Binding& binding) const;
  forms::PixelBox NeededBox(const Binding& binding) const;

  // Moves the controls that the texts need room for (forms::FitTexts); the client size that
  // holds them all.
  SIZE FitTexts();

  // Roles the model may have been given after the window was made: default button, drops.
  static void ApplyRoles(const Binding& binding);

  // Native tab order is the z-order: the controls of the tab order first, by their index; with
  // unmade, the ones whose windows are still to be made too.
  std::vector<Binding*> TabOrder(bool unmade);

  void ApplyTabOrder();

  HWND FirstTabStop();
  // WM_NEXTDLGCTL as a dialog answers it: the given window, or the next (or previous) tab stop.
  void NextControl(WPARAM which, bool isWindow);

  // Model to view. Texts and lists are written only where they differ, so that mirroring the
  // user's own typing leaves the caret where it is.
  void Mirror(Binding& binding);

  // Screen readers name a control by the model's name and description: through the system's
  // annotation of the standard accessible object where it offers one (Windows), else by
  // answering WM_GETOBJECT with the standard object wrapped (Wine). The system's own defaults
  // (an edit box named after the label before it, the label's access key as its shortcut) stay
  // in agreement, since labels come before their controls in the window order.
  void PrepareAccessible(Binding& binding);

  void ApplyAccessible(Binding& binding);

  // Without the annotation service (or where it refuses) the control's subclass serves the text.
  void Annotate(HWND window, const MSAAPROPID& property, const std::wstring& text);

  void ClearAnnotations(const Binding& binding);

  bool ServesAccessibleText() const { return annotations_ == nullptr || annotationFailed_; }

  static LRESULT CALLBACK AccessibleProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR, DWORD_PTR data);

  // The view whose form holds a control's window (or its edit part).
  static const Impl* OwnerOf(HWND window);

  static void SetTextIfDifferent(HWND window, const std::u16string& text);

  // DragAcceptFiles, from shell32 loaded at its first use.
  static void AcceptDroppedFiles(HWND window, bool accept);

  static void MirrorComboBox(Binding& binding, forms::ComboBox& box);

  // View to model.
  void OnCommand(int id, int code);

  // Enter presses the default button, Esc the cancel button.
  void PressDialogButton(bool isDefault);

  Binding* BindingOf(int id);

  void PaintLines();

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  // Files dropped onto a combo box that accepts drops arrive as the file-list format.
  static LRESULT CALLBACK DropProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                   UINT_PTR, DWORD_PTR data);

  forms::Form& form_;

  std::function<void()> closeHandler_;

  float twipsPerPixel_;

  HWND window_ = nullptr;

  HFONT font_ = nullptr;

  // The form's font as font_ was made from it.
  std::u16string fontName_;
  float fontSize_ = 0;
  int16_t fontCharset_ = 0;

  // The captions measured in font_, and their sizes.
  mutable std::vector<std::pair<std::u16string, SIZE>> textSizes_;

  // The tab order the windows are in (their order of making, or the last reordering).
  std::vector<Binding*> tabOrder_;

  std::vector<Binding> bindings_;

  bool mirroring_ = false;

  bool comInitialized_ = false;

  IAccPropServices* annotations_ = nullptr;

  bool annotationFailed_ = false;
};

}  // namespace velmora::platform::win32
