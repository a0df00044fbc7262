// The Qt view of a forms::Form: draws its controls as widgets at their twips places, mirrors
// every model change into them and feeds the user's actions back into the model.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/forms/forms.h"

class QDialog;
class QObject;
class QWidget;

namespace velmora::platform::qt {

class FormView {
 public:
  // closeHandler runs when the user closes the window with its close box (or Alt+F4).
  explicit FormView(forms::Form& form, std::function<void()> closeHandler = {});
  ~FormView();
  FormView(const FormView&) = delete;
  FormView& operator=(const FormView&) = delete;

  QDialog* window() const;
  // The widget that shows a control of the form; null for a control the form does not hold.
  QWidget* WidgetOf(const forms::Control& control) const;
  // The width of one pixel in twips used for the layout.
  double TwipsPerPixel() const { return twipsPerPixel_; }

  // Reads the form's caption, size and tab order again, centres the dialog on its screen, shows
  // it and gives the focus to the first control of the tab order.
  void Show();

  // Runs work that the first frame does not need once that frame is on the screen: one piece
  // per turn of the event loop, in the order given. Work given later runs at the next turn.
  void AfterFirstPaint(std::function<void()> work);

  class Binding;

 private:
  class PaintWatcher;
  struct FontKey {
    std::u16string name;
    float size;
    int16_t charset;
    bool operator==(const FontKey&) const = default;
  };

  void ApplyForm();
  void ApplyTabOrder();
  void Layout();
  void FirstPainted();
  void RunLater();

  forms::Form& form_;
  double twipsPerPixel_;
  std::unique_ptr<QDialog> window_;
  std::vector<std::unique_ptr<Binding>> bindings_;
  std::optional<FontKey> appliedFont_;
  int grownWidth_ = 0;  // pixels the layout added to the form's size for wider texts
  int grownHeight_ = 0;
  std::unique_ptr<PaintWatcher> paintWatcher_;
  bool painted_ = false;
  std::deque<std::function<void()>> later_;
};

}  // namespace velmora::platform::qt
