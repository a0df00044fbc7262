// The Qt view of a forms::Form. Each control gets a widget and a binding: the binding copies the
// model into the widget whenever the model reports a change, and turns the widget's user
// signals into the model's user actions (UserType, UserPick, UserClick, UserDrop).
#include "platform/qt/QtFormView.h"

#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <utility>

#include "platform/qt/QtSupport.h"

namespace velmora::platform::qt {

// A control and its widget. Sync copies the whole model state into the widget; while a user
// action is being fed into the model, the control's own Sync waits until the action is done, so
// the widget the user is working in is not rewritten halfway (cursor, selection, IME state).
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

  QRect PixelRect() const {
    const int left = Px(control_.Left());
    const int top = Px(control_.Top());
    return QRect(left, top, Px(control_.Left() + control_.Width()) - left,
                 Px(control_.Top() + control_.Height()) - top);
  }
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
  int feeding_ = 0;
  int syncing_ = 0;
  bool detached_ = false;
};

namespace {

// The steps by which an input method's commit reaches the text: one character (code point) at a
// time, as a keyboard would type them, so that every character raises its own Change.
std::vector<std::u16string> CommitSteps(const std::u16string& before, const std::u16string& after) {
  const size_t shorter = std::min(before.size(), after.size());
  size_t prefix = 0;
  while (prefix < shorter && before[prefix] == after[prefix]) ++prefix;
  if (prefix > 0 && QChar::isHighSurrogate(after[prefix - 1])) --prefix;
  size_t suffix = 0;
  while (suffix < shorter - prefix &&
         before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
    ++suffix;
  }
  if (suffix > 0 && QChar::isLowSurrogate(after[after.size() - suffix])) --suffix;
  const std::u16string head = after.substr(0, prefix);
  const std::u16string tail = after.substr(after.size() - suffix);
  const std::u16string inserted = after.substr(prefix, after.size() - prefix - suffix);
  std::vector<std::u16string> steps;
  for (size_t i = 0; i < inserted.size(); ++i) {
    if (QChar::isHighSurrogate(inserted[i]) && i + 1 < inserted.size()) ++i;
    steps.push_back(head + inserted.substr(0, i + 1) + tail);
  }
  if (steps.empty() || steps.back() != after) steps.push_back(after);
  return steps;
}

// The caption with its access-key marks taken out: "&&" stands for "&", "&X" for X.
QString WithoutMnemonics(const QString& caption) {
  QString plain;
  for (qsizetype i = 0; i < caption.size(); ++i) {
    if (caption[i] == u'&' && i + 1 < caption.size()) ++i;
    plain += caption[i];
  }
  return plain;
}

std::vector<std::u16string> LocalFiles(const QMimeData* mime) {
  std::vector<std::u16string> files;
  if (!mime || !mime->hasUrls()) return files;
  for (const QUrl& url : mime->urls()) {
    if (url.isLocalFile()) files.push_back(ToU16(QDir::toNativeSeparators(url.toLocalFile())));
  }
  return files;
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
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter) ++finishing_;
    QLineEdit::keyPressEvent(event);
    if (enter) --finishing_;
  }

 private:
  int committing_ = 0;
  int finishing_ = 0;
};

// A combo box that takes dropped local files when its model allows drops. The edit part never
// takes drops itself, so that a drop on the text lands here as a file list.
class ModelComboBox : public QComboBox {
 public:
  std::function<bool()> dropAllowed;
  std::function<void(std::vector<std::u16string>)> filesDropped;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override { Offer(event); }
  void dragMoveEvent(QDragMoveEvent* event) override { Offer(event); }
  void dropEvent(QDropEvent* event) override {
    std::vector<std::u16string> files = LocalFiles(event->mimeData());
    if (files.empty() || !dropAllowed || !dropAllowed()) {
      event->ignore();
      return;
    }
    // Copy, never move: the source must not remove the files.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (filesDropped) filesDropped(std::move(files));
  }

