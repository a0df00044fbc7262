// The Win32 view's places: each control at its twips place, moved where the texts of the form's
// font need more room than the design gives them (forms::FitTexts), the client size, and the
// window order that is the tab order.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/win32/WideText.h"
#include "platform/win32/Win32FormViewImpl.h"

namespace velmora::platform::win32 {

namespace {

// The room between a label's text and a control to its right, and between a check box's
// indicator and its caption.
constexpr float kLabelGapTwips = 60;
constexpr int kCheckTextGapPixels = 4;

}  // namespace

forms::PixelBox Win32FormView::Impl::PlaceOf(const Binding& binding) const {
  const forms::Control& control = *binding.control;
  forms::PixelBox box =
      control.Kind() == forms::ControlKind::Button ? DesignBox(binding) : NeededBox(binding);
  box.left += binding.move.right;
  box.right += binding.move.right;
  box.top += binding.move.down - binding.move.up;
  box.bottom += binding.move.down - binding.move.up;
  if (control.IsComboBox()) {
    // The height given to a combo box is that of its open list; it decides its closed height
    // from its font itself. The list's is the design's, so that a box whose closed height
    // differs from the design's by a pixel is not moved for it once it exists.
    const forms::PixelBox design = DesignBox(binding);
    box.bottom = box.top + (design.bottom - design.top) + kDropDownExtraPixels;
  }
  return box;
}

// Moves a control only where its place is no longer the one it was given.
void Win32FormView::Impl::Place(Binding& binding) {
  if (binding.window == nullptr) return;
  const forms::PixelBox box = PlaceOf(binding);
  if (box == binding.placed) return;
  ::MoveWindow(binding.window, box.left, box.top, box.right - box.left, box.bottom - box.top, TRUE);
  binding.placed = box;
}

// At the design's places, so that each combo box takes the height its (new) font gives it.
void Win32FormView::Impl::ResetComboBoxes() {
  for (auto& binding : bindings_) {
    if (binding.window == nullptr || !binding.control->IsComboBox()) continue;
    const forms::PixelBox design = DesignBox(binding);
    ::MoveWindow(binding.window, design.left, design.top, design.right - design.left,
                 design.bottom - design.top + kDropDownExtraPixels, FALSE);
    binding.placed = {design.left, design.top, design.right, design.bottom + kDropDownExtraPixels};
  }
}

// A caption's size in pixels in the form's font: labels without a size take their text's.
SIZE Win32FormView::Impl::TextSize(const std::u16string& caption) const {
  // Each caption is measured once per font: a device context is a round trip of its own.
  for (const auto& [measured, size] : textSizes_) {
    if (measured == caption) return size;
  }
  const std::wstring text = ToWide(caption);
  RECT bounds{0, 0, 0, 0};
  HDC dc = ::GetDC(window_);  // the screen's before the form exists: the same measure
  HGDIOBJ old = font_ != nullptr ? ::SelectObject(dc, font_) : nullptr;
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &bounds,
              DT_CALCRECT | DT_SINGLELINE | DT_LEFT);
  if (old != nullptr) ::SelectObject(dc, old);
  ::ReleaseDC(window_, dc);
  const SIZE size{bounds.right - bounds.left, bounds.bottom - bounds.top};
  textSizes_.emplace_back(caption, size);
  return size;
}

forms::PixelBox Win32FormView::Impl::DesignBox(const Binding& binding) const {
  const forms::Control& control = *binding.control;
  if (control.Kind() == forms::ControlKind::Line) {
    const auto& line = static_cast<const forms::Line&>(control);
    return {Pixels(std::min(line.X1(), line.X2())), Pixels(std::min(line.Y1(), line.Y2())),
            Pixels(std::max(line.X1(), line.X2())) + 1, Pixels(std::max(line.Y1(), line.Y2())) + 1};
  }
  const int left = Pixels(static_cast<float>(control.Left()));
  const int top = Pixels(static_cast<float>(control.Top()));
  return {left, top, left + Pixels(static_cast<float>(control.Width())),
          top + Pixels(static_cast<float>(control.Height()))};
}

