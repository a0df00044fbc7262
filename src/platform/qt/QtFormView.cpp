// The Qt view of a forms::Form: the dialog window, a binding per control (QtBinding.h), the tab
// order and access keys, and the work that waits for the first frame.
#include "platform/qt/QtFormView.h"

#include <QAccessible>
#include <QCloseEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "platform/forms/FitTexts.h"
#include "platform/qt/QtBinding.h"
#include "platform/qt/QtSupport.h"

namespace velmora::platform::qt {

namespace {

// The room between a label's text and a control to its right.
constexpr double kLabelGapTwips = 60;

// Enter as QDialog takes it: Return or Enter without modifiers, keypad Enter with any.
bool IsEnter(const QKeyEvent& event) {
  const Qt::KeyboardModifiers modifiers = event.modifiers();
  return modifiers == Qt::NoModifier
             ? event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter
             : (modifiers & Qt::KeypadModifier) != 0 && event.key() == Qt::Key_Enter;
}

// The dialog window: Enter presses the default button, Esc the cancel button, the close box
// runs the close handler.
class DialogWindow : public QDialog {
 public:
  std::function<void()> cancelPressed;
  std::function<void()> closed;
  // The form's visible default button, or nullptr.
  std::function<QPushButton*()> defaultButton;

  DialogWindow()
      : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                             Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                             Qt::MSWindowsFixedSizeDialogHint) {
    setSizeGripEnabled(false);
  }

  void reject() override {
    if (cancelPressed) cancelPressed();
  }

 protected:
  void closeEvent(QCloseEvent* event) override {
    event->accept();
    if (closed) closed();
  }

  // Enter as QDialog takes it, with the default button taken from the form's few buttons rather
  // than from QDialog's search through every widget of the window (the combo boxes' views,
  // completers and scroll bars), about a quarter of Qt's time from the key to the click.
  void keyPressEvent(QKeyEvent* event) override {
    if (IsEnter(*event) && defaultButton) {
      if (QPushButton* button = defaultButton()) {
        if (button->isEnabled()) button->click();
        return;
      }
    }
    QDialog::keyPressEvent(event);
  }

  // Enter that no widget of the window took as its own before the press is the window's key:
  // the window has no shortcut on it (the access keys go with Alt), so Qt's search of its
  // shortcut map for the key is skipped.
  bool event(QEvent* event) override {
    if (event->type() == QEvent::ShortcutOverride && IsEnter(*static_cast<QKeyEvent*>(event))) {
      event->accept();
      return true;
    }
    return QDialog::event(event);
  }
};

}  // namespace

// Tells the view when the window's first paint has been handed to the window system.
class FormView::PaintWatcher : public QObject {
 public:
  explicit PaintWatcher(FormView& view) : view_(view) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && !view_.painted_) view_.FirstPainted();
    return false;
  }

 private:
  FormView& view_;
};

FormView::FormView(forms::Form& form, std::function<void()> closeHandler)
    : form_(form), twipsPerPixel_(qt::TwipsPerPixel()) {
  QAccessible::installFactory(&ViewAccessible);  // once: a factory installed twice is kept once
  auto window = std::make_unique<DialogWindow>();
  DialogWindow* dialog = window.get();
  dialog->closed = std::move(closeHandler);
  dialog->cancelPressed = [this] {
    for (const auto& binding : bindings_) {
      if (binding->control().Kind() != forms::ControlKind::Button) continue;
      auto& button = static_cast<forms::Button&>(binding->control());
      if (button.Cancel() && binding->widget()->isEnabled()) {
        binding->Feed([&button] { button.UserClick(); });
        return;
      }
    }
  };
  dialog->defaultButton = [this]() -> QPushButton* {
    for (const auto& binding : bindings_) {
      if (binding->control().Kind() != forms::ControlKind::Button) continue;
      auto* button = static_cast<QPushButton*>(binding->widget());
      if (button->isDefault() && button->isVisible()) return button;
    }
    return nullptr;
  };
  window_ = std::move(window);
  paintWatcher_ = std::make_unique<PaintWatcher>(*this);
  window_->installEventFilter(paintWatcher_.get());

  for (forms::Control* control : form_.Controls()) {
    std::unique_ptr<Binding> binding = MakeBinding(*control, window_.get(), twipsPerPixel_);
    if (!binding) continue;
    binding->widget()->setParent(window_.get());
    Binding* raw = binding.get();
    control->SetViewListener([raw] { raw->Sync(); });
    bindings_.push_back(std::move(binding));
  }
  ApplyForm();
  for (const auto& binding : bindings_) binding->Sync();
  ApplyTabOrder();
  Layout();
  form_.SetHWnd(HandleOfWidget(window_.get()));
}

FormView::~FormView() {
  later_.clear();
  for (const auto& binding : bindings_) binding->Detach();
  auto* dialog = static_cast<DialogWindow*>(window_.get());
  dialog->closed = nullptr;
  dialog->cancelPressed = nullptr;
  dialog->defaultButton = nullptr;
  window_.reset();
}