 private:
  void Offer(QDropEvent* event) {
    if (dropAllowed && dropAllowed() && !LocalFiles(event->mimeData()).empty()) {
      event->setDropAction(Qt::CopyAction);
      event->accept();
    } else {
      event->ignore();
    }
  }
};

// A check box whose clicks go to the model, which decides the next value.
class ModelCheckBox : public QCheckBox {
 public:
  std::function<void()> clickedByUser;

 protected:
  void nextCheckState() override {
    if (clickedByUser) clickedByUser();
  }
};

// A separator line of one pixel in a colour resolved when it is painted, so that it follows the
// palette (the system's colour scheme).
class LineWidget : public QWidget {
 public:
  explicit LineWidget(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  void SetLine(QPoint from, QPoint to, uint32_t color) {
    from_ = from;
    to_ = to;
    color_ = color;
    setGeometry(QRect(QPoint(std::min(from.x(), to.x()), std::min(from.y(), to.y())),
                      QPoint(std::max(from.x(), to.x()), std::max(from.y(), to.y()))));
    update();
  }
  QColor color() const { return ResolveColor(color_); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QPoint origin = geometry().topLeft();
    if (from_.x() == to_.x() || from_.y() == to_.y()) {
      painter.fillRect(rect(), color());
    } else {
      painter.setPen(QPen(color(), 1));
      painter.drawLine(from_ - origin, to_ - origin);
    }
  }

 private:
  QPoint from_, to_;
  uint32_t color_ = 0;
};

// A combo box to a screen reader. Qt names a combo box on Linux by the text it holds, so that a
// file box would be called by a path; this one is called by its accessible name (its label's
// text), and its text is its value. Its children are the drop-down list and, when it is
// editable, the edit part, as Qt's own.
class ComboBoxAccessible : public QAccessibleWidget {
 public:
  explicit ComboBoxAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return box()->currentText();
    return QAccessibleWidget::text(t);
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = box()->isEditable();
    state.expandable = true;
    state.expanded = box()->view()->isVisible();
    state.collapsed = !state.expanded;
    return state;
  }

  int childCount() const override { return box()->lineEdit() ? 2 : 1; }
  QAccessibleInterface* child(int index) const override {
    if (index == 0) return QAccessible::queryAccessibleInterface(box()->view());
    if (index == 1 && box()->lineEdit()) {
      return QAccessible::queryAccessibleInterface(box()->lineEdit());
    }
    return nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!child) return -1;
    if (child->object() == box()->view()) return 0;
    if (box()->lineEdit() && child->object() == box()->lineEdit()) return 1;
    return -1;
  }
  QAccessibleInterface* focusChild() const override {
    return box()->lineEdit() ? QAccessible::queryAccessibleInterface(box()->lineEdit()) : nullptr;
  }

  // Opening and closing the list.
  QStringList actionNames() const override {
    return {QAccessibleActionInterface::showMenuAction(),
            QAccessibleActionInterface::pressAction()};
  }
  void doAction(const QString& action) override {
    if (action != QAccessibleActionInterface::showMenuAction() &&
        action != QAccessibleActionInterface::pressAction()) {
      return;
    }
    if (box()->view()->isVisible()) {
      box()->hidePopup();
    } else {
      box()->showPopup();
    }
  }

 private:
  QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
};

// Interfaces of our own for the widgets whose Qt default says too little: combo boxes, and
// separator lines (which are separators, not empty panes).
QAccessibleInterface* ViewAccessible(const QString& className, QObject* object) {
  if (className == QLatin1String("QComboBox")) {
    auto* box = dynamic_cast<ModelComboBox*>(object);
    return box ? new ComboBoxAccessible(box) : nullptr;
  }
  if (className == QLatin1String("QWidget")) {
    auto* line = dynamic_cast<LineWidget*>(object);
    return line ? new QAccessibleWidget(line, QAccessible::Separator) : nullptr;
  }
  return nullptr;
}