forms::PixelBox Win32FormView::Impl::NeededBox(const Binding& binding) const {
  const forms::Control& control = *binding.control;
  forms::PixelBox box = DesignBox(binding);
  if (control.Kind() == forms::ControlKind::Label) {
    // A label without a size takes its text's.
    const SIZE text = TextSize(control.Caption());
    if (box.right == box.left) box.right = box.left + text.cx;
    if (box.bottom == box.top) box.bottom = box.top + text.cy;
  } else if (control.IsComboBox() && binding.window != nullptr) {
    // Its closed height follows its font: a taller one grows around the design's centre.
    RECT shown{};
    ::GetWindowRect(binding.window, &shown);
    const int height = static_cast<int>(shown.bottom - shown.top);
    if (height > box.bottom - box.top) {
      const int centre = (box.top + box.bottom) / 2;
      box.top = centre - height / 2;
      box.bottom = box.top + height;
    }
  } else if (control.Kind() == forms::ControlKind::CheckBox) {
    // The indicator and the caption side by side; a lower place grows around its centre.
    const SIZE text = TextSize(control.Caption());
    const int width = ::GetSystemMetrics(SM_CXMENUCHECK) + kCheckTextGapPixels + text.cx;
    box.right = std::max(box.right, box.left + width);
    const int height = std::max<int>(text.cy, ::GetSystemMetrics(SM_CYMENUCHECK));
    if (box.bottom - box.top < height) {
      const int centre = (box.top + box.bottom) / 2;
      box.top = centre - height / 2;
      box.bottom = box.top + height;
    }
  }
  return box;
}

// Before the controls are made (or where one could not be), a combo box counts with its design
// height.
SIZE Win32FormView::Impl::FitTexts() {
  std::vector<forms::FitItem> items;
  for (auto& binding : bindings_) {
    binding.move = {};
    const forms::ControlKind kind = binding.control->Kind();
    const bool label = kind == forms::ControlKind::Label;
    const bool line = kind == forms::ControlKind::Line;
    const forms::PixelBox needed = NeededBox(binding);
    items.push_back({needed, label || line ? needed : DesignBox(binding), label});
  }
  const int width = Pixels(form_.ScaleWidth());
  const int height = Pixels(form_.ScaleHeight());
  const forms::FitResult fit = forms::FitTexts(items, width, height, Pixels(kLabelGapTwips));
  for (size_t i = 0; i < bindings_.size(); ++i) bindings_[i].move = fit.moves[i];
  return SIZE{fit.width, fit.height};
}

// Native tab order is the z-order: the controls of the tab order first, by their index. With
// made, the controls that are not yet made too.
std::vector<Win32FormView::Impl::Binding*> Win32FormView::Impl::TabOrder(bool unmade) {
  std::vector<Binding*> order;
  for (auto& binding : bindings_) {
    const bool shown =
        unmade ? binding.control->Kind() != forms::ControlKind::Line : binding.window != nullptr;
    if (shown && binding.control->TabIndex() >= 0) order.push_back(&binding);
  }
  std::stable_sort(order.begin(), order.end(), [](const Binding* a, const Binding* b) {
    return a->control->TabIndex() < b->control->TabIndex();
  });
  return order;
}

// The controls were made in the tab order; a tab index changed since reorders them.
void Win32FormView::Impl::ApplyTabOrder() {
  std::vector<Binding*> order = TabOrder(false);
  std::vector<Binding*> made;
  for (Binding* binding : tabOrder_) {
    if (binding->window != nullptr) made.push_back(binding);
  }
  if (order == made) return;
  HWND previous = HWND_TOP;
  for (const Binding* binding : order) {
    ::SetWindowPos(binding->window, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    previous = binding->window;
  }
  tabOrder_ = std::move(order);
}

HWND Win32FormView::Impl::FirstTabStop() {
  for (const Binding* binding : TabOrder(false)) {
    if (binding->control->Kind() != forms::ControlKind::Label && binding->control->Enabled()) {
      return binding->window;
    }
  }
  return nullptr;
}

}  // namespace velmora::platform::win32
