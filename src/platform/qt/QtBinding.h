// The bindings between the forms model's controls and their Qt widgets: the base class, and the
// helpers that the bindings of every kind of control share.
#pragma once

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QString>
#include <QWidget>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/forms/forms.h"
#include "platform/qt/QtFormView.h"
#include "platform/qt/QtSupport.h"

class QAccessibleInterface;
class QMimeData;
class QObject;

namespace velmora::platform::qt {

// Each control gets a widget and a binding: the binding copies the model into the widget
// whenever the model reports a change, and turns the widget's user signals into the model's user
// actions (UserType, UserPick, UserClick, UserDrop, UserRemove).
class FormView::Binding {
 public:
  Binding(forms::Control& control, QWidget* widget, double twipsPerPixel)
      : control_(control), widget_(widget), twipsPerPixel_(twipsPerPixel) {}
  virtual ~Binding() = default;

  forms::Control& control() const { return control_; }
  QWidget* widget() const { return widget_; }

  // Cuts the binding off before the widgets go: a widget's last signals (focus leaving as the
  // window closes) must not reach the model any more.
  void Detach() {
    detached_ = true;
    DetachFromModel();
  }

  void Sync() {
    if (detached_) return;
    if (feeding_ > 0) return;  // Feed syncs once the action is done
    ++syncing_;
    SyncWidget();
    widget_->setEnabled(control_.Enabled());
    SyncAccessible();
    --syncing_;
  }

  // The model's accessible name and description onto the widgets that show the control; also
  // run when the caption of the label that names it changes.
  virtual void SyncAccessible() { SyncAccessibleText(widget_); }

  // For a label: the binding of the control its access key leads to (null for none).
  virtual void SetBuddy(Binding* /*buddy*/) {}

  // The place the control takes at its twips position, sized for its text in the font at hand
  // (a label as wide as its caption, a check box as wide as its caption needs); the view's
  // layout (FormView::Layout) moves it by Shift() pixels.
  virtual QRect NeededRect() const { return DesignRect(); }
  // The twips place in pixels, as the form designs it.
  QRect DesignRect() const {
    const int left = Px(control_.Left());
    const int top = Px(control_.Top());
    return QRect(left, top, Px(control_.Left() + control_.Width()) - left,
                 Px(control_.Top() + control_.Height()) - top);
  }
  QPoint Shift() const { return shift_; }
  void SetShift(QPoint pixels) {
    if (shift_ == pixels) return;
    shift_ = pixels;
    Sync();
  }

  // Runs a user action against the model, then mirrors the model once.
  template <class Action>
  void Feed(Action&& action) {
    if (detached_ || syncing_ > 0) return;  // gone, or a signal of our own update
    ++feeding_;
    struct Done {
      Binding& binding;
      ~Done() {
        if (--binding.feeding_ == 0) binding.Sync();
      }
    } done{*this};
    std::forward<Action>(action)();
  }

 protected:
  virtual void SyncWidget() = 0;

  // The design place moved by the layout's shift.
  QRect PixelRect() const { return DesignRect().translated(shift_); }
  int Px(double twips) const { return TwipsToPixels(twips, twipsPerPixel_); }

  virtual void DetachFromModel() { control_.SetViewListener({}); }

  bool Feeding() const { return feeding_ > 0; }
  // Runs an update of the widget whose signals are not the user's.
  template <class Update>
  void Quietly(Update&& update) {
    ++syncing_;
    std::forward<Update>(update)();
    --syncing_;
  }

  // Written only when they differ, since each write is an event for a screen reader.
  void SyncAccessibleText(QWidget* widget) const {
    const QString name = ToQString(control_.AccessibleName());
    const QString description = ToQString(control_.AccessibleDescription());
    if (widget->accessibleName() != name) widget->setAccessibleName(name);
    if (widget->accessibleDescription() != description) {
      widget->setAccessibleDescription(description);
    }
  }

 private:
  forms::Control& control_;
  QWidget* widget_;
  double twipsPerPixel_;
  QPoint shift_;
  int feeding_ = 0;
  int syncing_ = 0;
  bool detached_ = false;
};

// Alt with a key that would type: an access key reaches its control as a shortcut before any
// widget sees the key, so one that arrives here is no access key and types nothing (on Windows
// AltGr arrives as Ctrl+Alt and types as it should).
inline bool UnclaimedAltKey(const QKeyEvent& event) {
  const Qt::KeyboardModifiers modifiers = event.modifiers();
  return (modifiers & Qt::AltModifier) && !(modifiers & Qt::ControlModifier) &&
         !event.text().isEmpty() && event.text().front().isPrint();
}

// A line edit that tells an input method's commit and the end of editing apart from typing.
class ModelLineEdit : public QLineEdit {
 public:
  bool committing() const { return committing_ > 0; }
  bool finishing() const { return finishing_ > 0; }

 protected:
  void inputMethodEvent(QInputMethodEvent* event) override {
    ++committing_;
    QLineEdit::inputMethodEvent(event);
    --committing_;
  }
  void focusOutEvent(QFocusEvent* event) override {
    ++finishing_;
    QLineEdit::focusOutEvent(event);
    --finishing_;
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (UnclaimedAltKey(*event)) {
      event->ignore();
      return;
    }
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter) ++finishing_;
    QLineEdit::keyPressEvent(event);
    if (enter) --finishing_;
  }

 private:
  int committing_ = 0;
  int finishing_ = 0;
};

// The steps by which an input method's commit reaches the text: one character (code point) at a
// time, as a keyboard would type them, so that every character raises its own Change.
std::vector<std::u16string> CommitSteps(const std::u16string& before, const std::u16string& after);

// The caption with its access-key marks taken out: "&&" stands for "&", "&X" for X.
QString WithoutMnemonics(const QString& caption);

// The local files of dropped data, as paths with the system's separators.
std::vector<std::u16string> LocalFiles(const QMimeData* mime);

// Feeds an edit of the user into a text model: typing gives one step, an input method's commit
// one step per character.
template <class SetText>
void FeedEdit(const ModelLineEdit& edit, const std::u16string& before, const QString& now,
              SetText&& setText) {
  const std::u16string after = ToU16(now);
  if (!edit.committing()) {
    setText(after);
    return;
  }
  for (std::u16string& step : CommitSteps(before, after)) setText(std::move(step));
}

// Puts a text into a line edit without moving the user's cursor when the text is unchanged.
void SetEditText(QLineEdit& edit, const QString& text, const QString& before, int cursor);

// The binding of a control with its widget (a child of parent where it needs one at once).
std::unique_ptr<FormView::Binding> MakeBinding(forms::Control& control, QWidget* parent,
                                               double twipsPerPixel);
// A combo box's binding (QtComboBinding.cpp).
std::unique_ptr<FormView::Binding> MakeComboBoxBinding(forms::ComboBox& box, double twipsPerPixel);

bool TakesFocus(forms::ControlKind kind);

// Accessible interfaces of our own for the widgets whose Qt default says too little (a factory
// for QAccessible::installFactory); ComboBoxAccessibleFor is the combo boxes' part of it.
QAccessibleInterface* ViewAccessible(const QString& className, QObject* object);
QAccessibleInterface* ComboBoxAccessibleFor(QObject* object);

}  // namespace velmora::platform::qt