// The dialog window: Enter presses the default button (QDialog does this), Esc the cancel
// button, the close box runs the close handler.
class DialogWindow : public QDialog {
 public:
  std::function<void()> cancelPressed;
  std::function<void()> closed;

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
};

class LabelBinding : public FormView::Binding {
 public:
  LabelBinding(forms::Label& label, QLabel* widget, double tpp)
      : Binding(label, widget, tpp), label_(widget) {
    label_->setTextFormat(Qt::PlainText);
  }
  // The control the label leads to, which is also named by the label's caption.
  void SetBuddy(Binding* buddy) {
    buddy_ = buddy;
    Sync();
  }

 protected:
  void SyncWidget() override {
    const QString caption = ToQString(control().Caption());
    label_->setBuddy(buddy_ ? buddy_->widget() : nullptr);
    label_->setText(buddy_ ? caption : WithoutMnemonics(caption));
    label_->adjustSize();
    label_->move(Px(control().Left()), Px(control().Top()));
    if (buddy_) buddy_->SyncAccessible();
  }

 private:
  QLabel* label_;
  Binding* buddy_ = nullptr;
};

class ButtonBinding : public FormView::Binding {
 public:
  ButtonBinding(forms::Button& button, QPushButton* widget, double tpp)
      : Binding(button, widget, tpp), button_(button), widget_(widget) {
    widget_->setAutoDefault(true);
    QObject::connect(widget_, &QPushButton::clicked, widget_,
                     [this] { Feed([this] { button_.UserClick(); }); });
  }
  forms::Button& button() const { return button_; }

 protected:
  void SyncWidget() override {
    widget_->setText(ToQString(button_.Caption()));
    widget_->setDefault(button_.Default());
    widget_->setGeometry(PixelRect());
  }

 private:
  forms::Button& button_;
  QPushButton* widget_;
};

class CheckBoxBinding : public FormView::Binding {
 public:
  CheckBoxBinding(forms::CheckBox& box, ModelCheckBox* widget, double tpp)
      : Binding(box, widget, tpp), box_(box), widget_(widget) {
    widget_->clickedByUser = [this] { Feed([this] { box_.UserClick(); }); };
  }

 protected:
  void SyncWidget() override {
    widget_->setText(ToQString(box_.Caption()));
    switch (box_.Value()) {
      case forms::CheckBox::vbChecked:
        widget_->setCheckState(Qt::Checked);
        break;
      case forms::CheckBox::vbGrayed:
        widget_->setCheckState(Qt::PartiallyChecked);
        break;
      default:
        widget_->setCheckState(Qt::Unchecked);
    }
    // The indicator needs its own height, the caption its width in the font at hand (which may
    // be wider than the one the places were made for): a smaller place grows around its
    // vertical centre and to the right.
    QRect place = PixelRect();
    const QSize needed = widget_->sizeHint();
    if (place.height() < needed.height()) {
      place.setTop(place.center().y() - needed.height() / 2);
      place.setHeight(needed.height());
    }
    if (place.width() < needed.width()) place.setWidth(needed.width());
    widget_->setGeometry(place);
  }

 private:
  forms::CheckBox& box_;
  ModelCheckBox* widget_;
};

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
void SetEditText(QLineEdit& edit, const QString& text, const QString& before, int cursor) {
  if (edit.text() != text) edit.setText(text);
  if (text == before && edit.cursorPosition() != cursor) edit.setCursorPosition(cursor);
}

class TextBoxBinding : public FormView::Binding {
 public:
  TextBoxBinding(forms::TextBox& box, ModelLineEdit* widget, double tpp)
      : Binding(box, widget, tpp), box_(box), widget_(widget) {
    widget_->setAcceptDrops(false);
    QObject::connect(widget_, &QLineEdit::textEdited, widget_, [this](const QString& text) {
      Feed([&] {
        FeedEdit(*widget_, box_.Text(), text, [this](std::u16string t) { box_.SetText(t); });
      });
    });
  }

