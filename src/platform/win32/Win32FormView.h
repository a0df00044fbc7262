// The Win32 view of a forms::Form: native controls at the model's twips places, model changes
// mirrored into them, the user's actions (typing, picks, clicks, Enter, Esc, dropped files) fed
// back into the model, which raises the events.
#pragma once

#include <functional>
#include <memory>

#include "platform/Types.h"
#include "platform/forms/forms.h"

namespace velmora::platform::win32 {

class Win32FormView {
 public:
  // Creates the window (hidden) and a native control for every control of the form, and sets
  // the form's hWnd. closeHandler runs for the close box (or Alt+F4); without one the window
  // is destroyed and Run returns.
  explicit Win32FormView(forms::Form& form, std::function<void()> closeHandler = {});
  ~Win32FormView();
  Win32FormView(const Win32FormView&) = delete;
  Win32FormView& operator=(const Win32FormView&) = delete;

  WindowHandle window() const;
  // The native window of a control of the form; 0 for a control it does not hold (or a line).
  WindowHandle WindowOf(const forms::Control& control) const;
  float TwipsPerPixel() const { return twipsPerPixel_; }

  // Applies the form's caption, size, font, places and tab order, centres the window on the
  // screen, shows it and gives the focus to the first control of the tab order.
  void Show();
  // Runs the message loop until the window is destroyed or the process ends.
  int Run();

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
  float twipsPerPixel_;
};

}  // namespace velmora::platform::win32
