// The bindings of labels, buttons, check boxes, text boxes and separator lines, and the choice
// of a binding for each kind of control.
#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <algorithm>
#include <optional>

#include "platform/qt/QtBinding.h"

namespace velmora::platform::qt {

namespace {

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

class LabelBinding : public FormView::Binding {
 public:
  LabelBinding(forms::Label& label, QLabel* widget, double tpp)
      : Binding(label, widget, tpp), label_(widget) {
    label_->setTextFormat(Qt::PlainText);
  }
  // The control the label leads to, which is also named by the label's caption.
  void SetBuddy(Binding* buddy) override {
    buddy_ = buddy;
    Sync();
  }

 protected:
  void SyncWidget() override {
    const QString caption = ToQString(control().Caption());
    label_->setBuddy(buddy_ ? buddy_->widget() : nullptr);
    label_->setText(buddy_ ? caption : WithoutMnemonics(caption));
    label_->adjustSize();
    label_->move(QPoint(Px(control().Left()), Px(control().Top())) + Shift());
    if (buddy_) buddy_->SyncAccessible();
  }
  QRect NeededRect() const override {
    return QRect(QPoint(Px(control().Left()), Px(control().Top())), label_->sizeHint());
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
    // Only a change of the model's default reaches the widget. A button with the focus is the
    // default while it has it (an auto-default button), and gives the default back to the
    // dialog's own as the focus leaves it; setting it false meanwhile would leave the dialog
    // with no default button, and Enter in a box would press nothing.
    if (syncedDefault_ != button_.Default()) {
      syncedDefault_ = button_.Default();
      widget_->setDefault(button_.Default());
    }
    widget_->setGeometry(PixelRect());
  }

 private:
  forms::Button& button_;
  QPushButton* widget_;
  std::optional<bool> syncedDefault_;  // the model's default last given to the widget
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
    widget_->setGeometry(NeededRect().translated(Shift()));
  }
  // The indicator needs its own height, the caption its width in the font at hand (which may be
  // wider than the one the places were made for): a smaller place grows around its vertical
  // centre and to the right.
  QRect NeededRect() const override {
    QRect place = DesignRect();
    const QSize needed = widget_->sizeHint();
    if (place.height() < needed.height()) {
      place.setTop(place.center().y() - needed.height() / 2);
      place.setHeight(needed.height());
    }
    if (place.width() < needed.width()) place.setWidth(needed.width());
    return place;
  }

 private:
  forms::CheckBox& box_;
  ModelCheckBox* widget_;
};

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

class LineBinding : public FormView::Binding {
 public:
  LineBinding(forms::Line& line, LineWidget* widget, double tpp)
      : Binding(line, widget, tpp), line_(line), widget_(widget) {}

 protected:
  void SyncWidget() override {
    const QPoint shift = Shift();
    widget_->SetLine(QPoint(Px(line_.X1()), Px(line_.Y1())) + shift,
                     QPoint(Px(line_.X2()), Px(line_.Y2())) + shift, line_.BorderColor());
  }
  QRect NeededRect() const override {
    return QRect(
        QPoint(Px(std::min(line_.X1(), line_.X2())), Px(std::min(line_.Y1(), line_.Y2()))),
        QPoint(Px(std::max(line_.X1(), line_.X2())), Px(std::max(line_.Y1(), line_.Y2()))));
  }

 private:
  forms::Line& line_;
  LineWidget* widget_;
};

}  // namespace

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
      return MakeComboBoxBinding(static_cast<forms::ComboBox&>(control), tpp);
    case forms::ControlKind::Line:
      return std::make_unique<LineBinding>(static_cast<forms::Line&>(control),
                                           new LineWidget(parent), tpp);
  }
  return nullptr;
}

bool TakesFocus(forms::ControlKind kind) {
  return kind != forms::ControlKind::Label && kind != forms::ControlKind::Line;
}

// Interfaces of our own for the widgets whose Qt default says too little: combo boxes, and
// separator lines (which are separators, not empty panes).
QAccessibleInterface* ViewAccessible(const QString& className, QObject* object) {
  if (className == QLatin1String("QComboBox")) return ComboBoxAccessibleFor(object);
  if (className == QLatin1String("QWidget")) {
    auto* line = dynamic_cast<LineWidget*>(object);
    return line ? new QAccessibleWidget(line, QAccessible::Separator) : nullptr;
  }
  return nullptr;
}

}  // namespace velmora::platform::qt