 protected:
  void SyncWidget() override {
    SetEditText(*widget_, ToQString(box_.Text()), widget_->text(), widget_->cursorPosition());
    widget_->setGeometry(PixelRect());
  }

 private:
  forms::TextBox& box_;
  ModelLineEdit* widget_;
};

// The entries of a forms::ComboBox as the Qt item model of its widget, read from the forms model
// as they are shown: a change of the list reaches the widget as one row inserted or removed, and
// no entry is copied, so that filling a list of n entries costs O(n).
class ComboListModel : public QAbstractListModel {
 public:
  ComboListModel(const forms::ComboBox& box, QObject* parent)
      : QAbstractListModel(parent), box_(box), rows_(box.ListCount()) {}

  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : rows_;
  }
  QVariant data(const QModelIndex& index, int role) const override {
    // While a change is being told, the forms model already holds it.
    if (!index.isValid() || index.row() >= rows_ || index.row() >= box_.ListCount()) return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    return ToQString(box_.List(static_cast<int16_t>(index.row())));
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
  }

  // The forms model made the change; the rows follow it.
  void Apply(const forms::ComboBox::ListChange& change) {
    using Kind = forms::ComboBox::ListChange::Kind;
    switch (change.kind) {
      case Kind::Inserted:
        beginInsertRows(QModelIndex(), change.index, change.index);
        ++rows_;
        endInsertRows();
        break;
      case Kind::Removed:
        beginRemoveRows(QModelIndex(), change.index, change.index);
        --rows_;
        endRemoveRows();
        break;
      case Kind::Cleared:
        beginResetModel();
        rows_ = box_.ListCount();
        endResetModel();
        break;
    }
  }

 private:
  const forms::ComboBox& box_;
  int rows_;
};

class ComboBoxBinding : public FormView::Binding {
 public:
  ComboBoxBinding(forms::ComboBox& box, ModelComboBox* widget, double tpp)
      : Binding(box, widget, tpp), box_(box), widget_(widget) {
    if (box_.Editable()) {
      edit_ = new ModelLineEdit;
      widget_->setLineEdit(edit_);
      // The list is the model's: Enter adds nothing, and no inline completion changes the text.
      widget_->setInsertPolicy(QComboBox::NoInsert);
      widget_->setDuplicatesEnabled(true);
      widget_->setCompleter(nullptr);
      edit_->setAcceptDrops(false);
      QObject::connect(edit_, &QLineEdit::textEdited, widget_, [this](const QString& text) {
        Feed([&] {
          FeedEdit(*edit_, box_.Text(), text, [this](std::u16string t) { box_.UserType(t); });
        });
      });
    }
    list_ = new ComboListModel(box_, widget_);
    widget_->setModel(list_);
    box_.SetListListener(
        [this](const forms::ComboBox::ListChange& change) { ListChanged(change); });
    QObject::connect(widget_, &QComboBox::activated, widget_, [this](int index) {
      // Qt also "activates" the entry that matches the text when editing ends; that is no pick.
      if (edit_ && edit_->finishing()) {
        Sync();
        return;
      }
      Feed([&] { box_.UserPick(static_cast<int16_t>(index)); });
    });
    widget_->dropAllowed = [this] { return box_.OLEDropAllowed(); };
    widget_->filesDropped = [this](std::vector<std::u16string> files) {
      Feed([&] {
        forms::DataObject data = forms::DataObject::FromFiles(std::move(files));
        box_.UserDrop(data);
      });
    };
  }

 protected:
  void SyncWidget() override {
    const QString before = edit_ ? edit_->text() : QString();
    const int cursor = edit_ ? edit_->cursorPosition() : 0;
    SyncSelection(before, cursor);
    widget_->setAcceptDrops(box_.OLEDropAllowed());
    widget_->setGeometry(PixelRect());
  }

  // The focus is in the edit part while the user types: it is named as the box.
  void SyncAccessible() override {
    Binding::SyncAccessible();
    if (edit_) SyncAccessibleText(edit_);
  }

