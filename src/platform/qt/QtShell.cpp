// QMessageBox for the message box (style bits to buttons and icon, answer to the system's
// codes), the palette for system colours, the screen's DPI for twips, and the end of the
// application.
#include "platform/qt/QtShell.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/qt/QtSupport.h"

namespace velmora::platform::qt {
namespace {

// The system's answers.
constexpr int32_t IDCANCEL = 2;
constexpr int32_t IDABORT = 3;
constexpr int32_t IDRETRY = 4;
constexpr int32_t IDIGNORE = 5;
constexpr int32_t IDYES = 6;
constexpr int32_t IDNO = 7;

// Button sets by the low four bits of the style, in the order the system shows them.
constexpr std::array<std::array<QMessageBox::StandardButton, 3>, 6> kButtonSets = {{
    {QMessageBox::Ok, QMessageBox::NoButton, QMessageBox::NoButton},
    {QMessageBox::Ok, QMessageBox::Cancel, QMessageBox::NoButton},
    {QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore},
    {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel},
    {QMessageBox::Yes, QMessageBox::No, QMessageBox::NoButton},
    {QMessageBox::Retry, QMessageBox::Cancel, QMessageBox::NoButton},
}};

QMessageBox::Icon IconOfStyle(int32_t style) {
  switch (style & kMbIconMask) {
    case kMbIconError:
      return QMessageBox::Critical;
    case kMbIconQuestion:
      return QMessageBox::Question;
    case kMbIconWarning:
      return QMessageBox::Warning;
    case kMbIconInformation:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

// What a screen reader says for the box's icon: its severity.
QString IconName(QMessageBox::Icon icon) {
  switch (icon) {
    case QMessageBox::Critical:
      return QStringLiteral("エラー");
    case QMessageBox::Question:
      return QStringLiteral("問い合わせ");
    case QMessageBox::Warning:
      return QStringLiteral("警告");
    case QMessageBox::Information:
      return QStringLiteral("情報");
    default:
      return {};
  }
}

// Names the box's icon, the one label of the box that shows a picture.
void NameIcon(QMessageBox& box) {
  const QString name = IconName(box.icon());
  for (QLabel* label : box.findChildren<QLabel*>()) {
    if (!label->pixmap().isNull()) label->setAccessibleName(name);
  }
}

// A message box to a screen reader: an alert whose name is its title (or its text), whose value
// is its text, and that says it is modal while it holds the application.
class MessageBoxAccessible : public QAccessibleWidget {
 public:
  explicit MessageBoxAccessible(QMessageBox* box)
      : QAccessibleWidget(box, QAccessible::AlertMessage) {}

  QString text(QAccessible::Text t) const override {
    const auto* box = static_cast<const QMessageBox*>(widget());
    switch (t) {
      case QAccessible::Name: {
        const QString name = QAccessibleWidget::text(t);
        return name.isEmpty() ? box->text() : name;
      }
      case QAccessible::Value:
        return box->text();
      case QAccessible::Help:
        return box->informativeText();
      default:
        return QAccessibleWidget::text(t);
    }
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.modal = widget()->windowModality() != Qt::NonModal;
    return state;
  }
};

QAccessibleInterface* MessageBoxInterface(const QString& className, QObject* object) {
  if (className != QLatin1String("QMessageBox")) return nullptr;
  auto* box = qobject_cast<QMessageBox*>(object);
  return box ? new MessageBoxAccessible(box) : nullptr;
}

int32_t AnswerOf(QMessageBox::StandardButton button) {
  switch (button) {
    case QMessageBox::Cancel:
      return IDCANCEL;
    case QMessageBox::Abort:
      return IDABORT;
    case QMessageBox::Retry:
      return IDRETRY;
    case QMessageBox::Ignore:
      return IDIGNORE;
    case QMessageBox::Yes:
      return IDYES;
    case QMessageBox::No:
      return IDNO;
    default:
      return kIdOk;
  }
}

QMessageBox::StandardButton ExecMessageBox(QMessageBox& box) {
  box.exec();
  return box.standardButton(box.clickedButton());
}

}  // namespace

// Swallows user input and close requests after the end, until the event loop has returned.
class QtShell::InputBlocker : public QObject {
 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::Shortcut:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
      case QEvent::Wheel:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::InputMethod:
      case QEvent::DragEnter:
      case QEvent::DragMove:
      case QEvent::Drop:
      case QEvent::Close:
        return true;
      default:
        return false;
    }
  }
};

QtShell::QtShell(Shell& base, std::u16string appTitle)
    : base_(&base), appTitle_(std::move(appTitle)), runner_(&ExecMessageBox) {
  QAccessible::installFactory(&MessageBoxInterface);
}

QtShell::QtShell(std::u16string appPath, std::u16string commandLine, std::u16string appTitle)
    : appPath_(std::move(appPath)),
      commandLine_(std::move(commandLine)),
      appTitle_(std::move(appTitle)),
      runner_(&ExecMessageBox) {
  QAccessible::installFactory(&MessageBoxInterface);
}

QtShell::~QtShell() {
  if (blocker_ && QCoreApplication::instance()) {
    QCoreApplication::instance()->removeEventFilter(blocker_.get());
  }
}

std::u16string QtShell::AppPath() {
  return base_ ? base_->AppPath() : appPath_;
}

std::u16string QtShell::CommandLine() {
  return base_ ? base_->CommandLine() : commandLine_;
}

float QtShell::TwipsPerPixelX() {
  return static_cast<float>(TwipsPerPixel());
}

std::u16string QtShell::CurrentDirectory() {
  return base_ ? base_->CurrentDirectory() : ToU16(QDir::toNativeSeparators(QDir::currentPath()));
}

uint32_t QtShell::GetSysColor(uint32_t index) {
  return ToColorRef(SystemColor(index));
}

int32_t QtShell::MsgBox(std::u16string_view prompt, int32_t buttons,
                        std::optional<std::u16string_view> title) {
  QMessageBox box(QApplication::activeWindow());
  box.setWindowModality(Qt::ApplicationModal);
  box.setWindowTitle(ToQString(title ? *title : std::u16string_view(appTitle_)));
  box.setTextFormat(Qt::PlainText);
  box.setText(ToQString(prompt).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  box.setIcon(IconOfStyle(buttons));
  NameIcon(box);
  const size_t set = static_cast<size_t>(buttons & 0x0F);
  const auto& standard = kButtonSets[set < kButtonSets.size() ? set : 0];
  std::vector<QPushButton*> shown;
  for (QMessageBox::StandardButton button : standard) {
    if (button != QMessageBox::NoButton) shown.push_back(box.addButton(button));
  }
  const size_t defaultIndex = static_cast<size_t>((buttons >> 8) & 0x0F);
  box.setDefaultButton(shown[defaultIndex < shown.size() ? defaultIndex : 0]);
  QPointer<QWidget> owner = box.parentWidget();
  const int32_t answer = AnswerOf(runner_(box));
  // Without a window manager nobody gives the keyboard back to the window the box came from.
  if (owner && owner->isVisible()) {
    owner->raise();
    owner->activateWindow();
  }
  return answer;
}

void QtShell::End() {
  std::fflush(nullptr);
  ended_ = true;
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) std::exit(0);
  if (!blocker_) {
    blocker_ = std::make_unique<InputBlocker>();
    app->installEventFilter(blocker_.get());
  }
  if (qobject_cast<QApplication*>(app)) {
    for (QWidget* widget : QApplication::topLevelWidgets()) widget->hide();
  }
  QCoreApplication::exit(0);
}

}  // namespace velmora::platform::qt