void FormView::AfterFirstPaint(std::function<void()> work) {
  later_.push_back(std::move(work));
  if (painted_ && later_.size() == 1) RunLater();
}

// The paint event is seen before the window paints itself; the frame reaches the window system
// when that event is done, so the work waits for the next turn of the event loop.
void FormView::FirstPainted() {
  painted_ = true;
  if (!later_.empty()) RunLater();
}

void FormView::RunLater() {
  QTimer::singleShot(0, window_.get(), [this] {
    if (later_.empty()) return;
    std::function<void()> work = std::move(later_.front());
    later_.pop_front();
    work();
    if (!later_.empty()) RunLater();
  });
}

QDialog* FormView::window() const {
  return window_.get();
}

QWidget* FormView::WidgetOf(const forms::Control& control) const {
  for (const auto& binding : bindings_) {
    if (&binding->control() == &control) return binding->widget();
  }
  return nullptr;
}

void FormView::ApplyForm() {
  window_->setWindowTitle(ToQString(form_.Caption()));
  // Looking the family up again is only worth it when the form's font changed.
  const FontKey font{form_.FontName(), form_.FontSize(), form_.FontCharset()};
  if (!appliedFont_ || *appliedFont_ != font) {
    window_->setFont(DialogFont(font.name, font.size, font.charset));
    appliedFont_ = font;
  }
  window_->setFixedSize(TwipsToPixels(form_.ScaleWidth(), twipsPerPixel_) + grownWidth_,
                        TwipsToPixels(form_.ScaleHeight(), twipsPerPixel_) + grownHeight_);
}

// The twips places are the design; the texts take the room the font at hand needs
// (forms::FitTexts moves the controls and says how large the dialog grows).
void FormView::Layout() {
  std::vector<Binding*> laid;
  std::vector<forms::FitItem> items;
  const auto box = [](const QRect& r) {
    return forms::PixelBox{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
  };
  for (const auto& binding : bindings_) {
    const forms::ControlKind kind = binding->control().Kind();
    const bool label = kind == forms::ControlKind::Label;
    const bool line = kind == forms::ControlKind::Line;
    if (!line && !binding->widget()->isVisibleTo(window_.get())) continue;
    const QRect needed = binding->NeededRect();
    items.push_back({box(needed), box(label || line ? needed : binding->DesignRect()), label});
    laid.push_back(binding.get());
  }
  const int width = TwipsToPixels(form_.ScaleWidth(), twipsPerPixel_);
  const int height = TwipsToPixels(form_.ScaleHeight(), twipsPerPixel_);
  const forms::FitResult fit =
      forms::FitTexts(items, width, height, TwipsToPixels(kLabelGapTwips, twipsPerPixel_));
  for (size_t i = 0; i < laid.size(); ++i) {
    laid[i]->SetShift(QPoint(fit.moves[i].right, fit.moves[i].down - fit.moves[i].up));
  }
  grownWidth_ = fit.width - width;
  grownHeight_ = fit.height - height;
  window_->setFixedSize(fit.width, fit.height);
}

// Chains the widgets by TabIndex and gives every label the control it leads to (the model's
// Form::LabelOf) as its buddy, the box its access key moves to.
void FormView::ApplyTabOrder() {
  std::vector<Binding*> ordered;
  for (const auto& binding : bindings_) {
    if (binding->control().TabIndex() >= 0) ordered.push_back(binding.get());
  }
  std::stable_sort(ordered.begin(), ordered.end(), [](const Binding* a, const Binding* b) {
    return a->control().TabIndex() < b->control().TabIndex();
  });
  QWidget* previous = nullptr;
  for (Binding* binding : ordered) {
    if (!TakesFocus(binding->control().Kind())) continue;
    if (previous) QWidget::setTabOrder(previous, binding->widget());
    previous = binding->widget();
  }
  for (const auto& label : bindings_) {
    if (label->control().Kind() != forms::ControlKind::Label) continue;
    Binding* buddy = nullptr;
    for (const auto& binding : bindings_) {
      if (form_.LabelOf(binding->control()) == &label->control()) buddy = binding.get();
    }
    label->SetBuddy(buddy);
  }
}

void FormView::Show() {
  ApplyForm();
  ApplyTabOrder();
  Layout();
  const QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
  if (screen) {
    const QRect area = screen->availableGeometry();
    window_->move(area.center() - QPoint(window_->width() / 2, window_->height() / 2));
  }
  window_->show();
  // Without a window manager nobody else makes the new window the active one.
  window_->raise();
  window_->activateWindow();
  Binding* first = nullptr;
  for (const auto& binding : bindings_) {
    const forms::Control& control = binding->control();
    if (control.TabIndex() < 0 || !TakesFocus(control.Kind()) || !control.Enabled()) continue;
    if (!first || control.TabIndex() < first->control().TabIndex()) first = binding.get();
  }
  if (first) first->widget()->setFocus(Qt::TabFocusReason);
}

}  // namespace velmora::platform::qt