  void DetachFromModel() override {
    Binding::DetachFromModel();
    box_.SetListListener({});
  }

 private:
  // One entry in or out (or all out), mirrored at once, also while the user is working in the
  // box: the rows must match the model's indexes. Qt makes the first entry of an empty list the
  // current one; the selection and the text stay the model's.
  void ListChanged(const forms::ComboBox::ListChange& change) {
    const QString before = edit_ ? edit_->text() : QString();
    const int cursor = edit_ ? edit_->cursorPosition() : 0;
    Quietly([&] {
      list_->Apply(change);
      if (!Feeding()) SyncSelection(before, cursor);
    });
  }

  void SyncSelection(const QString& before, int cursor) {
    if (widget_->currentIndex() != box_.ListIndex()) widget_->setCurrentIndex(box_.ListIndex());
    if (edit_) SetEditText(*edit_, ToQString(box_.Text()), before, cursor);
  }

  forms::ComboBox& box_;
  ModelComboBox* widget_;
  ModelLineEdit* edit_ = nullptr;
  ComboListModel* list_ = nullptr;  // the widget's
};

class LineBinding : public FormView::Binding {
 public:
  LineBinding(forms::Line& line, LineWidget* widget, double tpp)
      : Binding(line, widget, tpp), line_(line), widget_(widget) {}

 protected:
  void SyncWidget() override {
    widget_->SetLine(QPoint(Px(line_.X1()), Px(line_.Y1())), QPoint(Px(line_.X2()), Px(line_.Y2())),
                     line_.BorderColor());
  }

 private:
  forms::Line& line_;
  LineWidget* widget_;
};

std::unique_ptr<FormView::Binding> MakeBinding(forms::Control& control, QWidget* parent,
                                               double tpp) {
  switch (control.Kind()) {
    case forms::ControlKind::Label:
      return std::make_unique<LabelBinding>(static_cast<forms::Label&>(control), new QLabel(parent),
                                            tpp);
    case forms::ControlKind::Button:
      return std::make_unique<ButtonBinding>(static_cast<forms::Button&>(control),
                                             new QPushButton(parent), tpp);
    case forms::ControlKind::CheckBox:
      return std::make_unique<CheckBoxBinding>(static_cast<forms::CheckBox&>(control),
                                               new ModelCheckBox, tpp);
    case forms::ControlKind::TextBox:
      return std::make_unique<TextBoxBinding>(static_cast<forms::TextBox&>(control),
                                              new ModelLineEdit, tpp);
    case forms::ControlKind::ComboBox:
      return std::make_unique<ComboBoxBinding>(static_cast<forms::ComboBox&>(control),
                                               new ModelComboBox, tpp);
    case forms::ControlKind::Line:
      return std::make_unique<LineBinding>(static_cast<forms::Line&>(control),
                                           new LineWidget(parent), tpp);
  }
  return nullptr;
}

bool TakesFocus(forms::ControlKind kind) {
  return kind != forms::ControlKind::Label && kind != forms::ControlKind::Line;
}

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
      auto& button = static_cast<ButtonBinding&>(*binding);
      if (button.button().Cancel() && button.widget()->isEnabled()) {
        button.Feed([&button] { button.button().UserClick(); });
        return;
      }
    }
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
  form_.SetHWnd(HandleOfWidget(window_.get()));
}

FormView::~FormView() {
  later_.clear();
  for (const auto& binding : bindings_) binding->Detach();
  auto* dialog = static_cast<DialogWindow*>(window_.get());
  dialog->closed = nullptr;
  dialog->cancelPressed = nullptr;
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
  window_->setFixedSize(TwipsToPixels(form_.ScaleWidth(), twipsPerPixel_),
                        TwipsToPixels(form_.ScaleHeight(), twipsPerPixel_));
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
    static_cast<LabelBinding&>(*label).SetBuddy(buddy);
  }
}

void FormView::Show() {
  ApplyForm();
  ApplyTabOrder();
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
